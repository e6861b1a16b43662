// The shell's page "mods": one mod when the route names its slug, else all mods.

import { restoringSignIn } from "../../client/snapshot";
import type { ShellApi } from "../shell/api";
import { ModPage, ModsPage } from "./ModsPages";

export function ModsRoute({ shell }: { shell: ShellApi }) {
  const { route, client } = shell;
  const signedIn = shell.player !== null;
  // A session being restored is connected: a Play asked for meanwhile waits
  // for the restore to say whether the player is still signed in.
  const connected = shell.snapshot.connection === "connected";
  const restoring = restoringSignIn(shell.snapshot);
  const open = (slug: string) => shell.navigate("mods", { game: slug });
  // Website failures are silent on these pages.
  const website = (destination: string | Record<string, unknown>) =>
    void client.openWebsite(destination).catch(() => {});
  if (route.game) {
    return (
      <ModPage
        key={route.game}
        slug={route.game}
        client={client}
        signedIn={signedIn}
        connected={connected}
        restoring={restoring}
        onBack={() => shell.navigate("mods")}
        onOpen={open}
        onWebsite={website}
      />
    );
  }
  return (
    <ModsPage
      client={client}
      signedIn={signedIn}
      connected={connected}
      restoring={restoring}
      onOpen={open}
      onWebsite={website}
    />
  );
}
