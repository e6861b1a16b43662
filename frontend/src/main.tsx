import { AppShell } from "./features/shell/AppShell";
import { startFrontend } from "./start";

startFrontend(document.getElementById("root"), (client) => <AppShell client={client} />);
