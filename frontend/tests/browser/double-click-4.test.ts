import { tour } from "./double-click-tour";

tour(3, 4);
