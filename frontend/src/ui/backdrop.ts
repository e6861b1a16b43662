// A modal dialog closed by a press on its backdrop. A press there reaches the
// dialog element itself, and so does one on the dialog's own padding or
// border: only where the press was tells them apart.

/** Whether a click on a modal dialog was on its backdrop, outside the dialog's own box. */
export function pressedBackdrop(event: MouseEvent): boolean {
  const dialog = event.currentTarget;
  if (!(dialog instanceof HTMLElement) || event.target !== dialog) return false;
  const box = dialog.getBoundingClientRect();
  return (
    event.clientX < box.left || event.clientX >= box.right || event.clientY < box.top || event.clientY >= box.bottom
  );
}
