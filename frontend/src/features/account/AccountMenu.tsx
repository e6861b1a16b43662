// The avatar button in the header and its menu.

import { countText } from "../shell/flows";
import { useMenu } from "../../ui/menu";

export function accountMenuLabel(name: string, invites: number): string {
  if (invites <= 0) return `Account menu for ${name}`;
  return `Account menu for ${name}, ${countText(invites)} ${invites === 1 ? "invite" : "invites"}`;
}

export function handleText(handle: string | null | undefined): string | null {
  return handle ? `@${handle.replace(/^@+/, "")}` : null;
}

export function AccountMenu({
  name,
  handle,
  social,
  partyInvites = 0,
  connected = true,
  onNavigate,
  onSignOut,
  onAssistant,
}: {
  name: string;
  handle: string | null;
  social: boolean;
  partyInvites?: number;
  /** Without the helper there is no saved sign-in to remove. */
  connected?: boolean;
  onNavigate: (page: string) => void;
  onSignOut: () => void;
  onAssistant?: () => void;
}) {
  const menu = useMenu();
  const invites = social ? partyInvites : 0;
  const choose = (run: () => void) => () => {
    menu.setOpen(false);
    run();
  };
  const item = (label: string, page: string, badge?: number) => (
    <button type="button" role="menuitem" tabIndex={-1} onClick={choose(() => onNavigate(page))}>
      {label}
      {badge ? <span class="menu-count">{countText(badge)}</span> : null}
    </button>
  );
  const shownHandle = handleText(handle);
  return (
    <div class="account-menu" ref={menu.root}>
      <button
        ref={menu.button}
        type="button"
        class="avatar-button"
        aria-label={accountMenuLabel(name, invites)}
        aria-haspopup="menu"
        aria-expanded={menu.open}
        aria-controls="account-menu"
        onClick={menu.onButtonClick}
        onKeyDown={menu.onButtonKey}
      >
        <span class="avatar">{name.slice(0, 1).toUpperCase()}</span>
        {invites > 0 && <span class="badge">{countText(invites)}</span>}
      </button>
      {menu.open && (
        <div ref={menu.list} id="account-menu" class="menu" role="menu" aria-label="Account" onKeyDown={menu.onListKey}>
          <div class="menu-head">
            <span class="name">{name}</span>
            {shownHandle && <span class="handle">{shownHandle}</span>}
          </div>
          {item("Account", "account")}
          {social && (
            <>
              {item("Friends", "friends")}
              {item("Party", "party", invites)}
              {item("Messages", "messages")}
              {item("Inbox", "inbox")}
            </>
          )}
          <hr />
          {item("Library", "library")}
          {item("Purchases", "purchases")}
          {item("Settings", "settings")}
          {onAssistant && (
            <button type="button" role="menuitem" tabIndex={-1} onClick={choose(onAssistant)}>
              Ask Vantor
            </button>
          )}
          <hr />
          <button type="button" role="menuitem" tabIndex={-1} disabled={!connected} onClick={choose(onSignOut)}>
            Sign out
          </button>
        </div>
      )}
    </div>
  );
}
