// The assistant: its threads, a turn whose events come over a channel, and
// stopping a turn.

import type { ChannelArg, Command, CommandNames } from "../../native/command";
import type { AssistantTurnEvent, PlayerReply } from "../../native/types";

export interface AssistantCommands {
  desktop_assistant: Command<{ playerId: string; action: Record<string, unknown> }, PlayerReply>;
  /** Resolves when the turn is over; its events come over onEvent. */
  desktop_assistant_turn: Command<
    { playerId: string; turn: Record<string, unknown>; onEvent: ChannelArg<AssistantTurnEvent> },
    unknown
  >;
  desktop_assistant_stop: Command<{ key: string }, unknown>;
}

export const assistantCommandNames: CommandNames<AssistantCommands> = {
  desktop_assistant: true,
  desktop_assistant_turn: true,
  desktop_assistant_stop: true,
};
