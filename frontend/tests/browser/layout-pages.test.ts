// The layout tour of ./layout-tour.ts: the signed-in pages, the commerce and
// the social families.
import { layoutTour } from "./layout-tour";

layoutTour("pages");
