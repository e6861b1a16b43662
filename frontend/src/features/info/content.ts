// The fixed content of the roadmap, press and brand pages.

export interface RoadmapItem {
  title: string;
  shape: string;
  description: string;
  points: string[];
}

export interface RoadmapSection {
  id: string;
  status: "Now" | "Planned" | "Available";
  label: string;
  title: string;
  description: string;
  items: RoadmapItem[];
}

export const engineName = "Vantor Engine";
export const engineSite = "https://engine.vantor.example.com";
export const webStore = "https://games.vantor.example.com";
export const pressEmail = "press@vantor.example.com";

export const roadmapHeader = {
  title: "Vantor Games roadmap",
  lead: "What we’re building now and what comes next. Everything here is for players and the people who make games for them.",
  shape: "world",
};

export const roadmapSections: RoadmapSection[] = [
  {
    id: "platform",
    status: "Now",
    label: "Current focus",
    title: "Playing and publishing",
    description: "The store, your library and the tools for putting a game in front of players.",
    items: [
      {
        title: "iOS, Android, Mac, and Windows",
        shape: "devices",
        description: "One account and one library on every device you play on.",
        points: ["Downloads that resume", "Play where you left off"],
      },
      {
        title: "Game discovery and your library",
        shape: "shelf",
        description: "A store that helps you find games you’ll love, and a library that keeps them in order.",
        points: ["Discovery queue", "Collections and saved games"],
      },
      {
        title: "Publishing for developers and studios",
        shape: "funnel",
        description: "Upload a build, set a price and ship updates without waiting.",
        points: ["Private tests", "Release notes", "Updates in minutes"],
      },
      {
        title: "Creator Program and in-game items",
        shape: "spark",
        description: "Creators earn from the items players buy in their games.",
        points: ["Sparks", "Item stores for every game"],
      },
    ],
  },
  {
    id: "social",
    status: "Planned",
    label: "Planned",
    title: "Profiles and achievements",
    description: "A profile that travels with you from game to game.",
    items: [
      {
        title: "Passports",
        shape: "passport",
        description: "One place for everything you’ve earned across Vantor.",
        points: ["Stamps from every game", "Visible to friends"],
      },
      {
        title: "Stamps, pins, and cards",
        shape: "pins",
        description: "Collectibles that games can hand out for moments worth remembering.",
        points: ["Designed by game makers", "Kept with your account"],
      },
      {
        title: "Cross-game achievements",
        shape: "constellation",
        description: "Goals that span more than one game.",
        points: ["Seasonal challenges", "Shared with friends"],
      },
    ],
  },
  {
    id: "modding-and-web",
    status: "Planned",
    label: "Planned",
    title: "Modding and game sales",
    description: "More ways to play with the games you own and to sell the games you make.",
    items: [
      {
        title: `Modding games made with ${engineName}`,
        shape: "voxels",
        description: "Mods for engine games, shared and installed from Vantor.",
        points: ["Mod pages", "One-click install"],
      },
      {
        title: "Paid game sales",
        shape: "tag",
        description: "Sell games on Vantor with prices in your players’ currencies.",
        points: ["Regional pricing", "Refunds handled for you"],
      },
    ],
  },
  {
    id: "browser-play",
    status: "Available",
    label: "Available today",
    title: "Browser play",
    description: "Some games run right in a window, with nothing to install.",
    items: [
      {
        title: "Play browser games on Vantor",
        shape: "browser",
        description: "Open a web game from the store and play it in its own window.",
        points: ["No download", "Your account comes along"],
      },
    ],
  },
  {
    id: "build",
    status: "Available",
    label: "Available today",
    title: `Build with ${engineName}`,
    description: "The engine we use for our own games, free for yours.",
    items: [
      {
        title: engineName,
        shape: "engine",
        description: "A game engine for small teams, with publishing to Vantor built in.",
        points: ["Free to use", "Publish from the editor", "Templates to start from"],
      },
    ],
  },
];

export const pressFacts: { label: string; value: string; link: string | null }[] = [
  { label: "Store", value: "games.vantor.example.com", link: webStore },
  { label: "Engine", value: `${engineName} · engine.vantor.example.com`, link: engineSite },
  { label: "Contact", value: pressEmail, link: `mailto:${pressEmail}` },
];

export const boilerplate =
  "Vantor Games is a store and desktop app where players find, buy and play games from independent studios and creators, and where those makers publish, update and sell them.";

export const brandKitSize = "2.7 MB";

export const brandLogos = [
  {
    title: "White wordmark",
    text: "For dark backgrounds.",
    tone: "dark",
    preview: "/brand/vantor-games-logo-white.svg",
    files: [
      { label: "SVG", path: "/brand/vantor-games-logo-white.svg" },
      { label: "PNG", path: "/brand/vantor-games-logo-white.png" },
    ],
  },
  {
    title: "Black wordmark",
    text: "For light backgrounds.",
    tone: "light",
    preview: "/brand/vantor-games-logo-black.svg",
    files: [
      { label: "SVG", path: "/brand/vantor-games-logo-black.svg" },
      { label: "PNG", path: "/brand/vantor-games-logo-black.png" },
    ],
  },
  {
    title: "Sun",
    text: "The mark on its own, for small spaces and app icons.",
    tone: "page",
    preview: "/brand/vantor-games-mark.svg",
    files: [
      { label: "SVG", path: "/brand/vantor-games-mark.svg" },
      { label: "PNG (2048 pixels)", path: "/brand/vantor-games-mark-2048.png" },
    ],
  },
] as const;

export const brandColors = [
  { name: "Ink", hex: "#1d1d1f", use: "Type and buttons." },
  { name: "White", hex: "#ffffff", use: "Pages and type on dark." },
  { name: "Vantor blue", hex: "#1a5fd0", use: "Play, buy and links only." },
];

export const typefaces = [
  { name: "Geist", text: "Headlines in Bold, text in Regular.", variant: "" },
  { name: "Geist Mono", text: "Code and numbers.", variant: "mono" },
];

export const brandImages = [
  { title: "X header", kind: "x-header", folder: "banners", width: 1500, height: 500 },
  { title: "YouTube banner", kind: "youtube-banner", folder: "banners", width: 2560, height: 1440 },
  { title: "LinkedIn profile banner", kind: "linkedin-profile-banner", folder: "banners", width: 1584, height: 396 },
  { title: "LinkedIn page banner", kind: "linkedin-page-banner", folder: "banners", width: 1128, height: 191 },
  { title: "GitHub social preview", kind: "github-social-preview", folder: "banners", width: 1280, height: 640 },
  { title: "Discord banner", kind: "discord-banner", folder: "banners", width: 960, height: 540 },
  { title: "Share image", kind: "share-image", folder: "share-images", width: 1200, height: 630 },
  { title: "Share image, live", kind: "share-image-live", folder: "share-images", width: 1200, height: 630 },
].map((image) => ({ ...image, file: `vantor-games-${image.kind}.jpg` }));

export const logoRules = [
  ["Keep the sun as it is.", "Use the sun and the wordmark exactly as drawn. Don’t redraw, rotate or add effects."],
  ["Don’t recolor or stretch.", "Use the black or the white wordmark, and scale it evenly."],
  ["Leave clear space.", "Keep empty space around the logo, at least as wide as the sun."],
] as const;

/** The website destination of a press link, or null when it has none. */
export function pressLinkDestination(link: string | null): string | null {
  if (link === null) return null;
  if (link === `mailto:${pressEmail}`) return "press_email";
  const home = /^https:\/\/(?:www\.)?([^/]+)\/?$/.exec(link);
  if (!home) return null;
  if (home[1] === "engine.vantor.example.com") return "vantor_engine";
  if (home[1] === "games.vantor.example.com") return "games";
  return null;
}
