// Where the party's leader picks the game everyone plays, and where every
// member joins it.

import { useState } from "preact/hooks";
import { Gamepad2, Play } from "lucide-preact";
import type { Snapshot } from "../../../client/snapshot";
import type { Party } from "../../../native/types";
import { Button } from "../../../ui/primitives";
import { usePlay } from "../social";
import { usePlayWait } from "../../shell/play";
import { runnerPress } from "../../shell/restore-press";
import "./party.css";

export interface GameStarter {
  gameAction(
    gameId: string,
    action: "play" | "install",
    details?: { title?: string | null; artwork?: string | null },
  ): Promise<void>;
}

/** The Join of the party's game, as the control that plays it through the shell. */
const joinControl = "party-join";

export interface GameChoice {
  id: string;
  title: string;
}

/** The library's games, with the party's game first when the library lacks it. */
export function gameChoices(
  party: Pick<Party, "activity">,
  games: readonly { id: string; title: string }[],
): GameChoice[] {
  const choices = games.map((game) => ({ id: game.id, title: game.title }));
  const activity = party.activity;
  if (activity && !choices.some((choice) => choice.id === activity.gameId)) {
    choices.unshift({ id: activity.gameId, title: activity.gameTitle || "Game" });
  }
  return choices;
}

export function PlayTogetherPanel({
  client,
  me,
  party,
  snapshot,
  busy,
  act,
  onDownloads,
}: {
  client: GameStarter;
  me: string;
  party: Party;
  snapshot: Pick<Snapshot, "games" | "connection">;
  busy: boolean;
  act: (key: string, action: Record<string, unknown>) => Promise<unknown>;
  onDownloads: () => void;
}) {
  const play = usePlay();
  const playWait = usePlayWait();
  const [picked, setPicked] = useState<string | null>(null);
  const [starting, setStarting] = useState(false);
  const [joinError, setJoinError] = useState<string | null>(null);

  const activity = party.activity;
  const leader = party.leaderId === me;
  const choices = gameChoices(party, snapshot.games);
  const has = (id: string | null | undefined) => id != null && choices.some((choice) => choice.id === id);
  const selected = has(picked) ? picked : has(activity?.gameId) ? activity!.gameId : (choices[0]?.id ?? null);
  const entry = activity ? snapshot.games.find((game) => game.id === activity.gameId) : undefined;
  const name = activity?.gameTitle || entry?.title || "Game";
  const inGame = party.members.filter((member) => member.inActivityGame).length;
  const mine = party.members.find((member) => member.player.id === me);
  const joinLabel = starting ? "Starting…" : entry?.installed ? "Join" : "Install";
  // Through the shell, a Join that waits for the restore of the saved sign-in says so; pressed again, it is taken back.
  const joinPress = runnerPress(playWait, activity?.gameId ?? "", joinControl, joinLabel, `Join ${name}`);

  const setActivity = (gameId: string | null) => {
    const action: Record<string, unknown> = { kind: "set_party_activity", partyId: party.id, version: party.version };
    if (gameId !== null) action.gameId = gameId;
    void act("activity", action);
  };

  const join = async () => {
    if (!activity) return;
    setJoinError(null);
    setStarting(true);
    try {
      if (play) play.play({ id: activity.gameId, title: name }, { control: joinControl });
      else if (entry?.installed) await client.gameAction(activity.gameId, "play");
      else {
        await client.gameAction(activity.gameId, "install", { title: name, artwork: null });
        onDownloads();
      }
    } catch (failure) {
      setJoinError(
        failure instanceof Error && failure.message ? failure.message : "This game couldn’t start. Try again.",
      );
    } finally {
      setStarting(false);
    }
  };

  return (
    <div class="play-together">
      <span class="play-together-icon" aria-hidden="true">
        <Gamepad2 size={22} />
      </span>
      <div class="play-together-body">
        <h3>Play together</h3>
        {activity ? (
          <>
            <p>
              <strong>{name}</strong>
              {!leader && " · Picked by your party leader"}
            </p>
            <p>
              {inGame} of {party.members.length} in the game
            </p>
          </>
        ) : (
          <p>
            {leader
              ? "Pick a game and everyone in the party gets a Join button."
              : "When your leader picks a game, you can join it from here."}
          </p>
        )}
        {leader && (
          <div class="play-together-picker">
            {choices.length > 0 ? (
              <select
                aria-label="Game to play together"
                value={selected ?? ""}
                onChange={(event) => setPicked(event.currentTarget.value)}
              >
                {choices.map((choice) => (
                  <option key={choice.id} value={choice.id}>
                    {choice.title}
                  </option>
                ))}
              </select>
            ) : (
              <p class="subtle">No games to play together. Games in your library appear here.</p>
            )}
            {selected !== null && selected !== activity?.gameId && (
              <Button disabled={busy || selected === null} onClick={() => setActivity(selected)}>
                {activity ? "Change game" : "Play together"}
              </Button>
            )}
            {activity && (
              <Button tone="quiet" disabled={busy} onClick={() => setActivity(null)}>
                Stop playing together
              </Button>
            )}
          </div>
        )}
        {joinError && (
          <p role="alert" class="error-text">
            {joinError}
          </p>
        )}
      </div>
      {activity && !mine?.inActivityGame && (
        <Button
          tone="primary"
          aria-label={joinPress.name}
          busy={starting}
          disabled={snapshot.connection !== "connected"}
          onClick={() => void join()}
        >
          <Play size={15} fill="currentColor" aria-hidden="true" /> {joinPress.label}
        </Button>
      )}
    </div>
  );
}
