import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Locator, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { unmaskSecret, type MaskedSecret } from "../../src/native/masked-secret";
import { distinctBytes, startSession, type BrowserSession } from "./session";

// Pictures of the dialog for a person to look at; the tests only check that
// they are not blank.
const outputFolder = fileURLToPath(new URL("../../test-output", import.meta.url));

let session: BrowserSession;
beforeAll(async () => {
  session = await startSession();
});
afterAll(async () => {
  await session?.close();
});

const signedOut = { revision: 2, status: "signed_out", player: null, problem: null };
let revision = 10;
/** An account status newer than any before it. */
const account = (fields: Record<string, unknown>) => ({
  state: "account",
  account: { ...signedOut, revision: ++revision, ...fields },
});
const ada = { userId: "u1", name: "Ada", handle: "ada" };

/** The shell connected with nobody signed in, and the sign-in dialog open. */
async function openDialog(change: Record<string, unknown> = {}): Promise<{ page: Page; dialog: Locator }> {
  const page = await session.newPage();
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.goto(`${session.origin}/tests/browser/app.html?hold`);
  await page.waitForSelector(".app-header");
  await page.evaluate(
    (fields) => {
      const { fake } = window.app;
      for (const command of ["desktop_sign_in", "desktop_cancel_sign_in"] as const) fake.reply(command, null);
      window.app.connect(fields);
    },
    { account: signedOut, ...change },
  );
  await page.locator(".header-actions .button", { hasText: "Sign in" }).click();
  const dialog = page.locator("dialog.sign-in-dialog");
  await dialog.waitFor();
  return { page, dialog };
}

const calls = (page: Page, command: string) =>
  page.evaluate((name) => window.app.fake.callsOf(name as never).map((call) => call.args), command);

const send = (page: Page, message: unknown) => page.evaluate((value) => window.app.status(value), message);

const message = (dialog: Locator) => dialog.locator(".sign-in-error").textContent();

describe("the sign-in dialog against the fake desktop program", () => {
  it("is a modal dialog named by its heading, with the fields' rules in each mode", async () => {
    const { page, dialog } = await openDialog();
    expect(await dialog.evaluate((element) => (element as HTMLDialogElement).matches(":modal"))).toBe(true);
    expect(await dialog.getAttribute("aria-labelledby")).toBe("sign-in-title");
    expect(await dialog.locator("h2#sign-in-title.sign-in-title").textContent()).toBe("Sign in");
    expect(await dialog.locator(".sign-in-provider").allTextContents()).toEqual([
      "Continue with Apple",
      "Continue with Google",
    ]);
    expect(await dialog.locator(".sign-in-legal").textContent()).toBe(
      "By continuing, you agree to the Terms and Privacy Policy.",
    );
    expect(await dialog.locator(".sign-in-error").count()).toBe(0);

    const fields = () =>
      dialog.locator(".sign-in-form input").evaluateAll((inputs) =>
        (inputs as HTMLInputElement[]).map((input) => ({
          id: input.id,
          label: input.labels?.[0]?.textContent,
          type: input.type,
          required: input.required,
          maxLength: input.maxLength,
          minLength: input.minLength,
          autocomplete: input.getAttribute("autocomplete"),
          capitalize: input.getAttribute("autocapitalize"),
          spellcheck: input.spellcheck,
          hint: input.getAttribute("aria-describedby"),
        })),
      );
    const email = { id: "sign-in-email", label: "Email", type: "email", required: true, maxLength: 254 };
    const password = { id: "sign-in-password", type: "password", required: true, maxLength: 72 };
    const common = { minLength: -1, capitalize: "none", spellcheck: false, hint: null };
    const texts = () => dialog.locator(".sign-in-primary, .sign-in-form .sign-in-link").allTextContents();

    expect(await fields()).toEqual([
      { ...common, ...email, autocomplete: "username" },
      { ...common, ...password, label: "Password", autocomplete: "current-password" },
    ]);
    expect(await texts()).toEqual(["Sign in", "Create account", "Forgot password?"]);

    await dialog.locator(".sign-in-link", { hasText: "Create account" }).click();
    expect(await dialog.locator(".sign-in-title").textContent()).toBe("Create account");
    expect(await fields()).toEqual([
      { ...common, ...email, autocomplete: "email" },
      {
        ...common,
        ...password,
        label: "Choose a password",
        autocomplete: "new-password",
        minLength: 10,
        hint: "sign-in-hint",
      },
    ]);
    expect(await dialog.locator("#sign-in-hint.sign-in-hint").textContent()).toBe("At least 10 characters.");
    expect(await texts()).toEqual(["Create account", "I already have an account"]);

    await dialog.locator(".sign-in-link", { hasText: "I already have an account" }).click();
    await dialog.locator(".sign-in-link", { hasText: "Forgot password?" }).click();
    expect(await dialog.locator(".sign-in-title").textContent()).toBe("Reset password");
    expect(await fields()).toEqual([{ ...common, ...email, autocomplete: "username" }]);
    expect(await texts()).toEqual(["Email me a reset link", "Back to sign in"]);
    await page.close();
  });

  it("disables every control but the close button, its Reconnect and the legal links while disconnected", async () => {
    const { page, dialog } = await openDialog();
    await send(page, { state: "disconnected" });
    expect(await message(dialog)).toBe("Reconnect to Vantor to sign in.");
    const enabled = await dialog
      .locator("button, input")
      .evaluateAll((controls) =>
        (controls as (HTMLButtonElement | HTMLInputElement)[])
          .filter((control) => !control.disabled)
          .map((control) => control.getAttribute("aria-label") ?? control.textContent),
      );
    expect(enabled).toEqual(["Close", "Reconnect", "Terms", "Privacy Policy"]);
    expect(await dialog.locator("button:disabled, input:disabled").count()).toBe(7);
    await dialog.locator("button", { hasText: "Privacy Policy" }).click();
    expect(await calls(page, "desktop_open_website")).toEqual([{ destination: "privacy" }]);
    // The dialog covers the banner's Reconnect; its own connects again, and the dialog stays for the sign-in.
    await dialog.locator(".button", { hasText: "Reconnect" }).click();
    await expect.poll(() => calls(page, "desktop_connect").then((list) => list.length)).toBe(2);
    await page.evaluate(() =>
      window.app.connect({ account: { revision: 3, status: "signed_out", player: null, problem: null } }),
    );
    await expect.poll(() => dialog.locator(".sign-in-error").count()).toBe(0);
    expect(await dialog.locator(".button", { hasText: "Reconnect" }).count()).toBe(0);
    expect(await dialog.evaluate((element) => (element as HTMLDialogElement).open)).toBe(true);
    await page.close();
  });

  it("tells a closed account the date of its deletion, when the date is readable", async () => {
    const { page, dialog } = await openDialog();
    const deleteAfter = "2027-03-04T12:00:00Z";
    await send(page, account({ problem: "account_closed", deleteAfter }));
    const day = await page.evaluate(
      (date) => new Intl.DateTimeFormat(undefined, { dateStyle: "long" }).format(new Date(date)),
      deleteAfter,
    );
    await expect.poll(() => message(dialog)).toBe(`This Vantor account is closed and will be deleted after ${day}.`);
    expect(day).toMatch(/2027/);
    await send(page, account({ problem: "account_closed", deleteAfter: "someday" }));
    await expect.poll(() => message(dialog)).toBe("This Vantor account is closed.");
    await page.close();
  });

  it("shows only the wait notice in its options while the account is rate limited", async () => {
    const { page, dialog } = await openDialog();
    await send(page, account({ status: "rate_limited", problem: "rate_limited" }));
    const options = dialog.locator(".sign-in-options");
    await options.locator(".sign-in-notice strong", { hasText: "Just a moment" }).waitFor();
    expect(await options.evaluate((element) => [...element.children].map((child) => child.className))).toEqual([
      "sign-in-notice",
    ]);
    expect(await options.locator(".sign-in-notice p").textContent()).toBe(
      "There were a lot of sign-ins in a short time. Vantor will try again automatically in a moment.",
    );
    expect(await dialog.locator(".sign-in-title").textContent()).toBe("Sign in");
    expect(await message(dialog)).toBe("Too many attempts. Wait a few minutes, then try again.");
    expect(await dialog.locator(".sign-in-close").isEnabled()).toBe(true);
    expect(await dialog.locator(".sign-in-legal button:enabled").count()).toBe(2);
    await page.close();
  });

  it("asks a new account to confirm its address, and leaves once a sign-up signs the player in", async () => {
    const { page, dialog } = await openDialog();
    await page.evaluate(() => window.app.fake.reply("desktop_sign_up", "confirm_email"));
    await dialog.locator(".sign-in-link", { hasText: "Create account" }).click();
    await dialog.locator("#sign-in-email").fill("  new@vantor.test ");
    await dialog.locator("#sign-in-password").fill("too-short");
    await dialog.locator(".sign-in-primary").click();
    // The page's own validation holds back a password under 10 characters.
    expect(await calls(page, "desktop_sign_up")).toEqual([]);
    await dialog.locator("#sign-in-password").fill("long enough now");
    await dialog.locator(".sign-in-primary").click();
    const notice = dialog.locator(".sign-in-options .sign-in-notice");
    await notice.waitFor();
    expect(await notice.locator("strong").textContent()).toBe("Check your email");
    expect(await notice.locator("p").textContent()).toBe(
      "We sent a link to new@vantor.test. Open it to confirm your address and finish creating your account.",
    );
    // The password travels masked: its two halves join to what was typed, and neither is it.
    const [signUp] = (await calls(page, "desktop_sign_up")) as { email: string; password: MaskedSecret }[];
    expect(signUp!.email).toBe("new@vantor.test");
    expect(unmaskSecret(signUp!.password)).toBe("long enough now");
    expect(JSON.stringify(signUp)).not.toContain("long enough now");
    expect(await dialog.locator(".sign-in-form").count()).toBe(0);

    // Back to the form: the e-mail stays, the password is gone.
    await notice.locator(".sign-in-link", { hasText: "Back to sign in" }).click();
    expect(await dialog.locator(".sign-in-title").textContent()).toBe("Sign in");
    expect(await dialog.locator("#sign-in-email").inputValue()).toBe("new@vantor.test");
    expect(await dialog.locator("#sign-in-password").inputValue()).toBe("");

    await page.evaluate(() => window.app.fake.reply("desktop_sign_up", "signed_in"));
    await dialog.locator(".sign-in-link", { hasText: "Create account" }).click();
    await dialog.locator("#sign-in-password").fill("long enough now");
    await dialog.locator(".sign-in-primary").click();
    await expect.poll(async () => (await calls(page, "desktop_sign_up")).length).toBe(2);
    await expect.poll(() => dialog.locator("#sign-in-password").inputValue()).toBe("");
    expect(await dialog.locator(".sign-in-notice").count()).toBe(0);
    expect(await dialog.locator(".sign-in-title").textContent()).toBe("Create account");

    await send(page, account({ status: "signed_in", player: ada }));
    await dialog.waitFor({ state: "detached" });
    await page.waitForSelector(".avatar-button");
    await page.close();
  });

  it("shows a failed call's sentence, keeps the address and drops a password that was sent", async () => {
    const { page, dialog } = await openDialog();
    const cases: [string, string, string][] = [
      ["desktop_password_sign_in", "invalid_credentials", "That email and password don’t match a Vantor account."],
      ["desktop_password_sign_in", "captcha_failed", "Complete the security check, then try again."],
      ["desktop_password_sign_in", "Something odd", "We couldn’t reach Vantor. Check your connection and try again."],
      ["desktop_sign_in", "unavailable", "The account change could not finish. Please try again."],
    ];
    await dialog.locator("#sign-in-email").fill("ada@vantor.test");
    for (const [command, failure, sentence] of cases) {
      await dialog.locator("#sign-in-password").fill("hunter2hunter2");
      await page.evaluate(([name, text]) => window.app.fake.refuse(name as never, text), [command, failure]);
      if (command === "desktop_sign_in") await dialog.locator(".sign-in-google").click();
      else await dialog.locator(".sign-in-primary").click();
      await expect.poll(() => message(dialog)).toBe(sentence);
      expect(await dialog.locator("#sign-in-email").inputValue()).toBe("ada@vantor.test");
      // The answer came: the page holds the password no longer. A browser sign-in never sent it.
      expect(await dialog.locator("#sign-in-password").inputValue()).toBe(
        command === "desktop_sign_in" ? "hunter2hunter2" : "",
      );
    }
    expect(await calls(page, "desktop_sign_in")).toEqual([{ provider: "google" }]);
    expect(await calls(page, "desktop_password_sign_in")).toHaveLength(3);

    // A new action clears the old sentence; the account's own problem shows when none is left.
    await send(page, account({ problem: "session_expired" }));
    await page.evaluate(() => window.app.fake.reply("desktop_password_sign_in", null));
    await dialog.locator(".sign-in-primary").click();
    await expect.poll(() => message(dialog)).toBe("Your session has ended. Sign in again to continue.");
    expect(await dialog.locator("#sign-in-password").inputValue()).toBe("");
    await page.close();
  });

  it("cancels a password sign-in when closed, but not a browser sign-in", async () => {
    const { page, dialog } = await openDialog();
    // The password sign-in waits on the security check until the test lets go.
    await page.evaluate(() => window.app.fake.handle("desktop_password_sign_in", () => new Promise(() => {})));
    await dialog.locator("#sign-in-email").fill("ada@vantor.test");
    await dialog.locator("#sign-in-password").fill("hunter2hunter2");
    await dialog.locator(".sign-in-primary").click();
    await send(page, account({ status: "signing_in" }));
    await expect.poll(() => dialog.locator(".sign-in-primary").textContent()).toBe("Signing in…");
    expect(await dialog.locator(".sign-in-primary").isDisabled()).toBe(true);
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    expect(await calls(page, "desktop_cancel_sign_in")).toHaveLength(1);

    await send(page, account({ status: "signed_out" }));
    await page.locator(".header-actions .button", { hasText: "Sign in" }).click();
    await dialog.locator(".sign-in-apple").click();
    await expect.poll(() => calls(page, "desktop_sign_in")).toEqual([{ provider: "apple" }]);
    await send(page, account({ status: "signing_in" }));
    const notice = dialog.locator(".sign-in-options .sign-in-notice");
    await notice.waitFor();
    expect(await notice.locator("strong").textContent()).toBe("Continue in your browser");
    expect(await notice.locator("p").textContent()).toBe("Finish signing in in your browser, then come back here.");
    expect(await dialog.locator(".sign-in-provider, .sign-in-form").count()).toBe(0);
    await notice.locator(".sign-in-link", { hasText: "Cancel sign-in" }).click();
    await expect.poll(async () => (await calls(page, "desktop_cancel_sign_in")).length).toBe(2);
    await dialog.locator(".sign-in-close").click();
    await dialog.waitFor({ state: "detached" });
    expect(await calls(page, "desktop_cancel_sign_in")).toHaveLength(2);
    await page.close();
  });

  it("opens the website's reset page when resets happen there", async () => {
    const { page, dialog } = await openDialog({ password_reset: { kind: "website" } });
    await dialog.locator(".sign-in-link", { hasText: "Forgot password?" }).click();
    await expect.poll(() => calls(page, "desktop_open_website")).toEqual([{ destination: "password_reset" }]);
    expect(await dialog.locator(".sign-in-title").textContent()).toBe("Sign in");
    expect(await dialog.locator("#sign-in-password").count()).toBe(1);

    await page.evaluate(() => window.app.fake.refuse("desktop_open_website", "Could not open your browser"));
    await dialog.locator(".sign-in-legal button", { hasText: "Terms" }).click();
    await expect.poll(() => message(dialog)).toBe("Could not open your browser. Please try again.");
    expect((await calls(page, "desktop_open_website")).at(-1)).toEqual({ destination: "terms" });
    await page.close();
  });

  it("mails a reset link from its own form otherwise", async () => {
    const { page, dialog } = await openDialog();
    await page.evaluate(() => window.app.fake.reply("desktop_reset_password", null));
    await dialog.locator(".sign-in-link", { hasText: "Forgot password?" }).click();
    await dialog.locator("#sign-in-email").fill("ada@vantor.test");
    await dialog.locator(".sign-in-primary").click();
    const notice = dialog.locator(".sign-in-options .sign-in-notice p");
    await notice.waitFor();
    expect(await notice.textContent()).toBe(
      "If ada@vantor.test has a Vantor account, we sent it a link to choose a new password.",
    );
    expect(await calls(page, "desktop_reset_password")).toEqual([{ email: "ada@vantor.test" }]);
    expect(await calls(page, "desktop_open_website")).toEqual([]);
    await page.close();
  });

  it("carries on with what the view asked for once the player is signed in", async () => {
    const page = await session.newPage();
    await page.goto(`${session.origin}/tests/browser/app.html?hold`);
    await page.waitForSelector(".app-header");
    await page.evaluate(
      (fields) => {
        // One game with artwork: the home shows the queue band once it has any.
        const game = { id: "game_moonfall", title: "Moonfall", platforms: ["windows"], artwork: "/art/moonfall.png" };
        const picture = `data:image/svg+xml,${encodeURIComponent("<svg xmlns='http://www.w3.org/2000/svg'/>")}`;
        window.app.fake
          .reply("desktop_catalog", { items: [game], nextCursor: null })
          .reply("desktop_artwork", picture)
          .refuse("desktop_front_page", "unavailable")
          .refuse("desktop_discovery", "unavailable")
          .reply("desktop_password_sign_in", null);
        window.app.connect(fields);
      },
      { account: signedOut },
    );
    await page.locator(".queue-band .button", { hasText: "Sign in" }).click();
    const dialog = page.locator("dialog.sign-in-dialog");
    expect(await dialog.locator(".sign-in-title").textContent()).toBe("Sign in to explore your queue");
    await dialog.locator("#sign-in-email").fill("ada@vantor.test");
    await dialog.locator("#sign-in-password").fill("hunter2hunter2");
    await dialog.locator(".sign-in-primary").click();
    await expect.poll(async () => (await calls(page, "desktop_password_sign_in")).length).toBe(1);
    expect(await page.locator("[data-page=queue]").count()).toBe(0);
    await send(page, account({ status: "signed_in", player: ada }));
    await dialog.waitFor({ state: "detached" });
    await page.waitForSelector("[data-page=queue]");
    await page.close();
  });

  it("opens by itself after a failed sign-out everywhere", async () => {
    const { page, dialog } = await openDialog();
    await dialog.locator(".sign-in-close").click();
    await dialog.waitFor({ state: "detached" });
    await send(page, account({ problem: "remote_sign_out_everywhere" }));
    await dialog.waitFor();
    expect(await dialog.locator(".sign-in-title").textContent()).toBe("Couldn’t sign out every device");
    expect(await message(dialog)).toBe(
      "You’re signed out here, but Vantor couldn’t finish signing out your other devices. Sign in and try Sign out everywhere again.",
    );
    expect(await calls(page, "desktop_cancel_sign_in")).toEqual([]);
    await page.close();
  });

  it("draws itself in light and dark", async () => {
    mkdirSync(outputFolder, { recursive: true });
    for (const scheme of ["light", "dark"] as const) {
      const { page, dialog } = await openDialog();
      await page.emulateMedia({ colorScheme: scheme });
      await expect.poll(() => page.evaluate(() => document.documentElement.dataset.theme)).toBe(scheme);
      await dialog.locator(".sign-in-link", { hasText: "Create account" }).click();
      await dialog.locator("#sign-in-email").fill("ada@vantor.test");
      const shot = await dialog.screenshot();
      writeFileSync(join(outputFolder, `sign-in-dialog-${scheme}.png`), shot);
      expect(distinctBytes(shot)).toBeGreaterThan(16);
      const colours = await dialog.evaluate((element) => {
        const style = getComputedStyle(element);
        return [style.backgroundColor, style.color];
      });
      expect(colours).toEqual(
        scheme === "light" ? ["rgb(255, 255, 255)", "rgb(29, 29, 31)"] : ["rgb(10, 10, 10)", "rgb(245, 245, 247)"],
      );
      await page.close();
    }
  });
});
