import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { expectClosedOnlyFromBackdrop } from "./backdrop";
import { distinctBytes, startSession, type BrowserSession } from "./session";

let session: BrowserSession;
beforeAll(async () => {
  session = await startSession();
});
afterAll(async () => {
  await session?.close();
});

async function open(query = ""): Promise<Page> {
  const page = await session.newPage();
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.goto(`${session.origin}/tests/browser/store.html${query}`);
  return page;
}

async function openGame(page: Page, game = "game_alpha"): Promise<void> {
  await page.waitForSelector(".avatar-button");
  await page.evaluate((id) => window.store.openGame(id), game);
  await page.waitForSelector(".store-page h1");
}

const calls = (page: Page, command: string) =>
  page.evaluate((name) => window.store.fake.callsOf(name as never).map((call) => call.args), command);

describe("the store pages against the fake desktop program", () => {
  it("shows a game with two trailers and three screenshots, and steps through the lightbox", async () => {
    const page = await open();
    await openGame(page);
    expect(await page.locator(".store-page h1").textContent()).toBe("Alpha Garden");
    const thumbs = page.locator(".gallery-thumbs button");
    await expect.poll(() => thumbs.count()).toBe(5);
    // The third screenshot is square: it moves behind the others as the icon.
    await expect
      .poll(() => thumbs.evaluateAll((buttons) => buttons.map((button) => button.getAttribute("aria-label"))))
      .toEqual(["Show trailer 1", "Show trailer 2", "Show image 1 of 3", "Show image 2 of 3", "Show image 3 of 3"]);
    expect(await page.locator(".gallery-thumbs").getAttribute("aria-label")).toBe("Alpha Garden media");
    expect(await thumbs.nth(0).getAttribute("aria-current")).toBe("true");
    expect(await page.locator(".game-trailer video").getAttribute("aria-label")).toBe("Alpha Garden trailer");

    await thumbs.nth(2).click();
    await page.locator(".gallery-open").click();
    const lightbox = page.locator("dialog.lightbox");
    await lightbox.waitFor();
    expect(await lightbox.getAttribute("aria-label")).toBe("Alpha Garden media");
    const position = () => lightbox.locator(".lightbox-position").textContent();
    await expect.poll(position).toBe("Alpha Garden · 3 / 5");
    // Each key's step is drawn after the key's event: wait for it.
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowRight");
    await expect.poll(position).toBe("Alpha Garden · 5 / 5");
    await expect.poll(() => lightbox.locator("img").getAttribute("alt")).toBe("Alpha Garden icon");
    await page.keyboard.press("ArrowRight");
    await expect.poll(position).toBe("Alpha Garden · 1 / 5");
    await expect.poll(() => lightbox.locator("video[controls]").count()).toBe(1);
    await page.keyboard.press("ArrowLeft");
    await expect.poll(position).toBe("Alpha Garden · 5 / 5");
    await lightbox.getByRole("button", { name: "Close" }).click();
    await expect.poll(() => page.locator("dialog.lightbox").count()).toBe(0);

    // The page's frame: the facts, the score, the rails; the marks failed to read, so Save says so.
    const rail = page.locator(".store-rail");
    expect(await rail.getAttribute("aria-label")).toBe("About Alpha Garden");
    expect(await rail.locator("dt").allTextContents()).toEqual(
      expect.arrayContaining(["Release date", "Developer", "Publisher", "Genre", "Price", "Age", "Plays"]),
    );
    expect(await page.locator(".player-score").textContent()).toContain("8.2 / 10");
    expect(await page.locator(".player-score").textContent()).toContain("1 vote");
    expect(await page.locator("#more-from").textContent()).toBe("More from Garden Works");
    expect(await page.locator(".title-pill-count").textContent()).toBe("1.2K");
    await page.locator(".buy-fallback button").click();
    await expect.poll(() => page.locator(".buy-fallback-note").textContent()).toBe("Saving isn’t available right now.");
    await page.locator(".title-pill", { hasText: "Share" }).click();
    await expect.poll(() => page.locator(".title-pill", { hasText: /Link copied|Couldn’t copy link/ }).count()).toBe(1);
    expect(distinctBytes(await page.screenshot())).toBeGreaterThan(16);

    // One column at the window's narrowest, the rail beside the page from 768 px.
    const railBeside = () =>
      page.evaluate(() => {
        const main = document.querySelector(".store-main")!.getBoundingClientRect();
        const side = document.querySelector(".store-rail")!.getBoundingClientRect();
        return side.left >= main.right && side.top < main.bottom;
      });
    for (const [width, beside] of [
      [760, false],
      [767, false],
      [768, true],
      [900, true],
      [1280, true],
    ] as const) {
      await page.setViewportSize({ width, height: 900 });
      expect(await railBeside(), `at ${width} px`).toBe(beside);
    }
    await page.close();
  });

  it("pages comments, keeps the posting key after a failure, and opens the updates dialog", async () => {
    const page = await open();
    await openGame(page);
    const comments = page.locator(".game-comments-section > .game-comments > li");
    await expect.poll(() => comments.count()).toBe(2);
    expect(await page.locator(".game-comments-total").textContent()).toBe(" · 3");
    expect(await page.locator(".game-comment-removed").textContent()).toBe("This comment isn’t available.");
    await page.getByRole("button", { name: "Show more comments" }).click();
    await expect.poll(() => comments.count()).toBe(3);
    expect(await page.getByRole("button", { name: "Show more comments" }).count()).toBe(0);
    await page.getByRole("button", { name: "Top" }).click();
    await expect.poll(() => comments.allTextContents()).toEqual([expect.stringContaining("Comment c9")]);
    expect((await calls(page, "desktop_game_comments")).at(-1)).toMatchObject({
      game: "game_alpha",
      query: { sort: "top", cursor: null },
      playerId: "u1",
    });

    const box = page.locator("#game-comment");
    const post = page.getByRole("button", { name: "Post comment" });
    await box.fill("😀".repeat(500));
    expect(await post.isDisabled()).toBe(false);
    expect(await page.locator(".comment-counter").textContent()).toBe("500/500");
    await box.fill("a".repeat(501));
    expect(await post.isDisabled()).toBe(true);
    expect(await page.locator(".comment-counter").getAttribute("class")).toContain("error");
    await box.fill("A lovely garden");
    await post.click();
    await expect
      .poll(() => page.locator(".idea-composer-status").textContent())
      .toBe("Your comment didn’t post. Try again.");
    await post.click();
    await expect
      .poll(
        async () =>
          (await calls(page, "desktop_game_page")).filter((c) => (c.action as { kind: string }).kind === "comment")
            .length,
      )
      .toBe(2);
    const posts = (await calls(page, "desktop_game_page")).filter(
      (c) => (c.action as { kind: string }).kind === "comment",
    );
    expect(posts[0]!.action).toEqual(posts[1]!.action);
    expect((posts[0]!.action as { body: string }).body).toBe("A lovely garden");

    const cards = page.locator(".game-update-card");
    expect(await cards.count()).toBe(2);
    expect(await cards.nth(0).locator(".game-update-excerpt").textContent()).toMatch(/…$/);
    await page.getByRole("button", { name: "See all updates" }).click();
    const dialog = page.locator("dialog.updates-dialog");
    await dialog.waitFor();
    expect(await dialog.locator("h2").textContent()).toBe("Alpha Garden updates");
    await expect.poll(() => dialog.locator("article").count()).toBe(2);
    await dialog.getByRole("button", { name: "Older updates" }).click();
    await expect.poll(() => dialog.locator("article").count()).toBe(3);
    expect(await dialog.locator("article").nth(2).textContent()).toContain(
      "This version shipped without release notes.",
    );
    expect(await dialog.locator("article h3").nth(2).textContent()).toBe("New version");
    expect(distinctBytes(await page.screenshot())).toBeGreaterThan(16);
    await page.keyboard.press("Escape");
    await expect.poll(() => page.locator("dialog.updates-dialog").count()).toBe(0);
    await page.close();
  });

  it("keeps the lightbox and the updates dialog open on a press on their own edge, and closes them outside", async () => {
    const page = await open();
    await openGame(page);
    // A screenshot opens in the lightbox.
    await page.locator(".gallery-thumbs button").nth(2).click();
    await page.locator(".gallery-open").click();
    await page.locator("dialog.lightbox[open]").waitFor();
    await expectClosedOnlyFromBackdrop(page, "dialog.lightbox[open]");
    await page.getByRole("button", { name: "See all updates" }).click();
    await page.locator("dialog.updates-dialog[open]").waitFor();
    await expectClosedOnlyFromBackdrop(page, "dialog.updates-dialog[open]");
    await page.close();
  });

  it("renews a failing trailer once, then says it couldn’t play", async () => {
    const page = await open();
    await openGame(page, "game_beta");
    await page.waitForSelector(".game-trailer-failed");
    expect(await page.locator(".game-trailer-failed").textContent()).toBe("The trailer couldn’t play right now.");
    expect(await page.locator(".game-trailer video").count()).toBe(0);
    const reads = (await calls(page, "desktop_game_detail")).filter((call) => call.game === "game_beta");
    expect(reads).toHaveLength(2);
    // Without a first page of comments the thread waits for "Try again".
    expect(await page.locator(".game-comments-failed").textContent()).toContain("Comments couldn’t load.");
    await page.close();
  });

  it("shows Upcoming and a jam page", async () => {
    const page = await open();
    await page.waitForSelector(".avatar-button");
    await page.locator(".app-nav > button", { hasText: "Upcoming" }).click();
    await page.waitForSelector("[data-page=upcoming]");
    expect(await page.locator(".jam-card").count()).toBe(4);
    const development = page.locator("[aria-labelledby=upcoming-development] .catalog-card");
    await expect.poll(() => development.count()).toBe(2);
    expect(await development.allTextContents()).toEqual([
      expect.stringContaining("Alpha Garden"),
      expect.stringContaining("Delta Drift"),
    ]);
    await page.getByRole("button", { name: "In development" }).click();
    expect(await page.getByRole("button", { name: "In development" }).getAttribute("aria-pressed")).toBe("true");
    expect(distinctBytes(await page.screenshot())).toBeGreaterThan(16);

    await page.locator(".jam-card").first().click();
    await page.waitForSelector("[data-page=jam] h1");
    expect(await page.locator("[data-page=jam] h1").textContent()).toMatch(/^Vantor Games Jam: /);
    expect(await page.locator(".jam-theme").textContent()).toMatch(/^Theme: /);
    expect(await page.locator(".jam-basics li").count()).toBe(5);
    await expect
      .poll(() => page.locator(".jam-cover img").evaluate((image: HTMLImageElement) => image.naturalWidth))
      .toBeGreaterThan(0);
    await page.getByRole("button", { name: /Play (the )?entries/ }).click();
    await page.getByRole("button", { name: "Game jam rules" }).click();
    const destinations = (await calls(page, "desktop_open_website")).map((call) => call.destination);
    expect(destinations).toEqual([{ jam: { slug: expect.any(String) } }, "jam_rules"]);
    expect(distinctBytes(await page.screenshot())).toBeGreaterThan(16);
    await page.getByRole("button", { name: "Game jams" }).click();
    await page.waitForSelector("[data-page=upcoming]");
    await page.close();
  });

  it("opens the discovery queue from the home's invitation", async () => {
    const page = await open();
    await page.waitForSelector(".avatar-button");
    await page.getByRole("button", { name: "Vantor Games home" }).click();
    await page.waitForSelector(".queue-band");
    await page.getByRole("button", { name: "Start your queue" }).click();
    await page.waitForSelector("[data-page=queue] #queue-game");
    await page.close();
  });

  it("steps through the queue and reports each response once", async () => {
    const page = await open("?queue");
    await page.waitForSelector("#queue-game");
    const feedback = async () =>
      (await calls(page, "desktop_discovery"))
        .map((call) => call.action as { kind: string; gameId?: string; action?: string })
        .filter((action) => action.kind === "feedback")
        .map((action) => `${action.action}:${action.gameId}`);
    await expect.poll(() => page.locator("#queue-game").textContent()).toBe("Gamma Puzzles");
    expect(await page.locator(".queue-counter").textContent()).toBe("1 of 2");
    await page.getByRole("button", { name: "Next in queue" }).click();
    await expect.poll(() => page.locator("#queue-game").textContent()).toBe("Beta Rally");
    await page.getByRole("button", { name: "Back to the previous game" }).click();
    await page.getByRole("button", { name: "Next in queue" }).click();
    await page.getByRole("button", { name: "Not interested" }).click();
    await expect.poll(() => page.locator("h1").textContent()).toBe("You’ve seen your whole queue");
    expect(distinctBytes(await page.screenshot())).toBeGreaterThan(16);
    await page.getByRole("button", { name: "Start over" }).click();
    await page.getByRole("button", { name: "View game" }).click();
    await expect
      .poll(feedback)
      .toEqual([
        "impression:game_gamma",
        "skip:game_gamma",
        "impression:game_beta",
        "not_interested:game_beta",
        "open:game_gamma",
      ]);
    expect(await page.evaluate(() => window.store.opened)).toEqual(["game_gamma"]);
    expect(distinctBytes(await page.screenshot())).toBeGreaterThan(16);
    await page.close();
  });
});
