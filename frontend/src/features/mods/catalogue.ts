// The built-in catalogue of crossover mods: mods that put one game the player
// owns inside another. Quillrock, our own, comes first and is installed by
// the app; the others are community mods set up through an agent prompt.

import type { Game } from "../store/catalog";

export interface CrossoverMod {
  slug: string;
  title: string;
  games: string[];
  tags: string[];
  tagline: string;
  creator: { handle: string; url: string };
  sourceUrl: string;
  image: string;
  needs: [string, string, string];
  multiplayer?: string;
}

export interface ModDetails {
  overview: string;
  features: string[];
  headsUp: string[];
  latestRelease: { tag: string; date: string; url: string } | null;
  license: string;
  showcase: { label: string; url: string; kind: "youtube" | "x" }[];
  video: { kind: "youtube" | "x"; id: string; label: string; byCreator: boolean } | null;
}

export const modIdPrefix = "mod:";
export const modToolkitAddress = "https://universal-modder.example.org";
const generationService = "Forgewell";

function mod(
  slug: string,
  title: string,
  games: string[],
  tags: string[],
  tagline: string,
  handle: string,
  needs: [string, string, string],
  multiplayer?: string,
): CrossoverMod {
  const record: CrossoverMod = {
    slug,
    title,
    games,
    tags,
    tagline,
    creator: { handle, url: `https://creators.example.net/${handle}` },
    sourceUrl: `https://code.example.org/${handle}/${slug}`,
    image: `/mods/${slug}.${slug === "quillrock" ? "png" : "jpg"}`,
    needs,
  };
  if (multiplayer) record.multiplayer = multiplayer;
  return record;
}

const windowsNeed = "Windows 10 or 11, 64-bit";

export const crossoverMods: CrossoverMod[] = [
  mod(
    "quillrock",
    "Quillrock",
    ["Minecraft: Java Edition", "Team Fortress 2"],
    ["Shooter", "Sandbox", "Multiplayer"],
    "Build a fort block by block, then defend it with the nine classes of Team Fortress 2 in a world you dug yourself.",
    "vantor",
    [
      "Minecraft: Java Edition 1.20.1",
      "Team Fortress 2 and Source SDK Base 2013 Multiplayer (free on Steam)",
      windowsNeed,
    ],
    "Friends join your world from the Multiplayer menu while your game is open to the local network or a server.",
  ),
  mod(
    "copperleaf",
    "Copperleaf",
    ["Hollow Orchard", "Gearwright"],
    ["Sandbox", "Cute", "Physics"],
    "Grow clockwork trees in the orchard and wind them up to harvest, sort and bottle the fruit with Gearwright’s machines.",
    "mirelle",
    ["Hollow Orchard 2.4 or newer", "Gearwright 1.9 (Steam)", windowsNeed],
  ),
  mod(
    "duskmarrow",
    "Duskmarrow",
    ["Ashen Vow", "Nightglass"],
    ["Souls-like", "Action", "Role-playing"],
    "Nightglass’s moonlit city becomes a new region of Ashen Vow, with five bosses, a lantern economy and no maps at all.",
    "thornfield",
    ["Ashen Vow 1.12 (offline)", "Nightglass Complete Edition", windowsNeed],
  ),
  mod(
    "ember-relay",
    "Ember Relay",
    ["Cinder Circuit", "Torchbearer Trials"],
    ["Sports", "Action", "Multiplayer"],
    "Carry the flame across Torchbearer’s obstacle courses in Cinder Circuit’s karts, passing it to a teammate before it burns out.",
    "kaito_r",
    ["Cinder Circuit (Steam)", "Torchbearer Trials 3.0", "A controller for each local player"],
    "Up to four players on one PC with split screen; online play goes through Cinder Circuit’s own lobbies.",
  ),
  mod(
    "frostpine",
    "Frostpine",
    ["Pinewake", "Glacier Run"],
    ["Adventure", "Open world", "Physics"],
    "Ski down Pinewake’s whole valley with Glacier Run’s snow physics, from the fire tower to the frozen lake at the bottom.",
    "annika.s",
    ["Pinewake 1.6", "Glacier Run (any edition)", windowsNeed],
  ),
  mod(
    "glassmoor",
    "Glassmoor",
    ["Mirrorfen", "Lumen Drift", "Pale Harbor"],
    ["Adventure", "Platformer", "Cute"],
    "Three small worlds stitched into one marsh of mirrors, where every reflection is a level from another game.",
    "oddquill",
    ["Mirrorfen, Lumen Drift and Pale Harbor (all three)", "The latest release of each game", windowsNeed],
  ),
  mod(
    "ironbloom",
    "Ironbloom",
    ["Rustfield", "Petalfall"],
    ["Post-apocalyptic", "Sandbox", "Role-playing"],
    "Replant Rustfield’s wasteland with Petalfall’s gardens and trade seeds with the scavenger towns to slowly turn the map green.",
    "greywren",
    ["Rustfield Definitive Edition", "Petalfall 2.0 or newer", windowsNeed],
  ),
  mod(
    "lanternvale",
    "Lanternvale",
    ["Vale Stories", "Lamplighter"],
    ["Adventure", "Cute", "Role-playing"],
    "Light every lamp in Vale Stories’ village with Lamplighter’s puzzles, and watch the villagers’ evening routines change as you go.",
    "pipandco",
    ["Vale Stories (Steam or standalone)", "Lamplighter 1.3", windowsNeed],
  ),
  mod(
    "mossgate",
    "Mossgate",
    ["Deepgrove", "Stonebound"],
    ["Action", "Open world", "Adventure"],
    "Stonebound’s golems wake up under Deepgrove’s forest floor, and you have one night to find the gate they guard.",
    "harrow_b",
    ["Deepgrove 4.2", "Stonebound with its Caverns update", windowsNeed],
  ),
  mod(
    "skyreach",
    "Skyreach",
    ["Kite Drifters", "Boardwalk Legends"],
    ["Skateboarding", "Sports", "Action"],
    "Grind Boardwalk Legends’ rails between Kite Drifters’ floating islands and glide the gaps with a kite when you run out of board.",
    "lucamoretti",
    ["Kite Drifters 1.0.8", "Boardwalk Legends Remastered", "A controller is recommended"],
  ),
  mod(
    "stormhaven",
    "Stormhaven",
    ["Harbor Siege", "Tempest Tactics"],
    ["Shooter", "Action", "Multiplayer"],
    "Hold Harbor Siege’s lighthouse through Tempest Tactics’ storms, with weather that moves cover and floods the lower decks.",
    "brightsail",
    ["Harbor Siege (with anti-cheat off)", "Tempest Tactics 2.1", windowsNeed],
    "Host a private match from Harbor Siege’s server browser; everyone needs the mod and both games.",
  ),
  mod(
    "tidewright",
    "Tidewright",
    ["Salt and Sail", "Reefcraft"],
    ["Sandbox", "Adventure", "Open world"],
    "Build Reefcraft’s coral towns on the islands of Salt and Sail, then sail between them to trade what each reef grows best.",
    "marisol.dev",
    ["Salt and Sail 1.4", "Reefcraft (any edition)", windowsNeed],
  ),
];

const standardHeadsUp = (offline: boolean): string[] => [
  "Install the mod into a copy of the game folder, not the one your launcher updates.",
  "Use the game versions listed above: a game update can break the mod until its creator catches up.",
  offline
    ? "Play offline: the mod is not allowed in online modes."
    : "Online play works only with other players who run the mod.",
  "Back up your saves before the first start.",
];

function details(
  overview: string,
  features: string[],
  release: ModDetails["latestRelease"],
  license: string,
  video: ModDetails["video"],
  offline = true,
): ModDetails {
  return {
    overview,
    features,
    headsUp: standardHeadsUp(offline),
    latestRelease: release,
    license,
    showcase: video
      ? [{ label: video.label, url: `https://video.example.com/watch/${video.id}`, kind: video.kind }]
      : [],
    video,
  };
}

const release = (slug: string, tag: string, date: string) => ({
  tag,
  date,
  url: `https://code.example.org/releases/${slug}/${tag}`,
});

export const modDetailsBySlug: Record<string, ModDetails> = {
  quillrock: details(
    "Quillrock brings Team Fortress 2’s classes, weapons and capture points into Minecraft: Java Edition. Dig your base, fortify it with blocks and defend it with a Heavy, or build a sniper nest out of glass. Vantor installs it as a separate Minecraft profile, so your own worlds stay untouched.",
    [
      "All nine classes with their primary weapons.",
      "Capture points and payload carts you place yourself.",
      "Blocks absorb explosions, so every fort can be built to last.",
      "A separate profile: your usual worlds and mods are not changed.",
    ],
    null,
    "Curated package with source and third-party notices",
    { kind: "youtube", id: "quillrock-tour", label: "Quillrock in two minutes", byCreator: true },
    false,
  ),
  copperleaf: details(
    "Copperleaf replaces Hollow Orchard’s trees with Gearwright’s clockwork. Every tree has to be wound to fruit, and the machines that sort and bottle the harvest come straight from Gearwright’s workshop.",
    ["Twelve clockwork tree types.", "Conveyor and press machines.", "A new winding season each week."],
    release("copperleaf", "v1.3.0", "2026-09-14"),
    "MIT",
    { kind: "youtube", id: "copperleaf-orchard", label: "A season in Copperleaf", byCreator: true },
  ),
  duskmarrow: details(
    "Duskmarrow adds Nightglass’s city as a region of Ashen Vow, with its own bosses, a lantern economy instead of currency, and no map: you navigate by the moon.",
    [
      "Five new bosses.",
      "Lantern oil as the only currency.",
      "A moon compass in place of the map.",
      "New armour sets.",
    ],
    release("duskmarrow", "v0.9.2", "2026-08-02"),
    "Apache-2.0",
    { kind: "x", id: "duskmarrow-boss", label: "The Bellkeeper fight", byCreator: true },
  ),
  "ember-relay": details(
    "Ember Relay turns Torchbearer Trials’ courses into tracks for Cinder Circuit’s karts. The flame on your kart burns down as you drive; pass it to a teammate in time to keep the relay alive.",
    ["Eight relay tracks.", "Team relay and solo time trial.", "Split screen for four players."],
    release("ember-relay", "v2.0.1", "2026-10-21"),
    "MIT",
    { kind: "youtube", id: "ember-relay-race", label: "Four-player relay", byCreator: false },
    false,
  ),
  frostpine: details(
    "Frostpine moves Glacier Run’s skiing into Pinewake’s open valley. The whole valley is skiable, from the fire tower on the ridge to the frozen lake.",
    ["Free skiing over the whole map.", "Snowfall that changes the slopes.", "Six marked runs with timers."],
    release("frostpine", "v1.1.0", "2026-02-11"),
    "none stated",
    null,
  ),
  glassmoor: details(
    "Glassmoor stitches three games into one marsh of mirrors. Each reflection is a level from one of the three games, rebuilt to fit the others’ movement.",
    ["Levels from three games in one world.", "Mirror doors between styles.", "A new ending."],
    release("glassmoor", "v0.4.0", "2026-07-30"),
    "MIT",
    { kind: "youtube", id: "glassmoor-trailer", label: "Glassmoor trailer", byCreator: true },
  ),
  ironbloom: details(
    "Ironbloom lets you replant Rustfield’s wasteland with Petalfall’s gardens. The scavenger towns trade in seeds, and the map slowly turns green as you plant.",
    ["Gardening in the wasteland.", "Seed trading with the towns.", "A greening map."],
    release("ironbloom", "v1.0.0", "2026-05-19"),
    "Apache-2.0",
    null,
  ),
  lanternvale: details(
    "Lanternvale brings Lamplighter’s lamp puzzles to Vale Stories’ village. Each lamp you light changes the villagers’ evening routines.",
    ["Thirty lamp puzzles.", "Evening routines for every villager.", "A lantern festival at the end."],
    release("lanternvale", "v1.2.3", "2026-11-02"),
    "MIT",
    { kind: "x", id: "lanternvale-festival", label: "The lantern festival", byCreator: true },
  ),
  mossgate: details(
    "Mossgate wakes Stonebound’s golems under Deepgrove’s forest. You have one in-game night to find the gate they guard before they reach the village.",
    ["A night-long quest.", "Golems that dig towards you.", "A new underground biome."],
    release("mossgate", "v0.7.1", "2026-06-08"),
    "none stated",
    null,
  ),
  skyreach: details(
    "Skyreach puts Boardwalk Legends’ rails between Kite Drifters’ floating islands. Grind, jump and glide the gaps with a kite when the board is not enough.",
    ["Rails between the islands.", "Kite gliding.", "Score attack and free ride."],
    null,
    "MIT",
    { kind: "youtube", id: "skyreach-line", label: "A full line across the islands", byCreator: true },
  ),
  stormhaven: details(
    "Stormhaven sets Harbor Siege’s lighthouse battle in Tempest Tactics’ storms. The weather moves cover and floods the lower decks as the match goes on.",
    ["Dynamic storms.", "Flooding decks.", "Private matches for up to 12 players."],
    release("stormhaven", "v3.0.0", "2026-09-01"),
    "Apache-2.0",
    { kind: "youtube", id: "stormhaven-match", label: "A stormy match", byCreator: false },
    false,
  ),
  tidewright: details(
    "Tidewright lets you build Reefcraft’s coral towns on Salt and Sail’s islands and sail between them to trade what each reef grows best.",
    ["Coral towns on every island.", "Trade routes between reefs.", "A new ship class."],
    release("tidewright", "v1.5.2", "2026-10-05"),
    "MIT",
    null,
  ),
};

export interface TrustPoint {
  title: string;
  body: string;
}

export const modTrustPoints: TrustPoint[] = [
  {
    title: "Creator sources included.",
    body: "Every listing links to its source. Vantor offers a curated Quillrock package with source and notices; other downloads come from their creators. No game files are included.",
  },
  {
    title: "A real release you can see.",
    body: "Each mod has a published download, public code or release notes, and screenshots or video from its creator.",
  },
  {
    title: "Nothing hidden.",
    body: "We read each release before listing it. Its page tells you up front if it replaces game files or includes other projects, and we list nothing with an unresolved antivirus report.",
  },
  {
    title: "Clear about what it needs.",
    body: "The card lists the games you must own, and whether the mod has to run offline or with anti-cheat off.",
  },
];

export function modSlugFromId(id: string | null | undefined): string | null {
  return typeof id === "string" && id.startsWith(modIdPrefix) ? id.slice(modIdPrefix.length) : null;
}

export function findMod(slug: string | null | undefined): CrossoverMod | null {
  return crossoverMods.find((entry) => entry.slug === slug) ?? null;
}

export function modDetails(entry: CrossoverMod): ModDetails | null {
  return modDetailsBySlug[entry.slug] ?? null;
}

export function modAsCatalogItem(entry: CrossoverMod): Game {
  const detail = modDetails(entry);
  const tags = [...entry.tags];
  if (entry.multiplayer && !tags.includes("Multiplayer")) tags.push("Multiplayer");
  return {
    id: `${modIdPrefix}${entry.slug}`,
    slug: null,
    title: entry.title,
    subtitle: entry.games.join(" × "),
    description: detail?.overview ?? entry.tagline,
    tags,
    platforms: ["windows"],
    accessModel: "free",
    price: null,
    artwork: entry.image,
    publishedAt: detail?.latestRelease?.date ?? null,
  };
}

export function allModItems(): Game[] {
  return crossoverMods.map(modAsCatalogItem);
}

export function relatedMods(entry: CrossoverMod): CrossoverMod[] {
  const others = crossoverMods.filter((candidate) => candidate.slug !== entry.slug);
  const shares = (candidate: CrossoverMod) => candidate.games.some((name) => entry.games.includes(name));
  return [...others.filter(shares), ...others.filter((candidate) => !shares(candidate))].slice(0, 4);
}

export function modInstallPrompt(entry: CrossoverMod): string {
  return [
    `Help me install and play "${entry.title}" (${entry.games.join(" x ")}), a fan-made mod by ${entry.creator.handle}: ${entry.sourceUrl}`,
    "Do the technical work yourself and tell me plainly what you could not do or test. Downloads are your job, not mine: get the mod and everything it needs (loaders, launchers, runtimes) from their official sources, and tell me what you installed and where. Only hand something to me when it truly needs me (a login, a purchase, a Windows permission prompt), with the direct link and exactly what to click.",
    [
      "1. Read the project's README and latest release first. Tell me in two or three lines what it is, what it needs, and anything its known issues say I should avoid.",
      "2. Find my copies of the games yourself (Steam, Epic, Xbox and other library folders). If one is missing, or is the wrong version for this mod, stop and tell me what to get. Never download games, game files or ROMs from anywhere; the mod runs on copies I own.",
      '3. Safety check before anything runs: download only from the creator\'s release linked above and the official sites of the loaders it names. Scan every downloaded file with Microsoft Defender ("%ProgramFiles%\\Windows Defender\\MpCmdRun.exe" -Scan -ScanType 3 -File "<the download folder>"), and read the project\'s open issues for security reports. If anything is flagged, stop and tell me what and where. Don\'t run anything as administrator unless the README requires it, and ask me first.',
      "4. Before changing anything, back up every game file and save you will touch, and keep a list of what you change so I can undo it.",
      "5. Install the mod exactly as its README says, using the loaders it names. If the README offers a mod manager route and a manual route, pick the one that needs less from me.",
      "6. Start the game the way the README says and check that it loads (the README usually says how to tell). If it fails, read the logs, fix what you can, and tell me what is left.",
      "7. If it has multiplayer, tell me in one or two lines how my friends join.",
      "8. Finish with: what you installed, what the safety check found, how I start it next time, and how I remove it and restore my files.",
    ].join("\n"),
    `Play offline when the mod says so, and never use it in online modes with anti-cheat. If you get stuck on how the game or mod works, universal-modder (${modToolkitAddress}) has skills for working out a game's engine and loaders.`,
    "Start now: begin with step 1.",
  ].join("\n\n");
}

export const makeYourOwnModPrompt = [
  "Help me make my own game mod: a mod that puts one game I own inside another.",
  `Use universal-modder (${modToolkitAddress}) as your toolkit. If it isn't set up, set it up yourself: clone it and follow skills/mod-any-game/SKILL.md and skills/mashup-mods/SKILL.md. Ask me before using anything that costs money (its art and sound generation needs a ${generationService} key).`,
  "Do the technical work yourself and tell me plainly what you could not do or test. Never copy game files or ROMs into the mod, and never download games: the mod runs on copies I own. Scan anything you download with Microsoft Defender before running it, and back up anything you change.",
  "Start here: ask me which two games, one short question at a time with two to four concrete ideas to pick from, until you know what should be different for the player and what a first version must have. Play it back as a short plan, and start when I say yes. When it works, help me publish it on GitHub with a README, install steps, credits and a short video.",
].join("\n\n");
