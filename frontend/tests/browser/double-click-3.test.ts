import { tour } from "./double-click-tour";

tour(2, 4);
