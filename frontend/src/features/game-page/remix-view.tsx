// The "Remix" button of the buy box and its dialog: a checked remix grant
// turned into a prompt for a coding agent, copied to the clipboard.

import { useEffect, useRef, useState } from "preact/hooks";
import { Bot, Copy, SquareTerminal } from "lucide-preact";
import type { DesktopClient } from "../../client/desktop-client";
import type { Snapshot } from "../../client/snapshot";
import { connectionRequired, reconnectSentence } from "../../errors/away";
import { FailureNote } from "../../ui/disconnected";
import { Button, useModalDialog } from "../../ui/primitives";
import { signedInPlayer, track } from "../shell/route";
import type { SignInPrompt } from "./blocks";
import { remixFailureTitle, remixPrompt } from "./remix";
import { copyText } from "./share";
import type { Game } from "../store/catalog";
import { failureCode } from "./types";
import "./store-page.css";

type RemixState =
  { phase: "preparing" } | { phase: "ready"; prompt: string; title: string } | { phase: "failed"; code: string | null };

function originOf(link: string): string {
  try {
    return new URL(link).origin;
  } catch {
    throw new Error("Game link unavailable");
  }
}

export function RemixButton({
  game,
  client,
  snapshot,
  signIn,
}: {
  game: Game;
  client: DesktopClient;
  snapshot: Snapshot;
  signIn: SignInPrompt;
}) {
  const [state, setState] = useState<RemixState | null>(null);
  const attempt = useRef(0);
  const preparing = state?.phase === "preparing";
  useEffect(
    () => () => {
      attempt.current += 1;
    },
    [],
  );
  const followUp = (action: string) => track(client, "spin_follow_up", { game_id: game.id, action });
  const player = signedInPlayer(snapshot);

  const askSignIn = () => {
    followUp("sign_in_clicked");
    signIn({ title: "Sign in to remix" });
  };

  const press = () => {
    if (preparing) return;
    if (state === null) track(client, "spin_clicked", { game_id: game.id });
    if (player === null) {
      askSignIn();
      return;
    }
    const mine = ++attempt.current;
    // A signed-in player is not asked to sign in while Vantor is away.
    if (snapshot.connection !== "connected") {
      setState({ phase: "failed", code: connectionRequired });
      return;
    }
    setState({ phase: "preparing" });
    const run = async () => {
      const link = await client.gameLink(game.id);
      if (typeof link !== "string" || link === "") throw new Error("Game link unavailable");
      const grant = await client.remix(player, game.id);
      if (mine !== attempt.current) return;
      const prompt = remixPrompt(game.id, game.title, originOf(link), grant);
      const copied = await copyText(prompt);
      if (mine !== attempt.current) return;
      setState({ phase: "ready", prompt, title: copied ? "Prompt copied" : "Copy the prompt" });
      followUp(copied ? "prompt_copied" : "prompt_copy_failed");
    };
    run().catch((failure: unknown) => {
      if (mine === attempt.current) setState({ phase: "failed", code: failureCode(failure) });
    });
  };

  const close = () => {
    attempt.current += 1;
    setState(null);
    followUp("modal_closed");
  };

  const openAgent = (agent: "claude" | "codex", prompt: string) => {
    followUp(`${agent}_clicked`);
    client.openWebsite({ remix_agent: { agent, prompt } }).catch(() => {
      setState((now) => (now?.phase === "ready" ? { ...now, title: "Paste the copied prompt into your agent" } : now));
    });
  };

  let heading = "Preparing prompt…";
  if (state?.phase === "ready") heading = state.title;
  if (state?.phase === "failed") heading = remixFailureTitle(state.code);

  return (
    <>
      <Button className="buy-invite" disabled={preparing} onClick={press}>
        Remix
      </Button>
      {state && (
        <RemixDialog heading={heading} onClose={close}>
          {state.phase === "preparing" && <p>Getting the game’s download link.</p>}
          {state.phase === "ready" && (
            <>
              <p>Paste into Vantor Engine or another coding agent.</p>
              <div class="remix-apps">
                <Button
                  onClick={() => {
                    followUp("vantor_engine_clicked");
                    void copyText(state.prompt);
                  }}
                >
                  <Copy size={16} aria-hidden="true" /> Copy for Vantor Engine and other agents
                </Button>
                <Button onClick={() => openAgent("claude", state.prompt)}>
                  <Bot size={16} aria-hidden="true" /> Open in Claude Code
                </Button>
                <Button onClick={() => openAgent("codex", state.prompt)}>
                  <SquareTerminal size={16} aria-hidden="true" /> Open in Codex
                </Button>
              </div>
            </>
          )}
          {state.phase === "failed" && state.code === "rate_limited" && (
            <p>You can get 5 Remix links per UTC day. Try again tomorrow.</p>
          )}
          {state.phase === "failed" && state.code === connectionRequired && (
            <FailureNote text={reconnectSentence("get a fresh download link")} />
          )}
          {state.phase === "failed" && state.code !== "rate_limited" && state.code !== connectionRequired && (
            <>
              <p>Sign in or try again to get a fresh download link.</p>
              {state.code === "sign_in_required" ? (
                <Button
                  tone="primary"
                  onClick={() => {
                    attempt.current += 1;
                    setState(null);
                    askSignIn();
                  }}
                >
                  Sign in
                </Button>
              ) : (
                <Button tone="primary" onClick={press}>
                  Try again
                </Button>
              )}
            </>
          )}
        </RemixDialog>
      )}
    </>
  );
}

function RemixDialog({
  heading,
  onClose,
  children,
}: {
  heading: string;
  onClose: () => void;
  children: preact.ComponentChildren;
}) {
  const dialog = useModalDialog(onClose);
  return (
    <dialog ref={dialog} class="remix-dialog" aria-labelledby="remix-dialog-title">
      <div class="remix-dialog-head">
        <h2 id="remix-dialog-title">{heading}</h2>
        <button type="button" class="icon-button" aria-label="Close" onClick={onClose}>
          ×
        </button>
      </div>
      {children}
    </dialog>
  );
}
