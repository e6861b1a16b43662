// The program's own files are embedded in it: one that a view needs and the
// program does not serve is no passing failure that trying again could mend,
// but a damaged install, mended by installing (or building) it again in the
// way it came.

import { invoke } from "../native/bridge";

/** How the running program was installed, as it says. */
export type InstallKind = "per_user" | "system" | "build_tree";

/** A view's code could not load because the program lacks files of its own. */
export class DamagedFiles extends Error {
  constructor(
    readonly missing: string[],
    readonly install: InstallKind | null,
  ) {
    super(`the program lacks ${missing.join(", ")}`);
    this.name = "DamagedFiles";
  }
}

export const damagedTitle = "Vantor Games’ files are damaged";

/** The repair of a kind of install: a sentence around the command to run, if any. */
export interface RepairStep {
  lead: string;
  command?: string;
  end?: string;
}

const repairSteps: Record<InstallKind, RepairStep> = {
  per_user: {
    lead: "To repair them, quit Vantor Games and run ",
    command: "scripts/install",
    end: " again from its source folder.",
  },
  system: {
    lead: "To repair them, quit Vantor Games and install its package again: ",
    command: "sudo apt install --reinstall",
    end: " with the package’s .deb file.",
  },
  build_tree: {
    lead: "To repair them, quit Vantor Games and build it again from its source folder: ",
    command: "scripts/run",
    end: ".",
  },
};

export const damagedLead = "This part of the window needs a file that is missing from the program.";

export function repairStep(install: InstallKind | null): RepairStep {
  return install ? repairSteps[install] : { lead: "To repair them, quit Vantor Games and install it again." };
}

/** What the frame says, as text: what is wrong, then the step for this kind of install. */
export function damagedBody(install: InstallKind | null): string {
  const step = repairStep(install);
  return `${damagedLead} ${step.lead}${step.command ?? ""}${step.end ?? ""}`;
}

const kinds = new Set<string>(Object.keys(repairSteps));

/**
 * Asks the program which of these addresses of its own origin it does not
 * serve: a DamagedFiles for those, or null when it serves them all (their
 * bytes or the way to them failed) or cannot say.
 */
export async function missingFiles(addresses: string[]): Promise<DamagedFiles | null> {
  if (addresses.length === 0) return null;
  const paths = addresses.map((address) => new URL(address).pathname);
  const reply: unknown = await invoke("desktop_update", { action: "files", paths }).catch(() => null);
  const answer = (typeof reply === "object" && reply !== null ? reply : {}) as Record<string, unknown>;
  const missing = Array.isArray(answer.missing)
    ? answer.missing.filter((path): path is string => typeof path === "string" && paths.includes(path))
    : [];
  if (missing.length === 0) return null;
  const install = typeof answer.install === "string" && kinds.has(answer.install) ? answer.install : null;
  return new DamagedFiles(missing, install as InstallKind | null);
}
