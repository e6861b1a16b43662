// A game's save and like marks as a view holds them, and the save button of
// a game's hero: the store home and the discovery queue show it without the
// rest of the game page.

import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { Bookmark } from "lucide-preact";
import type { Snapshot } from "../../client/snapshot";
import { signedInPlayer } from "../shell/route";
import { waitingForSignIn, waitingText } from "../../ui/restore-wait";
import { MarksModel, type MarkKind, type MarkOrigin, type MarksClient, type MarksView } from "./marks";

export type SignInPrompt = (request: { title?: string; continuation?: (snapshot: Snapshot) => unknown }) => void;

export interface GameMarks extends MarksView {
  press(kind: MarkKind, origin: MarkOrigin): void;
}

export function useGameMarks(
  client: MarksClient,
  gameId: string | null,
  snapshot: Snapshot,
  signIn: SignInPrompt,
): GameMarks {
  const [, setVersion] = useState(0);
  const prompt = useRef(signIn);
  prompt.current = signIn;
  const model = useMemo(
    () =>
      new MarksModel(
        client,
        () => setVersion((n) => n + 1),
        (title, continuation) => prompt.current({ title, continuation: () => continuation() }),
      ),
    [],
  );
  // While Vantor is away the player is still who they were: a press says
  // that it needs the connection, and the marks are read again once back.
  const player = signedInPlayer(snapshot);
  const connected = snapshot.connection === "connected";
  useEffect(() => model.target(gameId, player, client), [client, gameId, player, connected]);
  return { ...model.view, press: (kind, origin) => model.press(kind, origin) };
}

export function HeroSaveButton({
  client,
  gameId,
  title,
  snapshot,
  signIn,
}: {
  client: MarksClient;
  gameId: string;
  title: string;
  snapshot: Snapshot;
  signIn: SignInPrompt;
}) {
  const marks = useGameMarks(client, gameId, snapshot, signIn);
  const saved = marks.mine?.saved === true;
  return (
    <button
      type="button"
      class="button hero-save"
      aria-label={
        marks.waiting === "save" ? `Save ${title}, ${waitingForSignIn}` : `${saved ? "Saved" : "Save"} ${title}`
      }
      aria-pressed={marks.player !== null ? saved : undefined}
      aria-busy={marks.waiting === "save"}
      disabled={marks.busy}
      onClick={() => marks.press("save", "title")}
    >
      <Bookmark size={16} aria-hidden="true" fill={saved ? "currentColor" : "none"} />
      {marks.waiting === "save" ? waitingText : saved ? "Saved" : "Save"}
      <span class="visually-hidden" role="status">
        {marks.note}
      </span>
    </button>
  );
}
