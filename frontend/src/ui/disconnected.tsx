// What a page shows while the program's helper is away: its library,
// account and catalogue are unknown until it is back, so a page says that it
// cannot load, never that there is nothing, and offers to reconnect.

import { createContext } from "preact";
import { useContext } from "preact/hooks";
import { isReconnectSentence, reconnectSentence } from "../errors/away";
import { Button, StateFrame } from "./primitives";

/** The shell's reconnect: one action among the shell's others. */
export interface Reconnect {
  run(): void;
  busy: boolean;
  /** Vantor is away (disconnected or connecting): what needs it waits for Reconnect. */
  away: boolean;
}

export const ReconnectContext = createContext<Reconnect | null>(null);

const disconnectedTexts = {
  catalog: ["Games can’t load right now", "Reconnect to Vantor to load the latest catalog."],
  library: ["Your library can’t load right now", "Reconnect to Vantor to see and play the games on this computer."],
  downloads: ["Downloads can’t load right now", "Reconnect to Vantor to see your downloads."],
  game: ["This game can’t load right now", "Reconnect to Vantor to load this game."],
  libraryGame: ["This game can’t load right now", "Reconnect to Vantor to play and manage this game."],
  sparks: ["Sparks can’t load right now", "Reconnect to Vantor to see your balance and buy Sparks."],
  passport: ["Your Passport can’t load right now", "Reconnect to Vantor to see your stamps."],
  purchases: [
    "Your purchases can’t load right now",
    "Reconnect to Vantor to see the Sparks packs and items you’ve bought.",
  ],
  friends: ["Friends can’t load right now", "Reconnect to Vantor to see who’s online and what they’re playing."],
  party: ["Your party can’t load right now", "Reconnect to Vantor to play together with your friends."],
  messages: ["Messages can’t load right now", "Reconnect to Vantor to read and send messages."],
  inbox: ["Your inbox can’t load right now", "Reconnect to Vantor to see your invitations and notifications."],
  yourIdeas: [
    "Your ideas can’t load right now",
    "Reconnect to Vantor to see the ideas you’re making and the ones you liked.",
  ],
  shop: ["The shop can’t load right now", "Reconnect to Vantor to see the items for sale."],
  gameShop: ["This game’s shop can’t load right now", "Reconnect to Vantor to see its items."],
  ideas: ["Ideas can’t load right now", "Reconnect to Vantor to see the Idea Board."],
  upcoming: ["These games can’t load right now", "Reconnect to Vantor to see the games in development."],
  queue: ["Your discovery queue can’t load right now", "Reconnect to Vantor to get games picked for you."],
} as const;

export type DisconnectedPage = keyof typeof disconnectedTexts;

/** "Reconnect", where the shell offers it. */
export function ReconnectButton({ tone = "primary" }: { tone?: "primary" | "secondary" }) {
  const reconnect = useContext(ReconnectContext);
  if (!reconnect) return null;
  return (
    <Button tone={tone} disabled={reconnect.busy} onClick={reconnect.run}>
      Reconnect
    </Button>
  );
}

/**
 * A command's failure where a feature shows it. The away sentence comes with
 * "Reconnect" beside it, since the shell's own may be out of reach (under a
 * dialog, or off screen).
 */
export function FailureNote({
  text,
  class: className,
  role = "status",
}: {
  text: string | null;
  class?: string;
  role?: "status" | "alert";
}) {
  const away = isReconnectSentence(text);
  return (
    <>
      <p role={role} class={className}>
        {text ?? ""}
      </p>
      {away && (
        <div class="failure-reconnect">
          <ReconnectButton tone="secondary" />
        </div>
      )}
    </>
  );
}

/**
 * Inside a dialog whose action needs Vantor: while it is away the dialog says
 * so at once, with a Reconnect of its own, since the dialog covers the shell's.
 */
export function AwayNote({ purpose }: { purpose: string }) {
  const reconnect = useContext(ReconnectContext);
  if (!reconnect?.away) return null;
  return <FailureNote role="alert" class="error-text" text={reconnectSentence(purpose)} />;
}

export function DisconnectedFrame({ page }: { page: DisconnectedPage }) {
  const [title, body] = disconnectedTexts[page];
  const reconnect = useContext(ReconnectContext);
  return (
    <StateFrame title={title} body={body}>
      {reconnect && <ReconnectButton />}
    </StateFrame>
  );
}
