// The shell's page "ideas": the board (its filter is the list), one idea
// (the route's game), "post" and "yours".

import type { ShellApi } from "../shell/api";
import { IdeaBoardPage } from "./IdeaBoardPage";
import { IdeaPage } from "./IdeaPage";
import { prefillIdeaDraft } from "./ideas-model";
import { PostIdeaPage } from "./PostIdeaPage";
import { YourIdeasPage } from "./YourIdeasPage";

/** The assistant's drafts already written, so that returning to the page keeps the player's edits. */
const prefilled = new Set<number>();

export function IdeasRoute({ shell }: { shell: ShellApi }) {
  const { route, snapshot, player, client } = shell;
  const signIn = (title: string) => shell.openSignIn({ title });
  const board = () => shell.navigate("ideas");
  const open = (id: string) => shell.navigate("ideas", { game: id });
  if (route.game) {
    return (
      <IdeaPage
        key={route.game}
        ideaId={route.game}
        client={client}
        connection={snapshot.connection}
        player={player}
        playerName={snapshot.account.player?.name ?? null}
        onBack={board}
        onGame={(id) => shell.navigate("discover", { game: id })}
        onSignIn={signIn}
      />
    );
  }
  if (route.filter === "post") {
    const pending = shell.ideaDraft;
    if (pending && !prefilled.has(pending.serial)) {
      prefilled.add(pending.serial);
      prefillIdeaDraft(pending.draft);
    }
    return (
      <PostIdeaPage
        key={`${player ?? ""}:${pending?.serial ?? 0}`}
        client={client}
        player={player}
        connected={snapshot.connection === "connected"}
        onPosted={open}
        onCancel={board}
        onSignIn={signIn}
      />
    );
  }
  if (route.filter === "yours") {
    return (
      <YourIdeasPage
        client={client}
        player={player}
        connected={snapshot.connection === "connected"}
        onOpen={open}
        onBoard={board}
        onSignIn={signIn}
      />
    );
  }
  return (
    <IdeaBoardPage
      client={client}
      connection={snapshot.connection}
      listId={route.filter || "top"}
      onList={(id) => shell.navigate("ideas", { filter: id === "top" ? "" : id })}
      onOpen={open}
      onPost={() => shell.navigate("ideas", { filter: "post" })}
    />
  );
}
