import { render } from "preact";

// The purchase page itself comes with the checkout prompt; until then the
// window shows an empty frame of its own bundle.
const root = document.getElementById("root");
if (root) render(<main class="checkout" />, root);
