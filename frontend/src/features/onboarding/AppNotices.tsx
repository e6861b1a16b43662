// The strip of notices under the header: a failed switch-on of the
// notifications, a failed account check, then the shell's own notices.

import { toChildArray, type ComponentChildren } from "preact";
import { RotateCw, X } from "lucide-preact";
import { Button } from "../../ui/primitives";
import { useAccountCheckNotice, useNotificationError } from "./onboarding";

export function AppNotices({ children }: { children?: ComponentChildren }) {
  const notification = useNotificationError();
  const check = useAccountCheckNotice();
  const shown = toChildArray(children);
  if (!notification && !check && shown.length === 0) return null;
  return (
    <div class="app-notices notices">
      {notification && (
        <div class="notice error-notice" role="alert">
          <span>{notification.message}</span>
          <button type="button" class="icon-button" aria-label="Dismiss" onClick={notification.dismiss}>
            <X size={16} aria-hidden="true" />
          </button>
        </div>
      )}
      {check && (
        <div class="notice" role="status">
          <span>We couldn’t check your account. Trying again in the background.</span>
          <Button disabled={check.busy} onClick={check.retry}>
            <RotateCw size={14} aria-hidden="true" /> Try again
          </Button>
        </div>
      )}
      {shown}
    </div>
  );
}
