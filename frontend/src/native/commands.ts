// The one map of every command that a page may invoke, merged from the
// features' slices and the framework's operations. invoke takes a name of
// this map, and the map gives the arguments and the reply of that name.

import { accountCommandNames, type AccountCommands } from "../features/account/commands";
import { assistantCommandNames, type AssistantCommands } from "../features/assistant/commands";
import { checkoutCommandNames, type CheckoutCommands } from "../features/checkout/commands";
import { ideaCommandNames, type IdeaCommands } from "../features/ideas/commands";
import { libraryCommandNames, type LibraryCommands } from "../features/library/commands";
import { modCommandNames, type ModCommands } from "../features/mods/commands";
import { passportCommandNames, type PassportCommands } from "../features/passport/commands";
import { privateVersionCommandNames, type PrivateVersionCommands } from "../features/private-versions/commands";
import { purchaseCommandNames, type PurchaseCommands } from "../features/purchases/commands";
import { settingsCommandNames, type SettingsCommands } from "../features/settings/commands";
import { shellCommandNames, type ShellCommands } from "../features/shell/commands";
import { socialCommandNames, type SocialCommands } from "../features/social/commands";
import { storeCommandNames, type StoreCommands } from "../features/store/commands";
import { webGameCommandNames, type WebGameCommands } from "../features/web-games/commands";
import type { CommandNames, NoArgs } from "./command";
import { frameworkCommandNames, type FrameworkCommands } from "./framework-commands";

/** A name in two slices with two shapes fails here. */
export interface Commands
  extends
    AccountCommands,
    AssistantCommands,
    CheckoutCommands,
    IdeaCommands,
    LibraryCommands,
    ModCommands,
    PassportCommands,
    PrivateVersionCommands,
    PurchaseCommands,
    SettingsCommands,
    ShellCommands,
    SocialCommands,
    StoreCommands,
    WebGameCommands,
    FrameworkCommands {}

export type CommandName = keyof Commands;
export type CommandArgs<C extends CommandName> = Commands[C]["args"];
export type CommandResult<C extends CommandName> = Commands[C]["result"];

/** The argument list after the name: a record that may be empty may be left out. */
export type InvokeArgs<C extends CommandName> =
  NoArgs extends CommandArgs<C> ? [args?: CommandArgs<C>] : [args: CommandArgs<C>];

/** Every name of the map at run time; the type keeps it complete and exact. */
export const commandNames: CommandNames<Commands> = {
  ...accountCommandNames,
  ...assistantCommandNames,
  ...checkoutCommandNames,
  ...ideaCommandNames,
  ...libraryCommandNames,
  ...modCommandNames,
  ...passportCommandNames,
  ...privateVersionCommandNames,
  ...purchaseCommandNames,
  ...settingsCommandNames,
  ...shellCommandNames,
  ...socialCommandNames,
  ...storeCommandNames,
  ...webGameCommandNames,
  ...frameworkCommandNames,
};
