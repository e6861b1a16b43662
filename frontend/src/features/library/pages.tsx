// The library, a game of the library, and the downloads page.

import { PrivateTests } from "../private-versions/PrivateTests";
import { useEffect, useLayoutEffect, useRef } from "preact/hooks";
import { isConnecting, restoredPlayer, type GameEntry } from "../../client/snapshot";
import { filterLibrary, formatBytes, playStatsText } from "../../format/library-format";
import { Button, EmptyState, GameArt, PageTitle, SkeletonGrid, StateFrame } from "../../ui/primitives";
import { DisconnectedFrame } from "../../ui/disconnected";
import type { ShellApi } from "../shell/api";
import { heldByRunner, runnerPress, waitingPart, type RunnerPress } from "../shell/restore-press";
import { tagLabel } from "../store/catalog";
import { CatalogCard } from "../store/cards";
import { useLibraryGame, useLibraryGames } from "../store/library-games";
import { RecentlyViewed } from "../store/library-sections";
import { storeEventOrigin, useStoreEvents } from "../store/store-events";
import { CollectionsEditor, GameMicrophoneSetting, PausedUpdatesNotice } from "./panels";
import { DownloadRow, GameProblem, LibraryTile, downloadPlayLabel, pageActionLabel, tileActionLabel } from "./parts";
import { signedInPlayerOf, useSavedGames, type SavedGames } from "./saved";
import type { DownloadAction } from "../../native/types";
// Its sections are the store page's cards, whichever page is shown first.
import "../game-page/store-page.css";
import "../settings/settings-panels.css";

const rateLimitedText =
  "There were a lot of sign-ins in a short time. Vantor will try again automatically in a moment.";

function unfinished(shell: ShellApi, gameId: string) {
  return shell.snapshot.downloads.filter((entry) => entry.gameId === gameId && entry.state !== "complete");
}

function starting(game: GameEntry): boolean {
  return game.state === "starting" || game.state === "running";
}

/** The runner's name for a game's main action (Play, Stop or Install), wherever it is pressed. */
const gameControl = "game";

/** A game's main action as its control shows it: `label`, or that its press waits for the restore. */
export function gamePress(
  shell: ShellApi,
  game: GameEntry,
  label: string,
  name = `${label} ${game.title}`,
): RunnerPress {
  return runnerPress(shell.restoring, game.id, gameControl, label, name);
}

/** Play, stop or install; nothing while the game's download is unfinished. */
export function runGameAction(shell: ShellApi, game: GameEntry): void {
  if (unfinished(shell, game.id).length > 0 && !starting(game)) return;
  const action = starting(game) ? "stop" : game.installed ? "play" : "install";
  shell.runAction(
    game.id,
    (signal) => shell.client.gameAction(game.id, action, { title: game.title }, signal),
    gameControl,
  );
}

/** A download's action, as the runner's press of that action's control. */
function runDownloadAction(shell: ShellApi, gameId: string, action: DownloadAction): void {
  shell.runAction(gameId, (signal) => shell.client.downloadAction(gameId, action, signal), `download:${action}`);
}

/** The download action of the game whose press waits for the restore. */
function waitingDownload(shell: ShellApi, gameId: string): DownloadAction | null {
  return waitingPart(shell.restoring, gameId, "download:") as DownloadAction | null;
}

export function actionDisabled(shell: ShellApi, game: GameEntry): boolean {
  return (
    !shell.canAct ||
    (game.installed && !shell.client.capabilities.play) ||
    heldByRunner(shell.busy, gamePress(shell, game, "")) ||
    (unfinished(shell, game.id).length > 0 && !starting(game)) ||
    game.state === "updating"
  );
}

const sortChoices = [
  ["recent", "Recently played"],
  ["name", "Name A–Z"],
  ["playtime", "Most played"],
] as const;

/** The snapshot's games with their Save state from the saved-games list. */
function withFavorites(games: GameEntry[], saved: SavedGames): GameEntry[] {
  const ids = new Set(saved.saved?.gameIds ?? []);
  return games.map((game) => (game.favorite === ids.has(game.id) ? game : { ...game, favorite: ids.has(game.id) }));
}

function titleMatches(title: string, search: string): boolean {
  const query = search.trim().toLocaleLowerCase();
  return query === "" || title.toLocaleLowerCase().includes(query);
}

/** Saves or unsaves a library game through the shell's one action at a time. */
function saveAction(shell: ShellApi, saved: SavedGames, game: GameEntry): void {
  shell.runAction("favorite", () => saved.toggle(game.id, !game.favorite));
}

function saveDisabled(shell: ShellApi, saved: SavedGames): boolean {
  return !shell.canAct || shell.busy !== null || saved.saved === null;
}

export function countGames(n: number): string {
  return n === 1 ? "1 game" : `${n} games`;
}

export function LibraryPage({ shell }: { shell: ShellApi }) {
  const { snapshot, library, presentation } = shell;
  const events = useStoreEvents();
  const savedGames = useSavedGames(shell.client, snapshot, true);
  const list = library.filter === "favorites" ? "saved" : library.filter;
  const games = withFavorites(snapshot.games, savedGames);
  const installed = games.filter((game) => game.installed);
  const installedIds = new Set(installed.map((game) => game.id));
  const collections = [...new Set(snapshot.games.flatMap((game) => game.collections))].sort();
  const shown = filterLibrary(installed, library.search, library.filter, library.sort);
  const listView = presentation.view === "list";
  const connected = snapshot.connection === "connected";
  const checking = snapshot.library?.checkingUpdates === true;
  const checkPress = runnerPress(shell.restoring, "check-updates", "check-updates", "Check for updates");
  const savedIds = (savedGames.saved?.gameIds ?? []).filter((id) => !installedIds.has(id));
  const accountIds = (savedGames.saved?.accountGameIds ?? []).filter((id) => !installedIds.has(id));
  const savedRecords = useLibraryGames(shell.client, savedIds, connected, shell.player);
  const accountRecords = useLibraryGames(shell.client, accountIds, connected, shell.player);
  const savedCards = savedRecords.filter((game) => titleMatches(game.title, library.search));
  const accountCards = accountRecords.filter((game) => titleMatches(game.title, library.search));
  const chips: [string, string][] = [
    ["all", "All games"],
    ["installed", "Installed"],
    ["ready", "Ready to play"],
  ];
  if (savedGames.player !== null) chips.push(["favorites", "Saved"]);
  const openCard = (listName: string) => (id: string, position: number) => {
    events.open(id, storeEventOrigin("library", { list: listName, position }));
    shell.navigate("discover", { game: id });
  };

  let body;
  if (isConnecting(snapshot)) {
    body = (
      <>
        <p class="visually-hidden" role="status">
          Connecting to Vantor Games on this computer.
        </p>
        <SkeletonGrid count={4} />
      </>
    );
  } else if (!connected) {
    // The player and their games are unknown until the helper is back.
    body = <DisconnectedFrame page="library" />;
  } else if (snapshot.account.status === "rate_limited") {
    body = (
      <EmptyState art="library" title="Just a moment">
        {rateLimitedText}
      </EmptyState>
    );
  } else if (shell.player === null && restoredPlayer(snapshot) === null) {
    body = (
      <EmptyState
        art="library"
        title="Sign in to see your games"
        action={
          <Button tone="primary" onClick={() => shell.openSignIn()}>
            Sign in
          </Button>
        }
      >
        Your games on this computer show here when you sign in.
      </EmptyState>
    );
  } else if (library.filter === "favorites" && shown.length === 0 && savedCards.length === 0) {
    body = (
      <EmptyState
        art="library"
        title="Nothing saved yet"
        action={<Button onClick={() => shell.navigate("discover")}>Browse games</Button>}
      >
        Tap Save on any game page to keep it here.
      </EmptyState>
    );
  } else if (library.filter !== "favorites" && installed.length === 0) {
    body = (
      <EmptyState
        art="library"
        title="No games yet"
        action={<Button onClick={() => shell.navigate("discover")}>Browse games</Button>}
      >
        Games you install appear here.
      </EmptyState>
    );
  } else if (shown.length === 0 && !(library.filter === "favorites" && savedCards.length > 0)) {
    body = (
      <StateFrame title="No games match that search" body="Try another name, or clear the search.">
        <button type="button" class="text-link" onClick={() => shell.setLibrary({ search: "", filter: "all" })}>
          See all games
        </button>
      </StateFrame>
    );
  } else {
    body = (
      <div class={listView ? "library-list" : "library-grid"}>
        {shown.map((game, position) => (
          <LibraryTile
            key={game.id}
            game={game}
            client={shell.client}
            list={listView}
            {...(shell.canAct ? { stats: playStatsText(game) } : {})}
            action={gamePress(shell, game, tileActionLabel(game)).label}
            actionName={gamePress(shell, game, tileActionLabel(game)).name}
            actionDisabled={actionDisabled(shell, game)}
            onSelect={() => {
              events.open(game.id, storeEventOrigin("library", { list, position }));
              shell.push({ ...shell.route, game: game.id });
            }}
            onAction={() => {
              // The play or install that follows is credited to this tile.
              events.arrive(game.id, storeEventOrigin("library", { list, position }));
              runGameAction(shell, game);
            }}
            {...(savedGames.player !== null
              ? {
                  onSave: () => {
                    events.arrive(game.id, storeEventOrigin("library", { list, position }));
                    saveAction(shell, savedGames, game);
                  },
                  saveDisabled: saveDisabled(shell, savedGames),
                }
              : {})}
          />
        ))}
        {library.filter === "favorites" &&
          savedCards.map((game, position) => (
            <CatalogCard
              key={game.id}
              game={game}
              client={shell.client}
              onSelect={(id) => openCard("saved")(id, shown.length + position)}
            />
          ))}
      </div>
    );
  }
  const showAccount = shell.player !== null && library.filter === "all" && accountCards.length > 0;

  return (
    <section class="page library-page" data-page="library">
      <PageTitle title="Library" lead="Your games on this computer." />
      <PrivateTests
        client={shell.client}
        snapshot={snapshot}
        requestId={shell.privateTest}
        onCloseInvitation={shell.closePrivateTest}
        onSignIn={() => shell.openSignIn()}
      />
      {(installed.length > 0 || savedIds.length > 0 || accountIds.length > 0) && (
        <div class="library-toolbar">
          <label class="search">
            <input
              type="search"
              placeholder="Search your games"
              aria-label="Search your games"
              value={library.search}
              onInput={(event) => shell.setLibrary({ search: event.currentTarget.value })}
            />
            {library.search !== "" && (
              <button
                type="button"
                class="text-link"
                aria-label="Clear search"
                onClick={() => shell.setLibrary({ search: "" })}
              >
                Clear
              </button>
            )}
          </label>
          <select
            class="select"
            aria-label="Sort games"
            value={library.sort}
            onChange={(event) => shell.setLibrary({ sort: event.currentTarget.value as typeof library.sort })}
          >
            {sortChoices.map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
          {collections.length > 0 && (
            <select
              class="select"
              aria-label="Collection"
              value={library.filter.startsWith("collection:") ? library.filter : ""}
              onChange={(event) => shell.setLibrary({ filter: event.currentTarget.value || "all" })}
            >
              <option value="">All collections</option>
              {collections.map((name) => (
                <option key={name} value={`collection:${name}`}>
                  {name}
                </option>
              ))}
            </select>
          )}
          <div class="games-segments" role="group" aria-label="Library view">
            <button type="button" aria-pressed={!listView} onClick={() => shell.setView("grid")}>
              Grid view
            </button>
            <button type="button" aria-pressed={listView} onClick={() => shell.setView("list")}>
              List view
            </button>
          </div>
          <Button
            busy={checking}
            disabled={heldByRunner(shell.busy, checkPress) || !shell.canAct}
            aria-label={checkPress.waits ? checkPress.name : undefined}
            onClick={() =>
              shell.runAction(
                "check-updates",
                (signal) => shell.client.manageLibrary({ kind: "check_updates" }, signal),
                "check-updates",
              )
            }
          >
            {checking ? "Checking updates…" : checkPress.label}
          </Button>
          <div class="games-segments" role="group" aria-label="Library filter">
            {chips.map(([value, label]) => (
              <button
                key={value}
                type="button"
                aria-pressed={library.filter === value}
                onClick={() => shell.setLibrary({ filter: value })}
              >
                {label}
              </button>
            ))}
          </div>
          {snapshot.library?.managementProblem && (
            <p role="alert" class="error-text">
              Library action needs attention. Please retry.
            </p>
          )}
        </div>
      )}
      {body}
      {showAccount && (
        <section class="library-section" aria-labelledby="account-games-title">
          <div class="module-head">
            <h2 id="account-games-title">In your account</h2>
            <span class="subtle">{countGames(accountCards.length)}</span>
          </div>
          <div class="catalog-grid">
            {accountCards.map((game, position) => (
              <CatalogCard
                key={game.id}
                game={game}
                client={shell.client}
                onSelect={(id) => openCard("owned")(id, position)}
              />
            ))}
          </div>
          <p class="subtle">Games you bought or added with your Vantor account.</p>
        </section>
      )}
      <RecentlyViewed shell={shell} />
    </section>
  );
}

/** The titles of the library's games whose pages were shown: a page keeps its name while the helper is away. */
const shownTitles = new Map<string, string>();

export function LibraryGamePage({ shell, game: entry }: { shell: ShellApi; game: GameEntry }) {
  const savedGames = useSavedGames(shell.client, shell.snapshot, true);
  // While the signed-in player's list loads, the block waits, so that Save
  // does not come in beside its buttons under the pointer. A restore reads
  // no list, and a list that failed to load holds nothing up.
  const savedLoading = signedInPlayerOf(shell.snapshot) !== null && savedGames.saved === null && !savedGames.failed;
  const [game] = withFavorites([entry], savedGames) as [GameEntry];
  // Kept as the page is drawn, not after its paint: the helper can go before then.
  useLayoutEffect(() => void shownTitles.set(game.id, game.title), [game.id, game.title]);
  const downloads = unfinished(shell, game.id);
  const events = useStoreEvents();
  const connected = shell.snapshot.connection === "connected";
  const record = useLibraryGame(shell.client, game.id, connected, shell.player);
  const genre = record?.tags?.[0] ? tagLabel(record.tags[0]) : "";
  const about = record?.description || record?.subtitle || "";
  useEffect(() => events.view(game.id), [game.id, events]);
  let note = "Not installed on this computer";
  if (game.updateRequired) note = "Update required · Play updates the game first";
  else if (game.installed && game.size) note = `Installed on this computer · ${formatBytes(game.size)}`;
  else if (game.installed) note = "Installed on this computer";
  else if (game.size) note = `Needs ${formatBytes(game.size)} on this computer`;
  const choose = (program: string) =>
    shell.runAction(
      game.id,
      async (signal) => {
        await shell.client.manageLibrary({ kind: "choose_program", game_id: game.id, program }, signal);
        await shell.client.gameAction(game.id, "play", undefined, signal);
      },
      `program:${program}`,
    );
  const waitingProgram = waitingPart(shell.restoring, game.id, "program:");
  const play = gamePress(shell, game, pageActionLabel(game));
  const repair = runnerPress(
    shell.restoring,
    game.id,
    "repair",
    "Verify and repair",
    `Verify and repair ${game.title}`,
  );
  const repairDisabled =
    !shell.canAct || heldByRunner(shell.busy, repair) || starting(game) || game.state === "updating";
  // A download that starts while the page is shown (the player pressed
  // Install) is brought into sight: the art above can push it below the fold.
  const buyBox = useRef<HTMLDivElement>(null);
  const seen = useRef<Set<string> | null>(null);
  const downloadIds = downloads.map((item) => item.id).join("\n");
  useEffect(() => {
    const ids = new Set(downloadIds === "" ? [] : downloadIds.split("\n"));
    const before = seen.current;
    seen.current = ids;
    if (before === null || ![...ids].some((id) => !before.has(id))) return;
    buyBox.current?.querySelector(".download-row")?.scrollIntoView({ block: "nearest" });
  }, [downloadIds]);
  return (
    <section class="page library-game-page" data-page="library-game">
      <LibraryBreadcrumb shell={shell} title={game.title} />
      <div class="store-layout">
        <div class="store-main">
          <h1>{game.title}</h1>
          {genre && <p class="store-tagline">{genre}</p>}
          <GameArt kind={game.art} title={game.title} artwork={game.artwork} client={shell.client} />
          <div class="buy-box" ref={buyBox}>
            <h2>Play {game.title}</h2>
            {game.problem && (
              <GameProblem
                problem={game.problem}
                {...(game.programs ? { programs: game.programs, onChoose: choose, waiting: waitingProgram } : {})}
              />
            )}
            <p class="subtle">{note}</p>
            <Button
              tone="primary"
              disabled={actionDisabled(shell, game)}
              aria-label={play.waits ? play.name : undefined}
              onClick={() => runGameAction(shell, game)}
            >
              {play.label}
            </Button>
            {downloads.map((item) => (
              <DownloadRow
                key={item.id}
                item={item}
                client={shell.client}
                enabled={shell.canAct}
                busy={shell.busy === game.id}
                waiting={waitingDownload(shell, game.id)}
                onAction={(action) => runDownloadAction(shell, game.id, action)}
              />
            ))}
          </div>
          {about && (
            <section class="store-section" aria-labelledby="library-about-title">
              <h2 id="library-about-title">About this game</h2>
              <p class="store-description">{about}</p>
            </section>
          )}
          <section class="library-manage" aria-labelledby="library-manage-title">
            <h2 id="library-manage-title">Manage</h2>
            <div class="settings-list">
              <CollectionsEditor
                client={shell.client}
                game={game}
                busy={!shell.canAct || shell.busy !== null || savedLoading}
                run={shell.runAction}
                restoring={shell.restoring}
                onSave={savedGames.player !== null ? () => saveAction(shell, savedGames, game) : null}
              />
              <GameMicrophoneSetting client={shell.client} player={shell.player} game={game} offline={!shell.canAct} />
              {game.installed && (
                <div class="settings-row">
                  <div class="settings-row-text">
                    <h3>Verify and repair</h3>
                    <p>
                      Check this game’s files and replace anything missing or damaged. Your saved progress stays
                      untouched.
                    </p>
                  </div>
                  <Button
                    disabled={repairDisabled}
                    aria-label={repair.waits ? repair.name : undefined}
                    onClick={() =>
                      shell.runAction(
                        game.id,
                        (signal) => shell.client.gameAction(game.id, "repair", undefined, signal),
                        "repair",
                      )
                    }
                  >
                    {repair.label}
                  </Button>
                </div>
              )}
            </div>
          </section>
        </div>
        <aside class="store-rail" aria-label={`About ${game.title}`}>
          <dl>
            {genre && (
              <>
                <dt>Genre</dt>
                <dd>{genre}</dd>
              </>
            )}
            {game.size ? (
              <>
                <dt>Space required</dt>
                <dd>{formatBytes(game.size)}</dd>
              </>
            ) : null}
            <dt>On this computer</dt>
            <dd>{game.installed ? "Installed" : "Not installed"}</dd>
          </dl>
        </aside>
      </div>
    </section>
  );
}

/** Back to the Library, then the game's title when it is known. */
function LibraryBreadcrumb({ shell, title }: { shell: ShellApi; title: string | null }) {
  return (
    <nav class="breadcrumb" aria-label="Breadcrumb">
      <button type="button" class="text-link" onClick={() => shell.push({ ...shell.route, game: null })}>
        Your library
      </button>
      {title !== null && (
        <>
          <span aria-hidden="true">›</span>
          <span aria-current="page">{title}</span>
        </>
      )}
    </nav>
  );
}

/**
 * A library game's page while the helper is away or still coming: its
 * state is unknown, so the page waits for it instead of giving way to the
 * Library.
 */
export function LibraryGameAway({ shell, id }: { shell: ShellApi; id: string }) {
  const title = shownTitles.get(id) ?? null;
  return (
    <section class="page library-game-page" data-page="library-game">
      <LibraryBreadcrumb shell={shell} title={title} />
      <div class="store-main">
        {title !== null && <h1>{title}</h1>}
        {isConnecting(shell.snapshot) ? (
          <>
            <p class="visually-hidden" role="status">
              Connecting to Vantor Games on this computer.
            </p>
            <SkeletonGrid count={1} />
          </>
        ) : (
          <DisconnectedFrame page="libraryGame" />
        )}
      </div>
    </section>
  );
}

export function DownloadsPage({ shell }: { shell: ShellApi }) {
  const { snapshot } = shell;
  const events = useStoreEvents();
  const connected = snapshot.connection === "connected";
  const queued = snapshot.downloads.filter((entry) => entry.state !== "complete").length;
  let body;
  if (snapshot.downloads.length > 0) {
    body = (
      <>
        <div class="download-list">
          {snapshot.downloads.map((item) => {
            const game = snapshot.games.find((entry) => entry.id === item.gameId && entry.installed);
            const acting = shell.busy === item.gameId;
            const play = game ? gamePress(shell, game, downloadPlayLabel(game)) : null;
            return (
              <DownloadRow
                key={item.id}
                item={item}
                client={shell.client}
                enabled={shell.canAct}
                offline={!connected}
                busy={shell.busy !== null}
                waiting={waitingDownload(shell, item.gameId)}
                onOpen={() => {
                  events.open(item.gameId, storeEventOrigin("library", { list: "downloads" }));
                  shell.navigate("discover", { game: item.gameId });
                }}
                onAction={(action) => runDownloadAction(shell, item.gameId, action)}
              >
                {game?.problem && <GameProblem problem={game.problem} />}
                {game && play && shell.client.capabilities.play && (
                  <Button
                    tone="primary"
                    aria-label={play.name}
                    disabled={!shell.canAct || heldByRunner(shell.busy, play) || game.state === "updating"}
                    busy={acting && !play.waits}
                    onClick={() => runGameAction(shell, game)}
                  >
                    {play.waits ? play.label : acting ? (starting(game) ? "Stopping…" : "Starting…") : play.label}
                  </Button>
                )}
              </DownloadRow>
            );
          })}
        </div>
        <p class="subtle">You can close this window. Vantor Games keeps your downloads going in the background.</p>
      </>
    );
  } else if (!connected && !isConnecting(snapshot)) {
    body = <DisconnectedFrame page="downloads" />;
  } else if (connected && snapshot.account.status === "rate_limited") {
    body = (
      <EmptyState art="empty" title="Just a moment">
        {rateLimitedText}
      </EmptyState>
    );
  } else if (connected && shell.player === null && snapshot.account.status !== "restoring") {
    body = (
      <EmptyState
        art="empty"
        title="Sign in to see your downloads"
        action={
          <Button tone="primary" onClick={() => shell.openSignIn()}>
            Sign in
          </Button>
        }
      >
        Downloads on this computer show here when you sign in.
      </EmptyState>
    );
  } else {
    body = (
      <EmptyState
        art="empty"
        title="Nothing downloading"
        action={<Button onClick={() => shell.navigate("discover")}>Browse games</Button>}
      >
        Games you install download here.
      </EmptyState>
    );
  }
  return (
    <section class="page downloads-page" data-page="downloads">
      <PageTitle title="Downloads">
        {queued > 0 && connected && <span class="quiet-pill">{queued} in queue</span>}
      </PageTitle>
      {shell.player !== null && (
        <PausedUpdatesNotice
          client={shell.client}
          snapshot={snapshot}
          busy={shell.busy !== null}
          run={shell.runAction}
          restoring={shell.restoring}
        />
      )}
      {body}
    </section>
  );
}
