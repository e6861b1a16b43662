import { render } from "preact";
import "../theme/theme.css";
import "../features/checkout/checkout.css";
import "./checkout-page.css";
import { PurchaseWindowPage } from "./page";

const root = document.getElementById("root");
if (root) render(<PurchaseWindowPage />, root);
