import { startFrontend } from "./start";

startFrontend(document.getElementById("root"));
