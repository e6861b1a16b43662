// The controls of the second half of the shell's table pressed while the
// helper is away (./away-controls-tour.ts).
import { awayControls } from "./away-controls-tour";

awayControls("second");
