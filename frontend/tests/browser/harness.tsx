// Boots the frontend against the fake desktop program. The test drives the
// page through `window.harness` and reads what the fake recorded.
import { useState } from "preact/hooks";
import type { DesktopClient } from "../../src/client/desktop-client";
import { installBridge } from "../../src/native/bridge";
import { PageRegion } from "../../src/reports/recovery";
import { startFrontend } from "../../src/start";
import { FakeNative } from "../support/fake-native";
import { Button, EmptyState, LineIcon, StateFrame } from "../../src/ui/primitives";

declare global {
  interface Window {
    harness: {
      fake: FakeNative;
      client: DesktopClient;
      breakPage(): void;
      breakShell(): void;
      navigate(page: string): void;
    };
  }
}

const fake = new FakeNative("main");
fake.reply("desktop_report_error", null);
installBridge(fake);

const controls = { breakPage: () => {}, breakShell: () => {}, navigate: (_page: string) => {} };

function Broken(): never {
  throw new Error("render failed at http://127.0.0.1/page?token=secret");
}

function Shell() {
  const [route, setRoute] = useState({ page: "home" });
  const [pageBroken, setPageBroken] = useState(false);
  const [shellBroken, setShellBroken] = useState(false);
  controls.breakPage = () => setPageBroken(true);
  controls.breakShell = () => setShellBroken(true);
  controls.navigate = (page) => {
    setPageBroken(false);
    setRoute({ page });
  };
  if (shellBroken) Broken();
  return (
    <div class="shell">
      <header data-drag-region="deep">
        <Button tone="quiet" className="nav">
          Home
        </Button>
      </header>
      <PageRegion route={route}>
        {pageBroken ? (
          <Broken />
        ) : (
          <section class="page" data-page={route.page}>
            <StateFrame title="Welcome" body="A page of primitives.">
              <Button tone="primary">Primary</Button>
            </StateFrame>
            <EmptyState icon={<LineIcon name="info" />} title="Nothing here">
              Nothing to show yet.
            </EmptyState>
          </section>
        )}
      </PageRegion>
    </div>
  );
}

const client = startFrontend(document.getElementById("root"), () => <Shell />);
window.harness = {
  fake,
  client,
  breakPage: () => controls.breakPage(),
  breakShell: () => controls.breakShell(),
  navigate: (page) => controls.navigate(page),
};
