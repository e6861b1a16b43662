// A game's store page: breadcrumb, title row, gallery, buy box, updates,
// about, score and comments, the rail of facts and the related rails.

import { useEffect, useState } from "preact/hooks";
import { ChevronRight, UserPlus } from "lucide-preact";
import { currentSocial, isConnecting } from "../../client/snapshot";
import { Button, SkeletonGrid, StateFrame } from "../../ui/primitives";
import { DisconnectedFrame } from "../../ui/disconnected";
import { availabilityNote } from "../library/parts";
import type { ShellApi } from "../shell/api";
import { usePlay } from "../shell/play";
import { defaultRoute } from "../shell/route";
import { CatalogCard, languageName } from "../store/cards";
import {
  accessLabel,
  fetchAllCatalogPages,
  relatedGames,
  tagLabel,
  type CatalogReader,
  type Game,
} from "../store/catalog";
import { ShelfRail } from "../store/modules";
import { GameContentSection } from "../shop/game-content";
import { ReportDialog } from "../report/ReportDialog";
import type { ReportSubject } from "../report/reasons";
import { rememberRecentGame } from "../store/recent";
import { shelfOrigin, useStoreEvents } from "../store/store-events";
import {
  GameCredits,
  PlayCount,
  PlayerScore,
  SaveFallbackButton,
  TitleActions,
  useGameDetail,
  useGameMarks,
} from "./blocks";
import { reportExcerpt } from "./comments";
import { GameComments } from "./comments-view";
import { dateText } from "./date-text";
import { MediaGallery } from "./gallery";
import { RemixButton } from "./remix-view";
import { BuyPanel } from "./BuyPanel";
import { MoreOptionsMenu, ReportGameLink } from "./report-menu";
import { ShareLinkButton } from "./share";
import { detailUpdates } from "./types";
import { GameUpdates } from "./updates-view";
import "./store-page.css";

export interface StoreCatalog {
  games: Game[];
  loading: boolean;
  failed: boolean;
}

/** The whole catalogue, read again whenever the connection comes back. */
export function useStoreCatalog(client: CatalogReader, connection: string): StoreCatalog {
  const [state, setState] = useState<StoreCatalog>({ games: [], loading: true, failed: false });
  useEffect(() => {
    if (connection !== "connected") {
      setState((now) => ({ ...now, loading: false }));
      return;
    }
    let current = true;
    setState((now) => ({ ...now, loading: true, failed: false }));
    fetchAllCatalogPages(client).then(
      (games) => current && setState({ games, loading: false, failed: false }),
      () => current && setState((now) => ({ ...now, loading: false, failed: true })),
    );
    return () => {
      current = false;
    };
  }, [client, connection]);
  return state;
}

export function openGame(shell: ShellApi, id: string): void {
  const page = shell.route.page === "home" || shell.route.page === "discover" ? shell.route.page : "discover";
  shell.push({ ...defaultRoute, page, game: id, via: "discover" });
}

export function GameStorePage({ shell, catalog }: { shell: ShellApi; catalog: StoreCatalog }) {
  const { client, snapshot, route } = shell;
  const selected = route.game ?? "";
  const connection = snapshot.connection;
  const player = connection === "connected" ? shell.player : null;
  const details = useGameDetail(client, connection, selected, player);
  const listed = catalog.games.find((game) => game.id === selected || game.slug === selected) ?? null;
  const game = details.detail?.game ?? listed;
  const marks = useGameMarks(client, game?.id ?? null, snapshot, shell.openSignIn);
  const events = useStoreEvents();
  const play = usePlay();
  // Signed out, inviting asks to sign in first.
  const canInvite = play !== null && (player === null || currentSocial(snapshot)?.availability === "available");
  // The report dialog belongs to the game it was opened on.
  const [reporting, setReporting] = useState<{ gameId: string; subject: ReportSubject } | null>(null);

  useEffect(() => {
    if (game) rememberRecentGame({ gameId: game.id, title: game.title });
  }, [game?.id, game?.title]);

  // Once per game shown, credited to the last open of it (else "direct").
  useEffect(() => {
    if (game) events.view(game.id);
  }, [game?.id, events]);

  if (!game) {
    // Without the helper the game is unknown, not unavailable.
    if (connection !== "connected" && !isConnecting(snapshot)) {
      return (
        <section class="page store-page-missing" data-page="game">
          <DisconnectedFrame page="game" />
        </section>
      );
    }
    const unavailable = catalog.failed;
    if (connection === "connected" && !catalog.loading && (unavailable || details.failed)) {
      return (
        <section class="page store-page-missing" data-page="game">
          <StateFrame
            title="Game"
            body={
              unavailable
                ? "This game isn’t available right now. You can still browse other games and return here later."
                : "Nothing is ready to show yet. This game isn’t published here."
            }
          >
            <Button tone="primary" onClick={() => shell.navigate("discover")}>
              Browse games
            </Button>
          </StateFrame>
        </section>
      );
    }
    return (
      <section class="page" data-page="game" aria-busy="true">
        <p class="visually-hidden" role="status">
          Loading Vantor’s games.
        </p>
        <SkeletonGrid />
      </section>
    );
  }

  const detail = details.detail;
  const tags = game.tags ?? [];
  // The index matches tags exactly as the store spells them.
  const setTag = (tag: string) => shell.navigate("discover", { tag });
  const release = dateText(game.releaseDate);
  const paid = game.accessModel === "paid";
  const note = availabilityNote(game, client, detail?.webPlayable);
  const moreFromIds = detail?.moreFrom?.games ?? [];
  const moreFrom = moreFromIds.flatMap((id) => catalog.games.filter((entry) => entry.id === id).slice(0, 1));
  const related = relatedGames(
    game,
    catalog.games.filter((entry) => !moreFromIds.includes(entry.id)),
  );
  const updates = detailUpdates(detail);
  const cards = (games: Game[], list: string) => {
    const origin = shelfOrigin(
      "game_shelf",
      list,
      games.map((entry) => entry.id),
    );
    return games.map((entry) => (
      <CatalogCard
        key={entry.id}
        game={entry}
        client={client}
        onSelect={(id) => {
          events.open(id, origin(id));
          openGame(shell, id);
        }}
      />
    ));
  };
  // Away, the player is still who they were: the report dialog says that it needs the connection.
  const openReport = (subject: ReportSubject, signInTitle: string) => {
    if (shell.player === null) shell.openSignIn({ title: signInTitle });
    else setReporting({ gameId: game.id, subject });
  };
  const reportGame = () =>
    openReport(
      { kind: "game", id: game.id, label: "game", excerpt: `Tell us what’s wrong with ${game.title}.` },
      "Sign in to report this game",
    );
  const stage = game.inDevelopment
    ? "In development"
    : game.upcoming
      ? "Coming soon"
      : game.earlyAccess
        ? "Early access"
        : "";

  return (
    <article class="page store-page" data-page="game" key={game.id}>
      {reporting !== null && reporting.gameId === game.id && shell.player !== null && (
        <ReportDialog
          client={client}
          playerId={shell.player}
          subject={reporting.subject}
          onClose={() => setReporting(null)}
        />
      )}
      <nav class="breadcrumb" aria-label="Breadcrumb">
        <button type="button" class="text-link" onClick={() => shell.navigate("discover")}>
          All Games
        </button>
        {tags[0] && (
          <>
            <ChevronRight size={14} aria-hidden="true" />
            <button type="button" class="text-link" onClick={() => setTag(tags[0]!)}>
              {tagLabel(tags[0]!)}
            </button>
          </>
        )}
        <ChevronRight size={14} aria-hidden="true" />
        <span aria-current="page">{game.title}</span>
      </nav>
      <header class="store-title">
        <h1>{game.title}</h1>
        <div class="title-actions">
          <TitleActions marks={marks} title={game.title} likes={detail?.likes ?? null} />
          <ShareLinkButton title={game.title} game={game.slug || game.id} link={(text) => client.gameLink(text)} />
          <MoreOptionsMenu title={game.title} onReport={reportGame} />
        </div>
        {game.subtitle && <p class="store-tagline">{game.subtitle}</p>}
        {stage && <span class="store-stage">{stage}</span>}
      </header>
      <div class="store-columns">
        <div class="store-main">
          <MediaGallery
            game={game}
            client={client}
            trailers={detail?.trailers ?? []}
            onTrailerExpired={details.reload}
          />
          <section class="buy-box" aria-labelledby="buy-box-title">
            <h2 id="buy-box-title">
              {paid ? "Buy" : "Play"} {game.title}
            </h2>
            {game.inDevelopment && (
              <p class="buy-note">
                In development. This game is an early version and may change a lot. Play it and tell the creator what
                you think.
              </p>
            )}
            {note && <p class="catalog-availability">{note}</p>}
            <div class="buy-actions">
              <BuyPanel
                key={[game.id, snapshot.account.revision, player ?? "", connection].join("\n")}
                game={game}
                webPlayable={detail?.webPlayable === true}
                client={client}
                snapshot={snapshot}
                onSignIn={shell.openSignIn}
                fallback={<SaveFallbackButton marks={marks} />}
              />
              {canInvite && (
                <Button className="buy-invite" onClick={() => play.invite({ gameId: game.id, gameTitle: game.title })}>
                  <UserPlus size={16} aria-hidden="true" /> Invite friends
                </Button>
              )}
              {game.spinnable === true && !game.upcoming && (
                <RemixButton game={game} client={client} snapshot={snapshot} signIn={shell.openSignIn} />
              )}
            </div>
          </section>
          <GameContentSection
            client={client}
            connection={connection}
            gameId={game.id}
            playerId={player}
            title={game.title}
            onShop={() => shell.navigate("shop", { game: game.id })}
          />
          <GameUpdates client={client} gameId={game.id} title={game.title} first={updates} player={player} />
          {game.description && (
            <section class="store-section" aria-labelledby="about-title">
              <h2 id="about-title">About this game</h2>
              <p class="store-description">{game.description}</p>
            </section>
          )}
          <PlayerScore rating={detail?.rating ?? null} />
          {detail && (
            <GameComments
              client={client}
              gameId={game.id}
              first={detail.comments ?? null}
              snapshot={snapshot}
              signIn={shell.openSignIn}
              onReport={(comment) =>
                openReport(
                  { kind: "comment", id: comment.id, label: "comment", excerpt: reportExcerpt(comment) },
                  "Sign in to report this comment",
                )
              }
            />
          )}
        </div>
        <aside class="store-rail" aria-label={`About ${game.title}`}>
          <dl class="store-facts">
            {release && (
              <>
                <dt>Release date</dt>
                <dd>{release}</dd>
              </>
            )}
            {detail?.credits && (
              <>
                <dt>Developer</dt>
                <dd>{detail.credits.developer}</dd>
                {detail.credits.publisher && (
                  <>
                    <dt>Publisher</dt>
                    <dd>{detail.credits.publisher}</dd>
                  </>
                )}
              </>
            )}
          </dl>
          {tags.length > 0 && (
            <section class="rail-block" aria-labelledby="rail-tags">
              <h3 id="rail-tags">Popular tags</h3>
              <div class="rail-tags">
                {tags.slice(0, 8).map((tag) => (
                  <button key={tag} type="button" class="tag-chip" onClick={() => setTag(tag)}>
                    {tag}
                  </button>
                ))}
              </div>
            </section>
          )}
          {(game.languages?.length ?? 0) > 0 && (
            <section class="rail-block" aria-labelledby="rail-languages">
              <h3 id="rail-languages">Languages</h3>
              <ul class="rail-languages">
                {game.languages!.map((code) => (
                  <li key={code}>{languageName(code)}</li>
                ))}
              </ul>
            </section>
          )}
          <section class="rail-block" aria-labelledby="rail-details">
            <h3 id="rail-details">Details</h3>
            <dl class="store-facts">
              {tags.length > 0 && (
                <>
                  <dt>Genre</dt>
                  <dd>
                    {tags.slice(0, 2).map((tag, index) => (
                      <span key={tag}>
                        {index > 0 && ", "}
                        <button type="button" class="text-link" onClick={() => setTag(tag)}>
                          {tag}
                        </button>
                      </span>
                    ))}
                  </dd>
                </>
              )}
              <GameCredits detail={detail} />
              <dt>Price</dt>
              <dd>{accessLabel(game)}</dd>
              {game.minimumAge !== undefined && (
                <>
                  <dt>Age</dt>
                  <dd>{game.minimumAge === null ? "All ages" : `${game.minimumAge}+`}</dd>
                </>
              )}
              <PlayCount plays={detail?.plays ?? null} />
            </dl>
          </section>
          <ReportGameLink title={game.title} onReport={reportGame} />
        </aside>
      </div>
      {related.games.length > 0 && (
        <ShelfRail id="more-like-this" title={related.title}>
          {cards(related.games, `more-like:${game.id}`)}
        </ShelfRail>
      )}
      {detail?.moreFrom && moreFrom.length > 0 && (
        <ShelfRail id="more-from" title={`More from ${detail.moreFrom.name}`}>
          {cards(moreFrom, `more-from:${game.id}`)}
        </ShelfRail>
      )}
    </article>
  );
}

export function GameStoreRoute({ shell }: { shell: ShellApi }) {
  const catalog = useStoreCatalog(shell.client, shell.snapshot.connection);
  return <GameStorePage shell={shell} catalog={catalog} />;
}
