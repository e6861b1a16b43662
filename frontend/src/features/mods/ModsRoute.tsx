// The shell's page "mods": one mod when the route names its slug, else all mods.

import { isConnecting } from "../../client/snapshot";
import type { ShellApi } from "../shell/api";
import { ModPage, ModsPage } from "./ModsPages";

export function ModsRoute({ shell }: { shell: ShellApi }) {
  const { route, client } = shell;
  const signedIn = shell.player !== null;
  // A session still being restored counts as not yet back: a Play asked for
  // while away carries on once the player is known.
  const connected = !isConnecting(shell.snapshot) && shell.snapshot.connection === "connected";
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
        onBack={() => shell.navigate("mods")}
        onOpen={open}
        onWebsite={website}
      />
    );
  }
  return <ModsPage client={client} signedIn={signedIn} connected={connected} onOpen={open} onWebsite={website} />;
}
