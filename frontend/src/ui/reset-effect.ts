import { useLayoutEffect } from "preact/hooks";

/**
 * An effect that puts a view's state back when what it shows changes (another
 * page, game or player), and starts what the new one needs. It runs in the
 * render's own turn: a passive effect runs a frame later, or much later on a
 * busy machine, and would undo a press the player already made on the page
 * drawn (a dialog opened, a draft typed, a notice dismissed).
 */
export const useResetEffect: typeof useLayoutEffect = useLayoutEffect;
