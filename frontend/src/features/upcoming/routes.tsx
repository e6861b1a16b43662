// The store's pages that this folder and game-page/ draw: a game's store
// page, Upcoming with its jams, and the discovery queue. None is part of the
// store's first view: each is loaded when first opened.

import { lazyView } from "../../ui/lazy";
import type { ShellApi } from "../shell/api";
import { defaultRoute } from "../shell/route";

const pageView = { page: true };
const GameStoreRoute = lazyView(
  () => import("../game-page/GameStorePage").then((page) => page.GameStoreRoute),
  pageView,
);
const DiscoveryQueuePage = lazyView(
  () => import("./DiscoveryQueuePage").then((page) => page.DiscoveryQueuePage),
  pageView,
);
const JamPage = lazyView(() => import("./jam-views").then((page) => page.JamPage), pageView);
const UpcomingPage = lazyView(() => import("./UpcomingPage").then((page) => page.UpcomingPage), pageView);

export function storeRoute(shell: ShellApi) {
  const { route, client, snapshot } = shell;
  const website = shell.website;
  if (
    (route.page === "home" || route.page === "discover" || route.page === "upcoming" || route.page === "queue") &&
    route.game
  ) {
    return <GameStoreRoute shell={shell} />;
  }
  switch (route.page) {
    case "upcoming":
      return (
        <UpcomingPage
          client={client}
          connection={snapshot.connection}
          tab={route.filter === "development" ? "development" : "jams"}
          onTab={(tab) => shell.push({ ...route, filter: tab === "development" ? "development" : "" })}
          onGame={(game) => shell.push({ ...defaultRoute, page: "upcoming", game: game.id, via: "discover" })}
          onJam={(slug) => shell.navigate("jam", { filter: slug })}
          onBrowse={() => shell.navigate("discover")}
        />
      );
    case "jam":
      return <JamPage slug={route.filter} onAll={() => shell.navigate("upcoming")} onWebsite={website} />;
    case "queue":
      return (
        <DiscoveryQueuePage
          client={client}
          connection={snapshot.connection}
          snapshot={snapshot}
          onSignIn={shell.openSignIn}
          onGame={(game) => shell.push({ ...defaultRoute, page: "queue", game: game.id, via: "discover" })}
          onLibrary={() => shell.navigate("library")}
          onBrowse={() => shell.navigate("discover")}
        />
      );
  }
  return null;
}
