// The main window's application shell: the route stack, the header, the
// notices, the page switch, the application-wide dialogs, the theme, the
// timers and the shortcuts. Every page renders from the client's snapshot.

import type { JSX } from "preact";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { Bell, Download } from "lucide-preact";
import type { DesktopClient } from "../../client/desktop-client";
import { currentSocial, isConnecting, libraryGame, restoredPlayer, type Snapshot } from "../../client/snapshot";
import { genericFailure } from "../../errors/native-error";
import { failureText, spaceProblemText } from "../../errors/sentences";
import { downloadPercent } from "../../format/library-format";
import type { AppUpdate, Link, PartyPresentation } from "../../native/types";
import { PageRegion } from "../../reports/recovery";
import { lazyView } from "../../ui/lazy";
import { Button, ConfirmDialog, PageTitle } from "../../ui/primitives";
import { ReconnectContext, type Reconnect } from "../../ui/disconnected";
import { AccountMenu } from "../account/AccountMenu";
import { AppNotices } from "../onboarding/AppNotices";
import { useRestoreNotices } from "./restore-notices";
import { waitsForRestore } from "../../ui/restore-wait";
import { NotificationsOffer } from "../onboarding/NotificationsOffer";
import { OnboardingGate } from "../onboarding/OnboardingGate";
import { SignInRequestContext, type SignInRequest as ViewSignInRequest } from "../account/sign-in";
import { PlayAfterInstall, PlayContext, PlayWaitContext, playStep, type InviteRequest, type PlayActions } from "./play";
import { InviteDialog, PartyInviteToast } from "../social/invitations/invitations";
import { joinNames } from "../social/social";
// ---- store pages ----
import { useStoreClient } from "../store/store-client";
import { StoreEventsContext } from "../store/store-events";
import { HeaderSearch } from "../search/HeaderSearch";
import { actionIntent, pageLink, type AssistantAction, type IdeaDraft } from "../assistant/core";
import { useAssistantStore, useStoreSnapshot } from "../assistant/services";
import { HomeDiscover } from "../store/HomeDiscover";
import { resultCountBucket } from "../search/palette-model";
// ---- end store pages ----
import { storeRoute } from "../upcoming/routes";
import { CaptionButtons, useWindowFrameState } from "../update/caption";
import { AppUpdateGate, UpdateReadyBanner } from "../update/screens";
import type { LibraryState, ShellApi } from "./api";
import { useActionRunner } from "./action-runner";
import { runnerPress } from "./restore-press";
import { useWebsitePresses } from "./website-presses";
import { WebsitePressContext } from "../../ui/website";
import { useConfirmations } from "./confirmations";
import {
  GameUpdateChecks,
  countText,
  linkEffect,
  orderOutcome,
  shortcutOf,
  socialPageOf,
  watchesOrder,
  type SparksCheckoutState,
  type SparksOrder,
  type UpdateCheckState,
} from "./flows";
import { SparksGlyph, Wordmark } from "./glyphs";
import { useSparksShop } from "../sparks/shop";
import { ItemPurchaseProvider } from "../shop/ItemPurchaseProvider";
import type { StoreItem } from "../shop/items";
import { ConsentPrompt, type ConsentRequest } from "../checkout/ConsentPrompt";
import { SparksCheckout } from "../checkout/SparksCheckout";
import { GameCheckoutPrompt, spendingState } from "../checkout/GameCheckoutPrompt";
import { SiteNavigation } from "./navigation";
import { themeBackground } from "./theme-background";
import { keepFocusInView } from "./focus-in-view";
import {
  accountKey,
  currentRoute,
  defaultRoute,
  keepPlace,
  keepStack,
  moveRoute,
  pushRoute,
  readPresentation,
  resolveTheme,
  savePresentation,
  screenEvents,
  signedInPlayer,
  takeKeptStack,
  track,
  type Presentation,
  type Route,
  type ThemeSetting,
} from "./route";
import { usDigits } from "../../format/numbers";
import { closedWindowsSentence, onWindowReload } from "../../ui/window-reload";
import { isPageKey, type PageKey } from "./pages";
import { useResetEffect } from "../../ui/reset-effect";

/** The consent prompt that the social snapshot carries, when it carries one. */
function consentOf(social: { consent: unknown } | null): ConsentRequest | null {
  const consent = social?.consent as Partial<ConsentRequest> | null | undefined;
  if (!consent || typeof consent.requestId !== "string" || typeof consent.gameName !== "string") return null;
  return {
    ...consent,
    permissions: consent.permissions ?? [],
    microphone: consent.microphone === true,
  } as ConsentRequest;
}

const invitedNoticeTime = 4000;
/** The not-enough-space dialog's "Try again", as a control of its game's key. */
const spaceRetryControl = "space:resume";
const connectFailure = "Could not connect to Vantor Games. Try reconnecting below.";

// The pages the shell draws inline, none of them the store's first view: each
// is loaded when first opened.
// The assistant's panel comes with its first showing.
const AssistantPanel = lazyView(() => import("../assistant/AssistantPanel").then((panel) => panel.AssistantPanel));
const pageView = { page: true };
const LibraryPage = lazyView(() => import("../library/pages").then((pages) => pages.LibraryPage), pageView);
const LibraryGamePage = lazyView(() => import("../library/pages").then((pages) => pages.LibraryGamePage), pageView);
const LibraryGameAway = lazyView(() => import("../library/pages").then((pages) => pages.LibraryGameAway), pageView);
const DownloadsPage = lazyView(() => import("../library/pages").then((pages) => pages.DownloadsPage), pageView);
const AccountPage = lazyView(() => import("../account/AccountPage").then((page) => page.AccountPage), pageView);
const SparksPage = lazyView(() => import("../sparks/SparksPage").then((page) => page.SparksPage), pageView);
const PurchaseHistoryPage = lazyView(
  () => import("../purchases/PurchaseHistoryPage").then((page) => page.PurchaseHistoryPage),
  pageView,
);
const ShopPage = lazyView(() => import("../shop/ShopPages").then((page) => page.ShopPage), pageView);
const GameShopPage = lazyView(() => import("../shop/ShopPages").then((page) => page.GameShopPage), pageView);
const InfoRoute = lazyView(() => import("../info/InfoRoute").then((page) => page.InfoRoute), pageView);
const ModsRoute = lazyView(() => import("../mods/ModsRoute").then((page) => page.ModsRoute), pageView);
const IdeasRoute = lazyView(() => import("../ideas/IdeasRoute").then((page) => page.IdeasRoute), pageView);
const PassportPage = lazyView(() => import("../passport/PassportPage").then((page) => page.PassportPage), pageView);
const SettingsPage = lazyView(() => import("../settings/SettingsPage").then((page) => page.SettingsPage), pageView);
// The sign-in dialog comes with its first opening.
const SignInDialog = lazyView(() => import("../account/SignInDialog").then((dialog) => dialog.SignInDialog), {
  dialog: true,
});
const SocialRoute = lazyView(() => import("../social/SocialRoute").then((page) => page.SocialRoute), pageView);

/** Titles of the pages that later work fills in. */
const pageTitles: Record<string, string> = {
  home: "Home",
  discover: "Games",
  friends: "Friends",
  party: "Party",
  messages: "Messages",
  inbox: "Inbox",
  sparks: "Sparks",
  queue: "Your queue",
  shop: "Shop",
  ideas: "Ideas",
  upcoming: "Upcoming",
  roadmap: "Roadmap",
  press: "Press",
  brand: "Brand kit",
  mods: "Mods",
  passport: "Passport",
  purchases: "Purchases",
};

interface SignInRequest {
  title?: string;
  continuation?: (snapshot: Snapshot) => unknown;
}

function useSystemDark(): boolean {
  const query = useMemo(() => window.matchMedia?.("(prefers-color-scheme: dark)") ?? null, []);
  const [dark, setDark] = useState(query?.matches ?? false);
  useEffect(() => {
    if (!query) return;
    const changed = () => setDark(query.matches);
    query.addEventListener("change", changed);
    return () => query.removeEventListener("change", changed);
  }, [query]);
  return dark;
}

/** Registers an asynchronous listener; releases it on unmount, also when it registers late. */
function useNativeListener(register: () => Promise<() => void>): void {
  useEffect(() => {
    let live = true;
    let stop: (() => void) | null = null;
    register()
      .then((release) => {
        if (live) stop = release;
        else release();
      })
      .catch(() => {});
    return () => {
      live = false;
      stop?.();
    };
  }, []);
}

// The document's first route: a fresh page has not scrolled.
let firstRoute = true;

export function AppShell({ client }: { client: DesktopClient }) {
  const [snapshot, setSnapshot] = useState<Snapshot>(client.snapshot);
  useEffect(keepFocusInView, []);
  const [nav, setNav] = useState(takeKeptStack);
  const [presentation, setPresentation] = useState<Presentation>(() => readPresentation());
  const [error, setError] = useState<string | null>(null);
  const [closedNotice, setClosedNotice] = useState<string | null>(null);
  const [signIn, setSignIn] = useState<SignInRequest | null>(null);
  const [update, setUpdate] = useState<AppUpdate | null>(null);
  const [laterVersion, setLaterVersion] = useState<string | null>(null);
  const [updateCheck, setUpdateCheck] = useState<UpdateCheckState>("idle");
  const [pendingOrder, setPendingOrder] = useState<{ owner: string; orderId: string } | null>(null);
  const [receipt, setReceipt] = useState<{ owner: string; amount: number } | null>(null);
  const [library, setLibraryState] = useState<LibraryState>({ search: "", filter: "all", sort: "recent" });
  const [privateTest, setPrivateTest] = useState<number | null>(null);
  const [settingsSection, setSettingsSection] = useState<string | null>(null);
  const [socialLink, setSocialLink] = useState<Link | null>(null);
  const [socialPresentation, setSocialPresentation] = useState<PartyPresentation | null>(null);
  const [inviteRequest, setInviteRequest] = useState<InviteRequest | null>(null);
  const [invitedNames, setInvitedNames] = useState<string[] | null>(null);
  const [version, setVersion] = useState("");
  const [scrolled, setScrolled] = useState(false);
  const [sparksReturn, setSparksReturn] = useState<{ route: Route; name: string; item: StoreItem | null } | null>(null);
  const [reopenItem, setReopenItem] = useState<StoreItem | null>(null);
  const [ideaDraft, setIdeaDraft] = useState<{ draft: IdeaDraft; serial: number } | null>(null);
  const systemDark = useSystemDark();
  const restoreNotices = useRestoreNotices(client);
  const frameState = useWindowFrameState(client.windowFrame);
  const live = useRef(true);
  useEffect(() => () => void (live.current = false), []);

  const route = currentRoute(nav);
  const key = accountKey(snapshot);
  const player = signedInPlayer(snapshot);
  const social = currentSocial(snapshot);
  // An open invite dialog stays through a loss of the connection, on what it
  // last knew, so that it can say that inviting needs Vantor.
  const lastSocial = useRef(social);
  if (social) lastSocial.current = social;
  const inviteSocial =
    social ??
    (snapshot.connection !== "connected" && lastSocial.current?.playerId === player ? lastSocial.current : null);
  const running = snapshot.games.find((game) => game.state === "starting" || game.state === "running") ?? null;
  const canAct = snapshot.connection === "connected" && snapshot.library?.movingStorage !== true;
  const store = useStoreClient(client, snapshot, player);

  const ended =
    snapshot.connection === "connected" &&
    (snapshot.account.status === "signed_out" || snapshot.account.status === "error");
  const actions = useActionRunner(
    setError,
    route,
    player,
    ended,
    () => waitsForRestore(client),
    restoredPlayer(snapshot),
  );
  const { runAction, runner } = actions;
  const busy = actions.state.running;
  const confirmations = useConfirmations({
    client,
    actions,
    running,
    connected: snapshot.connection === "connected",
    showError: setError,
  });

  const snapshotRef = useRef(snapshot);
  snapshotRef.current = snapshot;

  const openSignIn = useCallback((request: SignInRequest = {}) => setSignIn(request), []);
  // What views reach through useSignInRequest.
  const requestSignIn = useCallback(
    ({ title, then }: ViewSignInRequest) => openSignIn({ title, continuation: then }),
    [openSignIn],
  );

  const push = useCallback((next: Route) => setNav((current) => pushRoute(current, next)), []);
  // A reload that a view asks for (a chunk that only a new document can
  // load) comes back on the same route.
  const navRef = useRef(nav);
  navRef.current = nav;
  useEffect(() => onWindowReload(() => keepStack(navRef.current)), []);
  // A load the page does not ask for finds the place here.
  useEffect(() => keepPlace(nav), [nav]);

  const navigate = useCallback(
    (page: string, options: Partial<Route> = {}) => {
      const now = snapshotRef.current;
      if (page === "account" && signedInPlayer(now) === null && now.account.status !== "sign_out_failed") {
        openSignIn();
        return;
      }
      push({ ...defaultRoute, ...options, page });
      setError(null);
      setSocialLink(null);
    },
    [push, openSignIn],
  );

  // Play and invite for every page; a game installed through play starts once ready.
  const playAfterInstall = useMemo(() => new PlayAfterInstall(), []);
  const openGameRoute = useCallback((id: string) => push({ ...defaultRoute, page: "discover", game: id }), [push]);
  const playActions = useMemo<PlayActions>(
    () => ({
      play(game, { install = true, control } = {}) {
        const entry = snapshotRef.current.games.find((candidate) => candidate.id === game.id);
        const open = () => live.current && openGameRoute(game.id);
        switch (playStep(entry, install, client.capabilities.play)) {
          case "none":
            return;
          case "start":
            // A failure opens the game's page, which says what it can; one taken back does nothing.
            runAction(
              game.id,
              (signal) =>
                store.client.gameAction(game.id, "play", undefined, signal).catch(() => signal.aborted || open()),
              control,
            );
            return;
          case "open":
            open();
            return;
          case "install":
            playAfterInstall.remember(game.id);
            runAction(
              game.id,
              (signal) =>
                store.client
                  .gameAction(
                    game.id,
                    "install",
                    { title: game.title || entry?.title || "Game", artwork: null },
                    signal,
                  )
                  .then(open, () => {
                    playAfterInstall.forget(game.id);
                    if (!signal.aborted) open();
                  }),
              control,
            );
        }
      },
      openGame: openGameRoute,
      openParty: () => navigate("party"),
      invite(request) {
        if (signedInPlayer(snapshotRef.current) === null) {
          openSignIn({ title: "Sign in to invite friends", continuation: () => setInviteRequest(request) });
        } else if (currentSocial(snapshotRef.current)?.availability === "available") {
          setInviteRequest(request);
        } else {
          navigate("party");
        }
      },
    }),
    [client, store.client, playAfterInstall, openGameRoute, navigate, openSignIn, runAction],
  );
  useEffect(() => playAfterInstall.forget(), [key]);
  useEffect(() => {
    const id = playAfterInstall.take(snapshot.games);
    if (id === null) return;
    store.client.gameAction(id, "play").catch(() => live.current && openGameRoute(id));
  }, [snapshot.games]);

  const { website, presses: websitePresses } = useWebsitePresses(actions, client);

  // The assistant: made once; its callbacks read the shell's current state.
  const routeRef = useRef(route);
  routeRef.current = route;
  const performRef = useRef((_action: AssistantAction) => {});
  const assistant = useAssistantStore(client, {
    perform: (action) => performRef.current(action),
    context: () => pageLink({ page: routeRef.current.page, game: routeRef.current.game }),
  });
  const assistantState = useStoreSnapshot(assistant);
  const assistantShown = useRef(false);
  if (assistantState.visible) assistantShown.current = true;
  useEffect(() => assistant.setPlayer(player), [assistant, player]);
  const postIdea = (draft: IdeaDraft) => {
    closeAssistantHost();
    setIdeaDraft((current) => ({ draft, serial: (current?.serial ?? 0) + 1 }));
    navigate("ideas", { filter: "post" });
  };
  const closeAssistantHost = () => {
    const host = assistant.getSnapshot().host;
    if (host instanceof HTMLDialogElement && host.open) host.close();
  };

  const savePresentationSetting = (next: Presentation) => {
    setPresentation(next);
    if (!savePresentation(next)) setError("Your appearance preference could not be saved on this device.");
  };

  // Start-up: the snapshot, the connection, the program's events. A layout
  // effect: the connection is asked before the first frame, not after it.
  useLayoutEffect(() => {
    const stop = client.subscribe(setSnapshot);
    // Whichever connect tells of them: this one, a Reconnect, one after an update's restart.
    const stopClosed = client.onWindowsClosed(
      (closed) => live.current && setClosedNotice(closedWindowsSentence(closed.windows, closed.by)),
    );
    client.reconnect().catch((reason: unknown) => {
      if (!live.current) return;
      // The client's own sentence when the helper could not start: it names the folder and the cause.
      const named = reason instanceof Error && reason.message.startsWith("Vantor Games can't use its data folder ");
      setError(named ? reason.message : connectFailure);
    });
    client
      .about()
      .then((about) => live.current && setVersion(about.version))
      .catch(() => {});
    return () => {
      stop();
      stopClosed();
    };
  }, [client]);
  useNativeListener(() => client.onQuitRequested(confirmations.openQuit));
  useNativeListener(() => client.onAppUpdate((next) => setUpdate(next)));
  useNativeListener(() => client.onLink((link) => followLink.current(link)));

  const followLink = useRef((_link: Link) => {});
  followLink.current = (link: Link) => {
    const effect = linkEffect(link);
    if (effect.kind === "social") {
      push(effect.route);
      setError(null);
      setSocialLink(effect.link);
      return;
    }
    if (effect.privateTest !== undefined) setPrivateTest(effect.privateTest);
    if (effect.settingsSection !== undefined) setSettingsSection(effect.settingsSection);
    if (effect.arrive !== undefined) store.tracker.arriveDirectly(effect.arrive);
    navigate(effect.page, effect.options ?? {});
  };

  // Responses to snapshot changes.

  const seenRemoteSignOut = useRef<number | null>(null);
  useEffect(() => {
    const { account } = snapshot;
    if (account.problem === "remote_sign_out_everywhere" && seenRemoteSignOut.current !== account.revision) {
      seenRemoteSignOut.current = account.revision;
      openSignIn({ title: "Couldn’t sign out every device" });
    }
  }, [snapshot.account]);

  useResetEffect(() => {
    if (!signIn || player === null) return;
    setSignIn(null);
    if (!signIn.continuation) return;
    Promise.resolve()
      .then(() => signIn.continuation!(snapshot))
      .catch((failure: unknown) => {
        if (live.current) setError(failure instanceof Error ? failure.message : genericFailure);
      });
  }, [player, signIn]);

  // A game asked to present a social sheet: keep it for the social pages.
  const presented = useRef<string | null>(null);
  const sheet = social?.presentation ?? null;
  useEffect(() => {
    if (!sheet || sheet.requestId === presented.current) return;
    presented.current = sheet.requestId;
    setSocialPresentation(sheet);
    navigate(socialPageOf(sheet.sheet));
  }, [sheet?.requestId]);

  // Only a connected helper says that nobody is signed in: while it starts,
  // or is away, the page waits for it.
  useEffect(() => {
    const status = snapshot.account.status;
    if (
      route.page === "account" &&
      snapshot.connection === "connected" &&
      player === null &&
      (status === "signed_out" || status === "error")
    ) {
      push(defaultRoute);
    }
  }, [route.page, player, snapshot.account.status, snapshot.connection]);

  useEffect(() => {
    if (invitedNames === null) return;
    const timer = setTimeout(() => live.current && setInvitedNames(null), invitedNoticeTime);
    return () => clearTimeout(timer);
  }, [invitedNames]);

  // Game-update checks while connected and signed in.
  useEffect(() => {
    if (player === null || snapshot.connection !== "connected" || snapshot.account.status !== "signed_in") return;
    const checks = new GameUpdateChecks(
      () => client.manageLibrary({ kind: "check_updates" }),
      (message) => live.current && setError(message),
    );
    checks.start();
    const poke = () => checks.poke(document.visibilityState === "visible");
    window.addEventListener("focus", poke);
    document.addEventListener("visibilitychange", poke);
    return () => {
      checks.stop();
      window.removeEventListener("focus", poke);
      document.removeEventListener("visibilitychange", poke);
    };
  }, [client, snapshot.connection, player, snapshot.account.status]);

  // Theme: the document's, and the window's through the program.
  const resolved = resolveTheme(presentation.theme, systemDark);
  useEffect(() => {
    const root = document.documentElement;
    root.setAttribute("data-theme", resolved);
    root.style.colorScheme = resolved;
    let current = true;
    void themeBackground(root).then((background) => {
      // A later theme sends its own.
      if (!current) return;
      client.setTheme(presentation.theme, background).catch(() => {
        if (live.current) setError("The window appearance could not be updated.");
      });
    });
    return () => {
      current = false;
    };
  }, [client, presentation.theme, resolved]);

  // Screen analytics on every route change.
  useEffect(() => {
    for (const [event, properties] of screenEvents(route)) track(client, event, properties);
  }, [route]);

  // A layout effect: it runs before the pages' own effects, which may scroll on.
  // The body is the page's scroller (the document itself never scrolls).
  // Not on the document's first page: nothing has scrolled yet, and setting
  // the position would lay out the whole first render before it is drawn.
  useLayoutEffect(() => {
    if (firstRoute) {
      firstRoute = false;
      return;
    }
    document.body.scrollTop = 0;
    window.scrollTo?.(0, 0);
  }, [route.page, route.game]);

  // The Sparks order of a payment window, until its Sparks arrive.
  useResetEffect(() => {
    setPendingOrder(null);
    setReceipt(null);
  }, [key]);
  // Leaving the Sparks page forgets where it would have returned to.
  useResetEffect(() => {
    if (route.page !== "sparks") setSparksReturn(null);
  }, [route.page]);

  // While such an order is pending, the shop state reads and polls; its
  // checkout tells when the Sparks arrived or the order ended.
  const watching = pendingOrder !== null && pendingOrder.owner === key;
  const sparksShop = useSparksShop(
    client,
    snapshot.account,
    snapshot.connection === "connected",
    route.page === "sparks" || watching,
  );
  useResetEffect(() => {
    if (!pendingOrder || pendingOrder.owner !== key) return;
    const outcome = orderOutcome(pendingOrder.orderId, sparksShop.data?.checkout as SparksCheckoutState | null);
    if (outcome.kind === "wait") return;
    setPendingOrder(null);
    if (outcome.kind === "receipt") setReceipt({ owner: key, amount: outcome.amount });
  }, [sparksShop.data, pendingOrder, key]);
  const watchOrder = (order: SparksOrder) => {
    if (!watchesOrder(order, key, snapshot.account.revision, player)) return;
    setPendingOrder({ owner: key, orderId: order.orderId });
    sparksShop.perform({ kind: "read" });
  };

  // Shortcuts.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const shortcut = shortcutOf(event, event.target, navigator.userAgent);
      if (!shortcut) return;
      event.preventDefault();
      if (shortcut === "fullscreen") client.toggleFullscreen().catch(() => {});
      else if (shortcut === "quit") confirmations.openQuit();
      else setNav((current) => moveRoute(current, shortcut === "back" ? -1 : 1));
    };
    const onMouse = (event: MouseEvent) => {
      if (event.button === 3) setNav((current) => moveRoute(current, -1));
      if (event.button === 4) setNav((current) => moveRoute(current, 1));
    };
    window.addEventListener("keydown", onKey);
    window.addEventListener("mouseup", onMouse);
    return () => {
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("mouseup", onMouse);
    };
  }, [client]);

  // The header marks a scrolled page.
  const sentinel = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const element = sentinel.current;
    if (!element || typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver(([entry]) => setScrolled(!(entry?.isIntersecting ?? true)));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  const checkAppUpdate = () => {
    setUpdateCheck("checking");
    client
      .checkForAppUpdate()
      .then((found) => {
        if (!live.current) return;
        if (found) setUpdate(found);
        setUpdateCheck("checked");
      })
      .catch(
        (failure: unknown) =>
          live.current && setUpdateCheck(failureText(failure) === "package_manager" ? "package_manager" : "failed"),
      );
  };

  performRef.current = (action: AssistantAction) => {
    const intent = actionIntent(action);
    switch (intent.kind) {
      case "page": {
        closeAssistantHost();
        const { page, ...options } = intent;
        navigate(page, options);
        break;
      }
      case "website":
        website(intent.destination);
        break;
      case "post_idea":
        postIdea(intent.draft);
        break;
      case "invite":
        if (social?.availability === "available") {
          setInviteRequest({ gameId: intent.gameId, friends: intent.friends.map((friend) => friend.playerId) });
        } else {
          navigate("party");
        }
        break;
      case "theme":
        savePresentationSetting({ ...presentation, theme: intent.theme as ThemeSetting });
        break;
      case "none":
        break;
    }
  };

  const signOut = confirmations.signOut;

  const shell: ShellApi = {
    client: store.client,
    snapshot,
    route,
    busy,
    waiting: actions.state.waiting,
    restoring: actions.state.restoring,
    player,
    presentation,
    navigate,
    push,
    runAction,
    takeBack: (key) => runner.takeBack(key),
    openSignIn,
    website,
    setTheme: (theme: ThemeSetting) => savePresentationSetting({ ...presentation, theme }),
    setView: (view) => savePresentationSetting({ ...presentation, view }),
    library,
    setLibrary: (change) => setLibraryState((current) => ({ ...current, ...change })),
    canAct,
    version,
    update,
    updateCheck,
    checkAppUpdate,
    openQuit: confirmations.openQuit,
    openSignOutEverywhere: confirmations.openSignOutEverywhere,
    openSignOut: confirmations.openSignOut,
    signOut,
    settingsSection,
    clearSettingsSection: () => setSettingsSection(null),
    watchOrder,
    sparks: sparksShop,
    privateTest,
    closePrivateTest: () => setPrivateTest(null),
    sparksReturn: sparksReturn && {
      name: sparksReturn.name,
      onReturn: () => {
        const target = sparksReturn;
        push(target.route);
        if (target.item) setReopenItem(target.item);
      },
    },
    ideaDraft,
    socialLink,
    clearSocialLink: () => setSocialLink(null),
    socialPresentation,
    clearSocialPresentation: () => setSocialPresentation(null),
  };

  const consent = consentOf(social);
  const spending = spendingState(sparksShop.data?.catalog);
  const balanceAmount = sparksShop.data?.balance?.amount;
  const balance = typeof balanceAmount === "number" ? balanceAmount : null;
  const downloading = canAct ? snapshot.downloads.find((entry) => entry.state === "downloading") : undefined;
  const percent = downloading ? downloadPercent(downloading) : null;
  const unread = social ? social.inboxUnread : null;
  const invites = social ? social.incomingInvitations.length : 0;
  const space = snapshot.downloads.find((entry) => entry.space && entry.state !== "complete");
  const spaceRetry = runnerPress(actions.state.restoring, space?.gameId ?? "", spaceRetryControl, "Try again");
  const windows = client.windowFrame.platform === "windows";

  const reconnect = useMemo<Reconnect>(
    () => ({
      run: () => runAction("reconnect", () => client.reconnect()),
      busy: busy !== null,
      away: snapshot.connection !== "connected",
    }),
    [client, runAction, busy, snapshot.connection],
  );
  // Over whatever the window shows, the first-run steps too: Ctrl+Q and the
  // program's quit request open it there.
  const quitDialog = confirmations.quitDialog;

  const view = (
    <div class="shell">
      <div ref={sentinel} class="scroll-sentinel" aria-hidden="true" />
      <a class="skip-link" href="#main-content">
        Skip to content
      </a>
      <header
        class="app-header"
        data-frame={client.windowFrame.platform}
        data-fullscreen={frameState.fullscreen ? "" : undefined}
        data-scrolled={scrolled ? "" : undefined}
        data-drag-region="deep"
      >
        <button type="button" class="logo" aria-label="Vantor Games home" onClick={() => navigate("home")}>
          <Wordmark />
        </button>
        <SiteNavigation page={route.page} onNavigate={(page) => navigate(page)} />
        <div class="header-actions">
          <HeaderSearch
            client={store.client}
            connected={snapshot.connection === "connected"}
            signedIn={player !== null}
            playerId={player}
            social={social !== null}
            dark={resolved === "dark"}
            onGame={(id) => {
              // A mod entry ("mod:" and its slug) opens its page among the mods.
              if (id.startsWith("mod:")) {
                navigate("mods", { game: id.slice(4) });
                return;
              }
              store.tracker.open(id, { surface: "search" });
              push({ ...defaultRoute, page: "discover", game: id, via: "search" });
            }}
            onTag={(tag) => navigate("discover", { tag })}
            onSearch={(query) => navigate("discover", { query })}
            onSearched={(count) => track(client, "search_performed", { result_count: resultCountBucket(count) })}
            onPage={(page) => navigate(page)}
            onToggleTheme={() => shell.setTheme(resolved === "dark" ? "light" : "dark")}
            onSignIn={() => openSignIn()}
            onSignOut={signOut}
            onPostIdea={() => navigate("ideas", { filter: "post" })}
            assistant={assistant}
            askable={assistantState.restricted !== "age"}
            disconnected={snapshot.connection === "disconnected"}
          />
          {player && (
            <button
              type="button"
              class="sparks-button"
              aria-label={balance === null ? "Sparks" : `Sparks balance: ${usDigits.format(balance)} Sparks`}
              aria-current={route.page === "sparks" ? "page" : undefined}
              onClick={() => navigate("sparks")}
            >
              <SparksGlyph />
              <span class="amount">{balance === null ? "Sparks" : usDigits.format(balance)}</span>
            </button>
          )}
          <button
            type="button"
            class="icon-button downloads-button"
            aria-label={percent !== null ? `Downloads, ${percent}% downloaded` : "Downloads"}
            aria-current={route.page === "downloads" ? "page" : undefined}
            onClick={() => navigate("downloads")}
          >
            <Download size={18} aria-hidden="true" />
            {percent !== null && <span class="downloads-progress-text">{percent}%</span>}
          </button>
          {unread !== null && (
            <button
              type="button"
              class="icon-button inbox-button"
              aria-label={unread > 0 ? `Inbox, ${unread} unread` : "Inbox"}
              aria-current={route.page === "inbox" ? "page" : undefined}
              onClick={() => navigate("inbox")}
            >
              <Bell size={18} aria-hidden="true" />
              {unread > 0 && <span class="badge">{countText(unread)}</span>}
            </button>
          )}
          {player ? (
            <AccountMenu
              name={snapshot.account.player?.name ?? ""}
              handle={snapshot.account.player?.handle ?? null}
              social={social !== null}
              partyInvites={invites}
              onNavigate={(page) => navigate(page)}
              connected={snapshot.connection === "connected"}
              onSignOut={signOut}
              onAssistant={assistantState.restricted === "" ? () => assistant.expand() : undefined}
            />
          ) : (
            !isConnecting(snapshot) && (
              <Button tone="primary" onClick={() => openSignIn()}>
                Sign in
              </Button>
            )
          )}
        </div>
        {windows && <CaptionButtons frame={client.windowFrame} maximized={frameState.maximized} />}
      </header>
      <AppNotices>
        {restoreNotices}
        {social?.availability === "available" && <PartyInviteToast client={client} social={social} />}
        {invitedNames && (
          <div class="notice" role="status">
            <span>Invited {joinNames(invitedNames)}</span>
          </div>
        )}
        {receipt && receipt.owner === key && route.page !== "sparks" && (
          <div class="notice" role="status">
            <span>{usDigits.format(receipt.amount)} Sparks added. Your purchase is complete.</span>
            <span class="notice-actions">
              <button
                type="button"
                class="text-link"
                onClick={() => {
                  setReceipt(null);
                  navigate("sparks");
                }}
              >
                Buy another pack
              </button>
              <button
                type="button"
                class="icon-button"
                aria-label="Dismiss purchase confirmation"
                onClick={() => setReceipt(null)}
              >
                ×
              </button>
            </span>
          </div>
        )}
        {closedNotice && (
          <DismissibleNotice
            text={closedNotice}
            label="Dismiss window notice"
            onDismiss={() => setClosedNotice(null)}
          />
        )}
        {error && <DismissibleNotice text={error} label="Dismiss error" onDismiss={() => setError(null)} alert />}
        {update?.phase === "ready" &&
          !update.required &&
          laterVersion !== update.version &&
          !running &&
          !client.preview && (
            <UpdateReadyBanner client={client} busy={busy !== null} onLater={() => setLaterVersion(update.version)} />
          )}
        {snapshot.connection === "disconnected" && (
          <div class="notice" role="status">
            <span>Vantor Games is disconnected. Reconnect to manage your games.</span>
            <Button disabled={reconnect.busy} onClick={reconnect.run}>
              Reconnect
            </Button>
          </div>
        )}
      </AppNotices>
      <PageRegion
        route={route}
        onError={() => track(client, "error_shown", { area: "app", code: "page_failed", recoverable: true })}
      >
        <StoreEventsContext.Provider value={store.tracker}>
          <PageSwitch shell={shell} />
        </StoreEventsContext.Provider>
      </PageRegion>
      {signIn && player === null && (
        <SignInDialog
          account={snapshot.account}
          connected={snapshot.connection === "connected"}
          client={client}
          title={signIn.title}
          onClose={() => setSignIn(null)}
        />
      )}
      {consent !== null && player !== null && (
        <ConsentPrompt key={consent.requestId} client={client} player={player} consent={consent} />
      )}
      <GameCheckoutPrompt
        client={client}
        connected={snapshot.connection === "connected"}
        player={player}
        checkout={snapshot.gameCheckout}
        spending={spending}
        onSparks={() => navigate("sparks")}
      />
      <SparksCheckout
        client={client}
        snapshot={snapshot}
        onClosed={(last) => {
          if (last.orderId.startsWith("spo_")) watchOrder(last);
        }}
      />
      {space?.space && (
        <SpaceDialog
          title={space.title}
          update={space.update}
          space={space.space}
          busy={busy === space.gameId && !spaceRetry.waits}
          waiting={actions.state.waiting.includes(space.gameId) || spaceRetry.waits}
          onRetry={() =>
            runAction(
              space.gameId,
              (signal) => client.downloadAction(space.gameId, "resume", signal),
              spaceRetryControl,
            )
          }
          onCancel={() =>
            // A retry that waits (its turn, or the restore) is taken back; the download is cancelled only when nothing of it waits.
            runner.takeBack(space.gameId) ||
            runAction(space.gameId, () => client.downloadAction(space.gameId, "cancel"))
          }
        />
      )}
      {confirmations.signOutDialogs}
      {assistantShown.current && (
        <AssistantPanel
          client={client}
          store={assistant}
          signedIn={player !== null}
          playerId={player}
          connected={snapshot.connection === "connected"}
          onNavigate={(page) => navigate(page)}
          onSignIn={() => openSignIn()}
          onWebsite={website}
          onGame={(id) => push({ ...defaultRoute, page: "discover", game: id })}
          onSearch={(query) => navigate("discover", { query })}
          onPostIdea={postIdea}
        />
      )}
      {inviteRequest && inviteSocial?.availability === "available" && (
        <InviteDialog
          client={client}
          social={inviteSocial}
          gameId={inviteRequest.gameId ?? null}
          gameTitle={inviteRequest.gameTitle ?? null}
          friends={inviteRequest.friends ?? []}
          onClose={() => setInviteRequest(null)}
          onAddFriend={() => {
            setInviteRequest(null);
            navigate("friends");
          }}
          onInvited={(names) => setInvitedNames(names)}
        />
      )}
      <AppUpdateGate
        client={client}
        update={update}
        playing={snapshot.games.some((game) => game.state === "running")}
        unsupported={snapshot.account.problem === "app_update_required"}
        onFoundUpdate={setUpdate}
        frame={client.windowFrame}
        maximized={frameState.maximized}
      />
    </div>
  );
  return (
    <SignInRequestContext.Provider value={requestSignIn}>
      <PlayContext.Provider value={playActions}>
        <PlayWaitContext.Provider value={actions.state.restoring}>
          <ReconnectContext.Provider value={reconnect}>
            <ItemPurchaseProvider
              client={store.client}
              playerId={snapshot.connection === "connected" ? player : null}
              away={snapshot.connection !== "connected" && player !== null}
              spending={spending}
              onSparks={(name, item) => {
                setSparksReturn({ route, name, item });
                navigate("sparks");
              }}
              onGame={(id) => navigate("discover", { game: id })}
              onPurchases={() => navigate("purchases")}
              onBalanceChanged={() => sparksShop.perform({ kind: "read" })}
              reopen={reopenItem}
              onReopened={() => setReopenItem(null)}
            >
              <OnboardingGate client={client} snapshot={snapshot}>
                <NotificationsOffer client={client} snapshot={snapshot}>
                  <WebsitePressContext.Provider value={websitePresses}>{view}</WebsitePressContext.Provider>
                </NotificationsOffer>
              </OnboardingGate>
              {quitDialog}
            </ItemPurchaseProvider>
          </ReconnectContext.Provider>
        </PlayWaitContext.Provider>
      </PlayContext.Provider>
    </SignInRequestContext.Provider>
  );
}

function SpaceDialog({
  title,
  update,
  space,
  busy,
  waiting,
  onRetry,
  onCancel,
}: {
  title: string;
  update: boolean;
  space: NonNullable<Snapshot["downloads"][number]["space"]>;
  busy: boolean;
  waiting: boolean;
  onRetry: () => void;
  onCancel: () => void;
}) {
  const text = spaceProblemText(title, update, space);
  return (
    <ConfirmDialog
      title={text.heading}
      action="Try again"
      cancel="Cancel"
      busy={busy}
      waiting={waiting}
      onConfirm={onRetry}
      onClose={onCancel}
    >
      {text.detail}
    </ConfirmDialog>
  );
}

/** A notice of the strip with its own dismiss button; an alert for a failure. */
function DismissibleNotice({
  text,
  label,
  onDismiss,
  alert = false,
}: {
  text: string;
  label: string;
  onDismiss: () => void;
  alert?: boolean;
}) {
  return (
    <div class={alert ? "notice error-notice" : "notice"} role={alert ? "alert" : "status"}>
      <span>{text}</span>
      <button type="button" class="icon-button" aria-label={label} onClick={onDismiss}>
        ×
      </button>
    </div>
  );
}

function SignInPage({ shell, title, text }: { shell: ShellApi; title: string; text: string }) {
  return (
    <section class="page" data-page={shell.route.page}>
      <PageTitle title={title} lead={text}>
        <Button tone="primary" onClick={() => shell.openSignIn()}>
          Sign in
        </Button>
      </PageTitle>
    </section>
  );
}

/** What each page key draws; the keys are those of `pageRoutes`. */
const pageViews: Record<PageKey, (shell: ShellApi) => JSX.Element | null> = {
  // ---- store pages ----
  home: (shell) => storeRoute(shell) ?? homeDiscover(shell),
  discover: (shell) => storeRoute(shell) ?? homeDiscover(shell),
  // Store pages: a game's store page, Upcoming and its jams, the discovery queue.
  upcoming: storeRoute,
  jam: storeRoute,
  queue: storeRoute,
  // ---- end store pages ----
  library: (shell) => {
    const { route, snapshot } = shell;
    const game = route.game ? libraryGame(snapshot, route.game) : undefined;
    if (game) return <LibraryGamePage shell={shell} game={game} />;
    // Without the helper no game is known: the game's page waits for it.
    if (route.game && (snapshot.connection !== "connected" || isConnecting(snapshot))) {
      return <LibraryGameAway shell={shell} id={route.game} />;
    }
    return <LibraryPage shell={shell} />;
  },
  downloads: (shell) => <DownloadsPage shell={shell} />,
  friends: socialRoute,
  party: socialRoute,
  messages: socialRoute,
  inbox: socialRoute,
  account: (shell) => <AccountPage shell={shell} />,
  settings: (shell) => <SettingsPage shell={shell} />,
  shop: (shell) => {
    const { route, snapshot, player } = shell;
    return route.game ? (
      <GameShopPage
        key={route.game}
        client={shell.client}
        connection={snapshot.connection}
        gameId={route.game}
        playerId={player}
        onGame={(id) => shell.navigate("discover", { game: id })}
        onShop={() => shell.navigate("shop")}
        onBrowse={() => shell.navigate("discover")}
        itemId={route.filter || null}
      />
    ) : (
      <ShopPage
        client={shell.client}
        connection={snapshot.connection}
        onSparks={() => shell.navigate("sparks")}
        onGame={(id) => shell.navigate("shop", { game: id })}
        onBrowse={() => shell.navigate("discover")}
      />
    );
  },
  sparks: (shell) => (
    <SparksPage
      shop={shell.sparks}
      returnTo={shell.sparksReturn}
      preview={shell.client.preview}
      connected={shell.snapshot.connection === "connected"}
      accountSignedIn={pagePlayer(shell) !== null}
      onSignIn={() => shell.openSignIn({ title: "Sign in to buy Sparks" })}
      onWebsite={shell.website}
    />
  ),
  ideas: (shell) => <IdeasRoute shell={shell} />,
  mods: (shell) => <ModsRoute shell={shell} />,
  roadmap: (shell) => <InfoRoute shell={shell} />,
  press: (shell) => <InfoRoute shell={shell} />,
  brand: (shell) => <InfoRoute shell={shell} />,
  passport: (shell) => {
    const player = pagePlayer(shell);
    if (!player) return <SignInPage shell={shell} title="Passport" text="Sign in to see your stamps." />;
    return (
      <PassportPage
        key={player}
        client={shell.client}
        playerId={player}
        connected={shell.player !== null && shell.snapshot.connection === "connected"}
        onBack={() => shell.navigate("account")}
      />
    );
  },
  purchases: (shell) => {
    const player = pagePlayer(shell);
    if (!player) {
      return (
        <SignInPage shell={shell} title="Purchases" text="Sign in to see the Sparks packs and items you’ve bought." />
      );
    }
    return (
      <PurchaseHistoryPage
        key={player}
        client={shell.client}
        playerId={player}
        connected={shell.player !== null && shell.snapshot.connection === "connected"}
        onBack={() => shell.navigate("account")}
        onSparks={() => shell.navigate("sparks")}
        onWebsite={shell.website}
      />
    );
  },
};

/** The player a page is for: also while a new helper restores their sign-in after a reconnect. */
function pagePlayer(shell: ShellApi): string | null {
  const { account } = shell.snapshot;
  return shell.player ?? (account.status === "restoring" ? (account.player?.userId ?? null) : null);
}

function homeDiscover(shell: ShellApi) {
  const { route, snapshot, player } = shell;
  return (
    <HomeDiscover
      key={[route.page, route.tag, route.query, route.platform, route.filter].join("\n")}
      client={shell.client}
      snapshot={snapshot}
      player={player}
      view={route.page === "home" ? "home" : "games"}
      tag={route.tag}
      query={route.query}
      platform={route.platform}
      filter={route.filter}
      selected={route.game}
      onSelect={(game) => shell.push({ ...route, game })}
      onBrowse={(filter) => shell.navigate("discover", filter)}
      onOpenLibrary={() => shell.navigate("library")}
      onJam={(slug) => shell.navigate("jam", { filter: slug })}
      onMod={(slug) => shell.navigate("mods", { game: slug })}
      onMods={() => shell.navigate("mods")}
      onIdea={(id) => shell.navigate("ideas", { game: id })}
      onPostIdea={() => shell.navigate("ideas", { filter: "post" })}
      onSignIn={shell.openSignIn}
      onQueue={() =>
        player
          ? shell.navigate("queue")
          : shell.openSignIn({
              title: "Sign in to explore your queue",
              continuation: () => shell.navigate("queue"),
            })
      }
    />
  );
}

function socialRoute(shell: ShellApi) {
  const { route, snapshot } = shell;
  return (
    <SocialRoute
      page={route.page}
      client={shell.client}
      snapshot={snapshot}
      navigate={(page) => shell.navigate(page)}
      partyRequest={shell.socialPresentation}
      onPartyRequestShown={shell.clearSocialPresentation}
      link={shell.socialLink}
      onLinkHandled={shell.clearSocialLink}
      onGame={(id) => shell.navigate("discover", { game: id })}
      onIdea={(id) => shell.navigate("ideas", { game: id })}
    />
  );
}

function PageSwitch({ shell }: { shell: ShellApi }) {
  const { route } = shell;
  if (isPageKey(route.page)) {
    const view = pageViews[route.page](shell);
    if (view) return view;
  }
  return (
    <section class="page" data-page={route.page}>
      <PageTitle title={pageTitles[route.page] ?? "Vantor Games"} />
    </section>
  );
}
