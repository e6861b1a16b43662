// The catalogue sections of the library page: the games viewed recently on
// this computer, as store cards that open the game's store page.

import type { ShellApi } from "../shell/api";
import { CatalogCard } from "./cards";
import { useLibraryGames } from "./library-games";
import { clearRecentGames, useRecentGames } from "./recent";
import { storeEventOrigin, useStoreEvents } from "./store-events";

export function RecentlyViewed({ shell }: { shell: ShellApi }) {
  const recent = useRecentGames();
  const tracker = useStoreEvents();
  const connected = shell.snapshot.connection === "connected";
  const games = useLibraryGames(
    shell.client,
    recent.map((entry) => entry.gameId),
    connected,
    shell.player,
  );
  // Games it cannot read (offline, signed out) leave no empty heading.
  if (recent.length === 0 || games.length === 0) return null;
  return (
    <section class="library-section" aria-labelledby="recently-viewed-title">
      <div class="module-head">
        <h2 id="recently-viewed-title">Recently viewed</h2>
        <button type="button" class="text-link" onClick={clearRecentGames}>
          Clear
        </button>
      </div>
      <div class="catalog-grid">
        {games.map((game, position) => (
          <CatalogCard
            key={game.id}
            game={game}
            client={shell.client}
            onSelect={(id) => {
              tracker.open(id, storeEventOrigin("library", { list: "recent", position }));
              shell.navigate("discover", { game: id });
            }}
          />
        ))}
      </div>
      {shell.player !== null && <p class="subtle">Recently viewed stays on this computer.</p>}
    </section>
  );
}
