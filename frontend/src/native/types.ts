// The records, events and channel messages that the desktop program sends
// the pages. Fields are camel case as they travel; the few snake-case keys
// (password_reset, web_games) are the status channel's own.

export type Timestamp = string;

// ---- Account and connection ------------------------------------------------

export type AccountStatus =
  | "signed_out"
  | "restoring"
  | "signing_in"
  | "signed_in"
  | "signing_out"
  | "sign_out_failed"
  | "error"
  | "rate_limited";

export interface Player {
  userId: string;
  name: string;
  handle: string | null;
  [key: string]: unknown;
}

export interface Account {
  revision: number;
  status: AccountStatus | (string & {});
  player: Player | null;
  problem: string | null;
  deleteAfter?: Timestamp | null;
}

export type Target = "windows-amd64" | "macos-arm64" | "macos-amd64";

// ---- Library --------------------------------------------------------------

export type ItemStatus = "not_installed" | "queued" | "downloading" | "verifying" | "paused" | "failed" | "complete";
export type LaunchState = "idle" | "updating" | "starting" | "running";
export type UpdateMode = "automatic" | "on_play";

export interface CrashRecord {
  status?: number | null;
  code?: number | null;
  signal?: number | null;
  starting?: boolean | null;
  output?: string | null;
  log?: string | null;
}

export interface SpaceRecord {
  neededBytes: number;
  availableBytes: number;
  disk: string;
}

export interface LibraryItem {
  gameId: string;
  privateReleaseId?: string | null;
  privateVersionLabel?: string | null;
  title: string;
  artwork: string | null;
  status: ItemStatus;
  received: number;
  total: number;
  installedSize?: number | null;
  launch?: LaunchState | null;
  bytesPerSecond: number;
  waiting?: boolean;
  problem?: string | null;
  crash?: CrashRecord | null;
  space?: SpaceRecord | null;
  programs?: string[] | null;
  installed?: boolean | null;
  updateAvailable?: boolean | null;
  updateMode?: UpdateMode | null;
  lastPlayed?: number | null;
  playSeconds?: number | null;
  favorite?: boolean | null;
  collections?: string[] | null;
  priority?: number | null;
}

export interface LibraryUpdate {
  gameId: string;
  title: string;
  artwork: string | null;
  updatedAt: number;
  trigger: string;
  size: number;
}

export interface DownloadPreferences {
  notifications: boolean;
  bytesPerSecond: number;
  pauseWhilePlaying: boolean;
  scheduleStart: number;
  scheduleEnd: number;
  pauseUpdates: boolean;
}

export interface LibrarySnapshot {
  revision: number;
  preferences: Partial<DownloadPreferences> | null;
  playerId: string | null;
  target: Target | (string & {});
  items: LibraryItem[];
  updates: LibraryUpdate[];
  checkingUpdates: boolean;
  storage: unknown;
  movingStorage: unknown;
  managementProblem: string | null;
}

// ---- Social (fields the social pages read) --------------------------------

export interface SocialPlayer {
  id: string;
  displayName: string;
  handle: string | null;
}

export interface Presence {
  state: "playing" | "online" | "offline";
  gameId: string | null;
  gameTitle: string | null;
}

export interface Friend {
  player: SocialPlayer;
  presence: Presence | null;
  since: Timestamp;
}

export interface FriendRequest {
  player: SocialPlayer;
  direction: string;
  updatedAt: Timestamp;
}

export interface BlockedPlayer {
  player: SocialPlayer;
  blockedAt: Timestamp;
}

export interface PresenceSettings {
  revision: number;
  shareActivity: boolean;
}

export interface FriendCode {
  revision: number;
  code: string | null;
}

export interface RivalGame {
  id: string;
  title: string;
}

export interface Rival {
  player: SocialPlayer;
  game: RivalGame | null;
  updatedAt: Timestamp;
}

export interface Played {
  playtimeSeconds: number;
  lastPlayedAt: Timestamp | null;
}

export interface RankingPlace {
  rating: number;
  games: number;
  position: number;
  players: number;
}

export interface Comparison {
  rival: Rival;
  since: Timestamp;
  games: {
    gameId: string;
    title: string;
    slug: string;
    you: Played;
    rival: Played;
    rankings: { rankingId: string; you: RankingPlace | null; rival: RankingPlace | null }[];
  }[];
  passportStamps: { you: number; rival: number } | null;
}

export interface PartyMember {
  player: SocialPlayer;
  joinedOrder: number;
  inActivityGame: boolean;
}

export interface Party {
  id: string;
  leaderId: string;
  memberLimit: number;
  version: number;
  members: PartyMember[];
  activity: { gameId: string; gameTitle: string | null; setBy: string } | null;
  locked: boolean;
}

export interface Invitation {
  id: string;
  version: number;
  direction: "incoming" | "outgoing";
  player: SocialPlayer;
  partyId: string;
  leaderId: string;
  memberCount: number;
  memberLimit: number;
  expiresAt: Timestamp;
  createdAt: Timestamp;
  game: RivalGame | null;
}

export interface ChannelMessage {
  id: string;
  conversationId: string;
  sequence: number;
  playerId: string | null;
  text: string;
  createdAt: Timestamp;
  expiresAt: Timestamp | null;
}

export interface DirectMessage {
  id: string;
  sequence: number;
  senderId: string;
  text: string;
  createdAt: Timestamp;
}

export interface Conversation {
  player: SocialPlayer;
  lastMessage: DirectMessage;
  lastReadSequence: number;
  unread: number;
}

export interface Outgoing {
  id: string;
  peerId: string;
  text: string;
  createdAt: Timestamp;
  failure: null | "retryable" | "recipient_unavailable" | "refused";
}

export type NoticeSubject =
  | { kind: "friend_request"; playerId: string }
  | { kind: "friend_accepted"; playerId: string }
  | { kind: "direct_message"; playerId: string }
  | { kind: "comment_reply"; playerId: string; gameId: string; commentId: string }
  | { kind: "party_invite"; invitationId: string; playerId: string }
  | { kind: "party_invite_accepted"; partyId: string; playerId: string }
  | { kind: "rival_request"; playerId: string }
  | { kind: "rival_accepted"; playerId: string }
  | { kind: "idea_claimed"; playerId: string; ideaId: string }
  | { kind: "idea_made"; playerId: string; ideaId: string; gameId: string };

export interface Notice {
  id: string;
  subject: NoticeSubject;
  createdAt: Timestamp;
  read: boolean;
  player: SocialPlayer | null;
  game: RivalGame | null;
}

export interface PartyPresentation {
  requestId: string;
  gameId: string;
  sheet: "invite_friends" | "room" | "friends" | "profile" | "chat";
  player: SocialPlayer | null;
}

export type SocialAvailability =
  "signed_out" | "loading" | "available" | "age_restricted" | "social_restricted" | "failed";

export interface SocialSnapshot {
  revision: number;
  availability: SocialAvailability;
  playerId: string | null;
  problem: string | null;
  live: boolean;
  friends: Friend[];
  incomingRequests: FriendRequest[];
  outgoingRequests: FriendRequest[];
  blocked: BlockedPlayer[];
  presenceSettings: PresenceSettings | null;
  party: Party | null;
  incomingInvitations: Invitation[];
  outgoingInvitations: Invitation[];
  conversations: Conversation[];
  outbox: Outgoing[];
  messagesUnread: number;
  inboxUnread: number;
  messagesRevision: number;
  partyChatRevision: number;
  inboxRevision: number;
  presentation: PartyPresentation | null;
  consent: unknown;
  navigation: unknown;
}

// ---- Game checkout, web games, checkout, updates --------------------------

export interface CheckoutPrompt {
  id: string;
  playerId: string;
  gameId: string;
  gameName: string;
  requestId: string;
  version: number;
  state: string;
  expiresAt: Timestamp;
  lines: { name: string; quantity: number; unitSparks: number; lineSparks: number }[];
  totalSparks: number;
  problem: string | null;
  balance: number | null;
  gamePid: number | null;
  errorCode: string | null;
  decided: boolean;
}

export interface GameCheckoutSnapshot {
  revision: number;
  playerId?: string | null;
  prompt: CheckoutPrompt | null;
}

export interface WebGamesRecord {
  playerId: string;
  accountRevision: number;
  games: unknown[];
}

export interface OpenCheckout {
  id: number;
  orderId: string;
  playerId: string;
  accountRevision: number;
  browserRequired: boolean;
}

export interface AppUpdate {
  version: string;
  phase: "downloading" | "ready" | "failed" | (string & {});
  received: number;
  total: number;
  required: boolean;
  highlights: string[];
}

// ---- The status channel of desktop_connect --------------------------------

export type ConnectionStatus =
  | { state: "connecting" }
  | { state: "connected"; account: Account; library: LibrarySnapshot; password_reset?: { kind: string; url?: string } }
  | { state: "account"; account: Account }
  | { state: "library"; library: LibrarySnapshot }
  | { state: "web_games"; web_games: WebGamesRecord }
  | { state: "social"; social: SocialSnapshot }
  | { state: "game_checkout"; checkout: GameCheckoutSnapshot }
  | { state: "windows_closed"; closedWindows: string[]; closedBy: string }
  | { state: "disconnected" };

// ---- Deep links -----------------------------------------------------------

export type LinkPage =
  | "home"
  | "games"
  | "upcoming"
  | "shop"
  | "mods"
  | "ideas"
  | "library"
  | "downloads"
  | "account"
  | "sparks"
  | "passport"
  | "friends"
  | "party"
  | "messages"
  | "inbox";

export type SettingsSection = "appearance" | "downloads" | "storage" | "computer" | "about";

export type Link =
  | { kind: "private_test"; requestId: number }
  | { kind: "game"; game: string }
  | { kind: "mod"; slug: "quillrock" }
  | { kind: "invite"; invitationId: string }
  | { kind: "party"; partyId: string }
  | { kind: "profile"; handle: string }
  | { kind: "conversation"; playerId: string }
  | { kind: "page"; page: LinkPage }
  | { kind: "settings"; section?: SettingsSection };

// ---- Assistant turn events ------------------------------------------------

export type AssistantTurnEvent =
  | { type: "start"; turnId: string; threadId?: string; replay?: boolean }
  | { type: "text"; text: string }
  | { type: "tool"; id: string; name: string; status: string; label: string }
  | { type: "blocks"; blocks: unknown[] }
  | { type: "action"; index: number; action: Record<string, unknown> }
  | { type: "done"; turn: { threadId: string; turnId: string; reply: unknown } }
  | { type: "error"; code: string; reason: string };

// ---- Command replies read by the client's checks --------------------------

/** A reply that belongs to one player. */
export interface PlayerReply {
  playerId: string;
  [key: string]: unknown;
}

export type DownloadAction =
  "pause" | "resume" | "retry" | "cancel" | "repair" | "play" | "stop" | "update" | "uninstall" | "prioritize";

export type GameAction = DownloadAction | "install";

export interface PurchasesPage {
  playerId: string;
  receipts: unknown[];
  nextCursor: string | null;
}

export interface PurchaseRefunds {
  playerId: string;
  commandId: string;
  refunds: { kind: string; status: string; createdAt: Timestamp }[];
}

export interface DesktopPreferences {
  openAtLogin: boolean;
  notifications: boolean;
  /** Whether the desktop shows the program's tray icon: without one, closing the window minimizes it. */
  readonly trayShown?: boolean;
}

export interface AnalyticsPreference {
  eligible: boolean;
  share: boolean;
}

export interface CatalogPage {
  items: unknown[];
  nextCursor?: string | null;
}
