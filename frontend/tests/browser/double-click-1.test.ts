import { firstMoment, tour } from "./double-click-tour";

tour(0, 4);
firstMoment();
