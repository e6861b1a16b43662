// The shapes from which the typed commands are built. Each feature declares
// its commands in its own commands.ts as an interface of Command entries;
// native/commands.ts merges them into the one map that invoke takes.

/** One command: the record of arguments it takes and the reply it resolves with. */
export interface Command<Args extends object, Result> {
  args: Args;
  result: Result;
}

/** The arguments of a command that takes none: an empty record travels. */
export type NoArgs = Record<string, never>;

/**
 * A command that the desktop program allows but that no page of this
 * frontend invokes yet: the bridge's own untyped shape, until a page does.
 */
export type UntypedCommand = Command<Record<string, unknown>, unknown>;

/**
 * A channel as an argument: the bridge's Channel, which travels as its
 * callback identifier. The channel's handler must take every message of the
 * command's channel.
 */
export interface ChannelArg<Message> {
  readonly id: number;
  onmessage: (message: Message) => void;
  toJSON(): { $channel: number };
}

/**
 * Every name of a slice of commands, as a value: the type demands each name
 * of the slice and no other, so a list of this type is never out of step.
 */
export type CommandNames<Slice> = Record<keyof Slice, true>;
