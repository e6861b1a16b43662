// The page of all crossover mods and the page of one mod.

import { useEffect } from "preact/hooks";
import { CircleCheck, Hand, MousePointerClick, Terminal, Gamepad2 } from "lucide-preact";
import { useArtwork, type ArtworkSource } from "../../artwork/artwork-cache";
import { Button, ExternalLinkLabel, StateFrame } from "../../ui/primitives";
import { CatalogCard, type CardClient } from "../store/cards";
import {
  crossoverMods,
  findMod,
  makeYourOwnModPrompt,
  modAsCatalogItem,
  modDetails,
  modSlugFromId,
  modTrustPoints,
  relatedMods,
  type CrossoverMod,
} from "./catalogue";
import { AgentSteps, CopyPromptButton, ModPlayButton, QuillrockButton, type ModClient } from "./dialogs";
// Its sections are the store page's cards, whichever page is shown first.
import "../game-page/store-page.css";
import "./mods.css";

export type ModsClient = ModClient & CardClient & ArtworkSource;

type Website = (destination: string | Record<string, unknown>) => void;

const howItWorks: [string, typeof Hand][] = [
  ["Pick a mod", MousePointerClick],
  ["Press Play and copy the prompt", Hand],
  ["Paste it into Claude Code or Codex", Terminal],
  ["Your agent sets it up. Play.", Gamepad2],
];

export function ModImage({ client, mod, alt }: { client: ArtworkSource; mod: CrossoverMod; alt: string }) {
  const { src } = useArtwork(client, mod.image);
  return src ? <img class="mod-image" src={src} alt={alt} /> : <div class="mod-image" role="img" aria-label={alt} />;
}

export function ModGrid({
  mods,
  client,
  onOpen,
}: {
  mods: CrossoverMod[];
  client: CardClient;
  onOpen: (slug: string) => void;
}) {
  return (
    <div class="catalog-grid mod-grid">
      {mods.map((mod) => (
        <CatalogCard
          key={mod.slug}
          game={modAsCatalogItem(mod)}
          client={client}
          onSelect={(id) => onOpen(modSlugFromId(id) ?? mod.slug)}
        />
      ))}
    </div>
  );
}

function LegalLine({ onWebsite }: { onWebsite: Website }) {
  return (
    <p class="mods-legal subtle">
      Fan projects with creator sources and notices. Not affiliated with the games’ publishers. You need your own copy
      of every game.{" "}
      <button type="button" class="text-link" onClick={() => onWebsite("mods_notice")}>
        Mods notice
      </button>
      {" · "}
      <button type="button" class="text-link" onClick={() => onWebsite({ mod: { slug: null } })}>
        Report a mod
      </button>
    </p>
  );
}

export function ModsPage({
  client,
  signedIn,
  connected = true,
  restoring = false,
  onOpen,
  onWebsite,
}: {
  client: ModsClient;
  signedIn: boolean;
  connected?: boolean;
  restoring?: boolean;
  onOpen: (slug: string) => void;
  onWebsite: Website;
}) {
  const first = crossoverMods[0];
  if (!first) {
    return (
      <section class="page mods-page" data-page="mods">
        <StateFrame title="No mods yet." body="Fan-made mods show here when they are listed." />
      </section>
    );
  }
  return (
    <section class="page mods-page" data-page="mods">
      <section class="discovery-hero mods-hero" aria-labelledby="mods-hero-title">
        <ModImage client={client} mod={first} alt="" />
        <div class="mods-hero-copy">
          <p class="eyebrow">{first.games.join(" × ")}</p>
          <h1 id="mods-hero-title">{first.title}</h1>
          <p>{first.tagline}</p>
          <div class="row">
            <ModPlayButton
              client={client}
              mod={first}
              signedIn={signedIn}
              connected={connected}
              restoring={restoring}
            />
            <Button onClick={() => onOpen(first.slug)}>See the mod</Button>
          </div>
        </div>
      </section>
      <section class="store-section" aria-labelledby="all-mods-title">
        <div class="module-head">
          <h2 id="all-mods-title">All mods</h2>
          <span class="subtle">Free to play on games you own</span>
        </div>
        <ModGrid mods={crossoverMods} client={client} onOpen={onOpen} />
      </section>
      <section class="store-section" aria-labelledby="mods-how-title">
        <h2 id="mods-how-title">How it works</h2>
        <AgentSteps steps={howItWorks} />
        <ul class="mods-trust">
          {modTrustPoints.map((point) => (
            <li key={point.title} title={point.body}>
              <CircleCheck size={16} aria-hidden="true" /> {point.title.replace(/\.$/, "")}
            </li>
          ))}
        </ul>
      </section>
      <section class="store-section mods-make" aria-labelledby="mods-make-title">
        <h2 id="mods-make-title">Make your own mod</h2>
        <p>Pick two games you own. Your agent builds it.</p>
        <div class="row">
          <CopyPromptButton prompt={makeYourOwnModPrompt} />
          <button type="button" class="text-link" onClick={() => onWebsite({ mod: { slug: null } })}>
            <ExternalLinkLabel>Send us yours</ExternalLinkLabel>
          </button>
        </div>
      </section>
      <LegalLine onWebsite={onWebsite} />
    </section>
  );
}

export function requiresText(games: string[]): string {
  return `${games.join(", ")}. Free if you own ${games.length > 2 ? "them" : "both"}.`;
}

export function ModPage({
  slug,
  client,
  signedIn,
  connected = true,
  restoring = false,
  onBack,
  onOpen,
  onWebsite,
  websiteHost = "vantor.example.com",
}: {
  slug: string;
  client: ModsClient;
  signedIn: boolean;
  connected?: boolean;
  restoring?: boolean;
  onBack: () => void;
  onOpen: (slug: string) => void;
  onWebsite: Website;
  websiteHost?: string;
}) {
  useEffect(() => {
    document.body.scrollTop = 0;
    window.scrollTo?.(0, 0);
  }, [slug]);
  const mod = findMod(slug);
  const detail = mod ? modDetails(mod) : null;
  if (!mod || !detail) {
    return (
      <section class="page mod-page" data-page="mod">
        <StateFrame title="This mod isn’t listed." body="It may have been removed. Other mods are still here.">
          <Button onClick={onBack}>All mods</Button>
        </StateFrame>
      </section>
    );
  }
  const release = detail.latestRelease;
  return (
    <section class="page mod-page" data-page="mod">
      <nav class="breadcrumb" aria-label="Breadcrumb">
        <button type="button" class="text-link" onClick={onBack}>
          Mods
        </button>
      </nav>
      <div class="mod-head">
        <ModImage client={client} mod={mod} alt={`${mod.title}: ${mod.games.join(" and ")} together`} />
        <div>
          <p class="eyebrow">{mod.games.join(" × ")}</p>
          <div class="mod-title-row">
            <h1>{mod.title}</h1>
            {mod.slug === "quillrock" && (
              <QuillrockButton
                client={client}
                signedIn={signedIn}
                connected={connected}
                restoring={restoring}
                purpose="uninstall"
              />
            )}
          </div>
          <p>{mod.tagline}</p>
          <ModPlayButton client={client} mod={mod} signedIn={signedIn} connected={connected} restoring={restoring} />
          <dl class="mod-facts">
            <dt>Requires</dt>
            <dd>{requiresText(mod.games)}</dd>
            <dt>Price</dt>
            <dd>Free to play</dd>
            <dt>Platform</dt>
            <dd>Windows PC</dd>
            <dt>Made by</dt>
            <dd>{mod.creator.handle}</dd>
            <dt>Players</dt>
            <dd>{mod.multiplayer ? "Multiplayer" : "Single player"}</dd>
          </dl>
        </div>
      </div>
      <div class="mod-body">
        <section aria-labelledby="mod-about-title">
          <h2 id="mod-about-title">About</h2>
          <p>{detail.overview}</p>
          <ul>
            {detail.features.map((feature) => (
              <li key={feature}>{feature}</li>
            ))}
          </ul>
        </section>
        <aside>
          <h2>You need</h2>
          <ul>
            {mod.needs.map((need) => (
              <li key={need}>{need}</li>
            ))}
          </ul>
          {detail.headsUp.length > 0 && (
            <>
              <h2>Heads-up</h2>
              <ul>
                {detail.headsUp.map((warning) => (
                  <li key={warning}>{warning}</li>
                ))}
              </ul>
            </>
          )}
          <p class="subtle">
            A fan project by {mod.creator.handle}, hosted on their page
            {release ? ` (${release.tag}, ${detail.license})` : ` (${detail.license})`}. Not affiliated with the games’
            publishers.{" "}
            <button type="button" class="text-link" onClick={() => onWebsite({ mod: { slug: mod.slug } })}>
              Creator links on {websiteHost}
            </button>
            {" · "}
            <button type="button" class="text-link" onClick={() => onWebsite("mods_notice")}>
              Mods notice
            </button>
          </p>
        </aside>
      </div>
      <section class="store-section" aria-labelledby="more-mods-title">
        <div class="module-head">
          <h2 id="more-mods-title">More mods</h2>
          <button type="button" class="text-link" onClick={onBack}>
            See all
          </button>
        </div>
        <ModGrid mods={relatedMods(mod)} client={client} onOpen={onOpen} />
      </section>
    </section>
  );
}
