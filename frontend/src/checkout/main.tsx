import { render } from "preact";
import { PurchaseWindowPage } from "./page";
import "../theme/theme.css";
import "../features/checkout/checkout.css";

const root = document.getElementById("root");
if (root) render(<PurchaseWindowPage />, root);
