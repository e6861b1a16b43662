// The settings of this computer: the program's preferences, the analytics
// choice, diagnostics, and where the library is stored.

import type { Command, CommandNames, NoArgs } from "../../native/command";
import type { AnalyticsPreference, DesktopPreferences } from "../../native/types";

export interface SettingsCommands {
  /** Null changes read the preferences without changing them. */
  desktop_preferences: Command<{ changes: Partial<DesktopPreferences> | null }, DesktopPreferences>;
  /** A null share reads the preference without changing it. */
  desktop_analytics_preference: Command<{ share: boolean | null }, AnalyticsPreference>;
  desktop_open_diagnostics: Command<NoArgs, unknown>;
  desktop_export_diagnostics: Command<NoArgs, unknown>;
  desktop_move_library: Command<NoArgs, unknown>;
}

export const settingsCommandNames: CommandNames<SettingsCommands> = {
  desktop_preferences: true,
  desktop_analytics_preference: true,
  desktop_open_diagnostics: true,
  desktop_export_diagnostics: true,
  desktop_move_library: true,
};
