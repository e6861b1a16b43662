// The home page's "Mods" rail: a tile for every crossover mod.

import { CatalogCard, type CardClient } from "../store/cards";
import { ShelfRail } from "../store/modules";
import { allModItems, modSlugFromId } from "./catalogue";

export function HomeModsRail({
  client,
  onMod,
  onAll,
}: {
  client: CardClient;
  onMod: (slug: string) => void;
  onAll: () => void;
}) {
  return (
    <ShelfRail
      id="home-mods-title"
      title="Mods"
      action={
        <button type="button" class="text-link" onClick={onAll}>
          See all
        </button>
      }
    >
      {allModItems().map((game) => (
        <CatalogCard
          key={game.id}
          game={game}
          client={client}
          onSelect={(id) => {
            const slug = modSlugFromId(id);
            if (slug) onMod(slug);
          }}
        />
      ))}
    </ShelfRail>
  );
}
