// The controls of the first half of the shell's table pressed while the
// helper is away (./away-controls-tour.ts), and the away sentence laid out.
import { awayControls } from "./away-controls-tour";

awayControls("first");
