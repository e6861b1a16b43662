import { tour } from "./double-click-tour";

tour(1, 4);
