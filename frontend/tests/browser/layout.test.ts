// The layout tour of ./layout-tour.ts: the store's families and the party's.
import { layoutTour } from "./layout-tour";

layoutTour("store");
