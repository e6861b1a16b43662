// The Upcoming page: the game jams, and the games in development or coming
// soon from the catalogue.

import { useEffect, useRef, useState } from "preact/hooks";
import { SkeletonGrid, StateFrame } from "../../ui/primitives";
import { DisconnectedFrame } from "../../ui/disconnected";
import { CatalogCard, type CardClient } from "../store/cards";
import {
  fetchAllCatalogPages,
  inDevelopmentNewestFirst,
  upcomingSoonestFirst,
  type CatalogReader,
  type Game,
} from "../store/catalog";
import { storeEventOrigin, useStoreEvents } from "../store/store-events";
import { JamCover, JamPill } from "./jam-views";
import { JAM_FORMAT_TEXT, jamsInDisplayOrder, jamSummary } from "./jams";
import "./upcoming.css";

export type UpcomingTab = "jams" | "development";

export function useUpcomingGames(client: CatalogReader, connection: string): { games: Game[] | null; failed: boolean } {
  const [state, setState] = useState<{ games: Game[] | null; failed: boolean }>({ games: null, failed: false });
  useEffect(() => {
    if (connection !== "connected") return;
    let current = true;
    setState({ games: null, failed: false });
    let failed = false;
    const read = (shelf?: string) =>
      fetchAllCatalogPages(client, shelf).catch(() => {
        failed = true;
        return [] as Game[];
      });
    Promise.all([read("in_development"), read()]).then(([development, catalog]) => {
      if (!current) return;
      const first = inDevelopmentNewestFirst(development);
      const listed = new Set(first.map((game) => game.id));
      const soon = upcomingSoonestFirst(catalog.filter((game) => !game.inDevelopment)).filter(
        (game) => !listed.has(game.id),
      );
      setState({ games: [...first, ...soon], failed });
    });
    return () => {
      current = false;
    };
  }, [client, connection]);
  return state;
}

export function UpcomingPage({
  client,
  connection,
  tab,
  onTab,
  onGame,
  onJam,
  onBrowse,
  now = Date.now(),
}: {
  client: CatalogReader & CardClient;
  connection: string;
  tab: UpcomingTab;
  onTab: (tab: UpcomingTab) => void;
  onGame: (game: Game) => void;
  onJam: (slug: string) => void;
  onBrowse: () => void;
  now?: number;
}) {
  const { games, failed } = useUpcomingGames(client, connection);
  const events = useStoreEvents();
  const jamsSection = useRef<HTMLElement>(null);
  const developmentSection = useRef<HTMLElement>(null);
  const scrolledOnce = useRef(false);
  useEffect(() => {
    if (games === null || scrolledOnce.current) return;
    scrolledOnce.current = true;
    if (tab === "development") developmentSection.current?.scrollIntoView?.({ block: "start" });
  }, [games]);
  const choose = (next: UpcomingTab) => {
    (next === "jams" ? jamsSection : developmentSection).current?.scrollIntoView?.({ behavior: "smooth" });
    onTab(next);
  };
  // Away, games read before stay; a read the loss cut off says it cannot load.
  const away = connection !== "connected" && connection !== "connecting";
  const jams = jamsInDisplayOrder(now);
  const browse = (
    <button type="button" class="text-link" onClick={onBrowse}>
      Browse games
    </button>
  );
  return (
    <section class="page upcoming-page" data-page="upcoming">
      <div class="page-title">
        <div>
          <h1>Upcoming</h1>
          <p>The game jams you can play and enter, and the games being made on Vantor.</p>
        </div>
        <div class="segment" role="group" aria-label="Upcoming">
          <button type="button" aria-pressed={tab === "jams"} onClick={() => choose("jams")}>
            Game jams
          </button>
          <button type="button" aria-pressed={tab === "development"} onClick={() => choose("development")}>
            In development
          </button>
        </div>
      </div>
      <section ref={jamsSection} class="upcoming-section" aria-labelledby="upcoming-jams">
        <h2 id="upcoming-jams">Game jams</h2>
        <p>{JAM_FORMAT_TEXT}</p>
        {jams.length === 0 ? (
          <StateFrame title="No game jams yet." body="Game jams show here when they are announced.">
            {browse}
          </StateFrame>
        ) : (
          <ul class="jam-grid">
            {jams.map((jam) => (
              <li key={jam.slug}>
                <button type="button" class="jam-card" onClick={() => onJam(jam.slug)}>
                  <JamCover jam={jam} />
                  <JamPill jam={jam} now={now} />
                  <strong>{jam.title}</strong>
                  <span>{jamSummary(jam, now)}</span>
                </button>
              </li>
            ))}
          </ul>
        )}
      </section>
      <section ref={developmentSection} class="upcoming-section" aria-labelledby="upcoming-development">
        <h2 id="upcoming-development">In development</h2>
        <p>Games being made right now. Try early versions and tell the creators what you think.</p>
        {away && (games === null || (failed && games.length === 0)) ? (
          <DisconnectedFrame page="upcoming" />
        ) : games === null ? (
          <SkeletonGrid />
        ) : games.length > 0 ? (
          <ul class="catalog-grid">
            {games.map((game, position) => (
              <li key={game.id}>
                <CatalogCard
                  game={game}
                  client={client}
                  onSelect={() => {
                    events.open(game.id, storeEventOrigin("browse", { list: "upcoming:development", position }));
                    onGame(game);
                  }}
                />
              </li>
            ))}
          </ul>
        ) : failed ? (
          <StateFrame title="These games couldn’t load." body="Try again in a moment. Released games still work.">
            {browse}
          </StateFrame>
        ) : (
          <StateFrame title="Nothing in development yet." body="Games being made and games coming soon show here.">
            {browse}
          </StateFrame>
        )}
      </section>
    </section>
  );
}
