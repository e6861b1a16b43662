"""The account, settings, ideas and passport pages in the real desktop
program, against the seeded platform stand-in: a new account's first run
(birthday, handle, the notifications offer), the download limit and hours
as the daemon's library snapshot keeps them, start at login and its
autostart entry, the library moved to a chosen folder, the profile editor,
a referral, the Idea Board and an idea of the stand-in, an idea posted with
an image, liked, commented and claimed, a stamp's picture, and a saved game.

The program runs with "--automation" (test builds only) under WebKitGTK's
WebDriver, on a virtual display in a throw-away home (with-display.sh).
The steps run in order on one program; pictures of each page, light and
dark, go to VANTOR_TEST_OUTPUT.

account_pages_road_test.py PROGRAM STANDIN SAMPLE_GAME
"""
import base64
import hashlib
import json
import os
import ssl
import subprocess
import sys
import time
import unittest
import urllib.request

from webdriver_support import RoadPage, http, wait_until

PROGRAM = sys.argv[1]
STANDIN = sys.argv[2]
SAMPLE_GAME = sys.argv[3]
EMAIL = "player@vantor.test"
PASSWORD = "local-player-password"


def picker_windows():
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Move Vantor games to"],
                          capture_output=True, text=True).stdout.split()


class AccountPagesRoadTest(RoadPage):
    program, standin_script, sample_game, shots = PROGRAM, STANDIN, SAMPLE_GAME, "pages"

    # --- helpers ----------------------------------------------------------------

    def text(self, selector):
        return self.script("return document.querySelector(arguments[0])?.textContent ?? null", selector)

    def logged(self, method, path):
        return [e for e in http("GET", self.control + "/log") if e["method"] == method and e["path"] == path]

    def body_of(self, entry):
        return json.loads(bytes.fromhex(entry["body_hex"]) or b"null")

    def journal_preferences(self):
        """The download preferences in the daemon's library journal, read from its files."""
        data = self.data_dir()
        found = []
        for folder, _, files in os.walk(data or "/nonexistent"):
            for name in files:
                try:
                    with open(os.path.join(folder, name), "rb") as f:
                        value = json.loads(f.read())
                except (OSError, ValueError):
                    continue
                stack = [value]
                while stack:
                    node = stack.pop()
                    if isinstance(node, dict):
                        if isinstance(node.get("preferences"), dict):
                            found.append(node["preferences"])
                        stack.extend(node.values())
                    elif isinstance(node, list):
                        stack.extend(node)
        return found

    def fetch(self, path):
        """A GET on the stand-in's platform origin, trusting its certificate authority."""
        context = ssl.create_default_context(cafile=self.endpoints["ca_bundle"])
        with urllib.request.urlopen(self.endpoints["api_origin"] + path, context=context, timeout=30) as answer:
            return answer.read()

    # --- the steps --------------------------------------------------------------

    def test_01_a_new_account_goes_through_its_first_run(self):
        self.start_program()
        self.assertTrue(self.eventually("return document.querySelector('.app-header') !== null"))
        http("POST", self.control + "/captcha", {"mode": "token"})
        self.sign_in(EMAIL, PASSWORD)
        saved = self.logged("PUT", "/v1/identity/me/age-declaration")
        self.assertEqual(len(saved), 1, "the birthday was saved once")
        setup = self.logged("POST", "/v1/identity/me/profile/setup")
        self.assertEqual(len(setup), 1, "the profile was set up once")
        self.assertEqual(self.body_of(setup[0]).get("handle"), "road_player")
        self.shot("signed-in")

    def test_02_downloads_set_the_limit_and_hours(self):
        self.open_link("vantor-desktop://settings/downloads", "#settings-downloads select:not([disabled])")
        self.set_value("[aria-label='Download bandwidth limit']", "5242880")
        self.assertTrue(wait_until(lambda: any(p.get("bytesPerSecond") == 5242880
                                               for p in self.journal_preferences()), 30),
                        f"the limit reached the daemon: {self.journal_preferences()}")
        self.set_value("#download-start", "1320")
        self.assertTrue(self.eventually("return document.querySelector('#download-start')?.value === '1320'"))
        self.set_value("#download-end", "360")
        self.assertTrue(self.eventually("return document.querySelector('#download-end')?.value === '360'"))
        self.shot("settings-downloads", "#settings-downloads")
        # A fresh page reads them back from the library snapshot alone.
        self.script("window.beforeReload = true; location.reload();")
        self.assertTrue(self.eventually("return !window.beforeReload && !!document.querySelector('.avatar-button')"),
                        "the page loads again: " + self.describe())
        self.open_link("vantor-desktop://settings/downloads", "#settings-downloads select:not([disabled])")
        self.assertEqual(self.script("return [document.querySelector(\"[aria-label='Download bandwidth limit']\")"
                                     ".value, document.querySelector('#download-start').value,"
                                     " document.querySelector('#download-end').value]"), ["5242880", "1320", "360"],
                         self.describe())
        self.assertNotIn("Any time", self.text("#settings-downloads"))

    def test_03_start_at_login_writes_and_removes_the_autostart_entry(self):
        entry = os.path.join(os.environ["XDG_CONFIG_HOME"], "autostart", "Vantor.desktop")
        self.open_link("vantor-desktop://settings/computer", "#open-at-login:not([disabled])")
        self.assertFalse(os.path.exists(entry))
        # No tray shows the program's icon here: closing the window minimizes it, and the words say so.
        self.assertIn("Start Vantor Games minimized when you sign in.", self.text("#settings-computer"))
        self.assertNotIn("system tray", self.text("#settings-computer"))
        self.click("#open-at-login")
        self.assertTrue(wait_until(lambda: os.path.exists(entry), 20), "the autostart entry appears")
        with open(entry, encoding="utf-8") as f:
            text = f.read()
        self.assertIn("--background", text)
        self.assertTrue(self.eventually("return document.querySelector('#open-at-login')?.checked === true"))
        self.shot("settings-computer", "#settings-computer")
        self.click("#open-at-login:not([disabled])")
        self.assertTrue(wait_until(lambda: not os.path.exists(entry), 20), "the autostart entry goes")

    def test_04_storage_moves_the_library(self):
        target = os.path.join(self.dir, "Moved games")
        os.makedirs(target)
        self.open_link("vantor-desktop://settings/storage", "#settings-storage")
        before = self.text("#settings-storage .storage-facts .mono")
        self.click("#settings-storage button", "Move library")
        self.click("dialog button", "Choose location")
        # The system's folder picker, as a person uses it: it opens on its
        # recent files, so Home first, then the location pasted and Select
        # (its buttons sit at the window's lower right, Select rightmost).
        # Pasted, not typed: the location's completion runs behind the keys
        # on a loaded machine and can end a typed path with its own text.
        window = wait_until(lambda: picker_windows(), 20)
        self.assertTrue(window, "the folder picker opens")
        picker = window[-1]
        clipboard = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-i"], stdin=subprocess.PIPE,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(clipboard.wait, 5)
        self.addCleanup(clipboard.kill)
        clipboard.stdin.write(target.encode())
        clipboard.stdin.close()
        # A loaded machine may lay the window out late: a few tries, each from Home.
        for attempt in range(3):
            # No window manager runs here: the picker is raised by hand, over the main window.
            subprocess.run(["xdotool", "windowraise", picker], check=False)
            subprocess.run(["xdotool", "windowfocus", "--sync", picker], check=False)
            time.sleep(1.5)
            subprocess.run(["xdotool", "mousemove", "--window", picker, "57", "59", "click", "1"], check=True)
            time.sleep(1)
            # What an earlier try left in the location is replaced, not added to.
            subprocess.run(["xdotool", "key", "ctrl+l", "ctrl+a", "ctrl+v"], check=True)
            time.sleep(1)
            subprocess.run(["import", "-window", "root",
                            os.path.join(self.output, f"pages-folder-picker-{attempt + 1}.png")], check=False)
            geometry = dict(line.split("=", 1) for line in subprocess.run(
                ["xdotool", "getwindowgeometry", "--shell", picker], capture_output=True, text=True).stdout.split())
            subprocess.run(["xdotool", "mousemove", "--window", picker, str(int(geometry["WIDTH"]) - 40),
                            str(int(geometry["HEIGHT"]) - 22), "click", "1"], check=True)
            if wait_until(lambda: not picker_windows(), 10):
                break
        else:
            subprocess.run(["xdotool", "key", "Escape"], check=False)
            self.fail("the folder picker takes the pasted folder")
        moved = self.eventually("const at = document.querySelector('#settings-storage .storage-facts .mono');"
                                "return at && at.textContent.startsWith(arguments[0]) ? at.textContent : null;",
                                target, seconds=60)
        self.assertTrue(moved, f"the library moved from {before}: {self.describe()}")
        self.shot("settings-storage", "#settings-storage")

    def test_05_profile_and_referral(self):
        self.open_link("vantor-desktop://account", "[data-page=account] .account-profile input[name=displayName]")
        self.set_value(".account-profile input[name=displayName]", "Road Runner")
        self.click(".account-profile button[type=submit]", "Save display name")
        self.assertTrue(wait_until(lambda: self.logged("PATCH", "/v1/identity/me/profile"), 30), "the name is saved")
        self.assertEqual(self.body_of(self.logged("PATCH", "/v1/identity/me/profile")[0]).get("displayName"),
                         "Road Runner")
        # Saved: the name is the stored one, so there is nothing left to save.
        self.assertTrue(self.eventually("const form = document.querySelector('.account-profile form');"
                                        "return form?.querySelector('input[name=displayName]').value === 'Road Runner'"
                                        " && form.querySelector('button[type=submit]').disabled;", seconds=30),
                        self.describe())
        self.set_value(".referral-invite input[name=email]", "friend@example.com")
        self.click(".referral-invite button[type=submit]", "Send invite")
        self.assertTrue(wait_until(lambda: self.logged("POST", "/v1/referrals/invitations"), 30), "invited")
        self.assertEqual(self.body_of(self.logged("POST", "/v1/referrals/invitations")[0]).get("email"),
                         "friend@example.com")
        self.assertTrue(self.eventually("return !!document.querySelector('.referral-message')"), self.describe())
        self.shot("account", ".account-referrals")

    def test_06_the_board_and_an_idea_of_the_platform(self):
        self.open_link("vantor-desktop://ideas", "[data-page=ideas] .idea-tile")
        self.assertTrue(self.logged("GET", "/v1/ideas"))
        self.assertIn("Floating gardens", self.text("[data-page=ideas] .idea-grid"))
        self.shot("ideas")
        self.click(".idea-tile", "Floating gardens")
        self.assertTrue(self.eventually("return !!document.querySelector('[data-page=idea] .idea-comment')"),
                        self.describe())
        self.assertIn("I would play this.", self.text("[data-page=idea] .idea-comments"))
        self.assertTrue(self.eventually("const image = document.querySelector('[data-page=idea] .idea-images img');"
                                        "return !!image && image.complete && image.naturalWidth > 0;"),
                        "the idea's picture shows: " + self.describe())
        self.shot("idea")

    def test_07_an_idea_posted_with_an_image_liked_commented_and_claimed(self):
        self.open_link("vantor-desktop://ideas", "[data-page=ideas] .page-title button")
        self.click("[data-page=ideas] .page-title button", "Post an idea")
        self.assertTrue(self.eventually("return !!document.querySelector('[data-page=idea-post] form')"))
        self.set_value("[data-page=idea-post] input[type=text]", "A lighthouse on the road")
        self.set_value("[data-page=idea-post] textarea", "Keep the lamp lit for the ships that pass.")
        png = self.fetch("/passport/post.png")
        self.assertTrue(self.script(
            "const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));"
            "const input = document.querySelector('[data-page=idea-post] input[type=file]');"
            "const files = new DataTransfer(); files.items.add(new File([bytes], 'lamp.png', { type: 'image/png' }));"
            "input.files = files.files; input.dispatchEvent(new Event('change', { bubbles: true })); return true;",
            base64.b64encode(png).decode()))
        self.assertTrue(self.eventually("return !!document.querySelector('.idea-thumbs li')"), self.describe())
        self.click("[data-page=idea-post] button[type=submit]")
        self.assertTrue(self.eventually("return document.querySelector('[data-page=idea] h1')?.textContent"
                                        " === 'A lighthouse on the road'", seconds=60), self.describe())
        posts = self.logged("POST", "/v1/ideas")
        self.assertEqual(len(posts), 1, "posted once")
        self.assertEqual(len(self.body_of(posts[0]).get("imageIds", [])), 1, "with its image")
        uploads = [e for e in http("GET", self.control + "/log") if e["method"] == "PUT"
                   and e["path"].startswith("/uploads/")]
        self.assertEqual(len(uploads), 1, "the image was uploaded once")
        self.assertEqual(bytes.fromhex(uploads[0]["body_hex"]), png, "the bytes chosen were uploaded")

        self.click("[data-page=idea] .idea-actions button", "Like")
        self.assertTrue(self.eventually("return [...document.querySelectorAll('[data-page=idea] .idea-actions button')]"
                                        ".some((b) => (b.getAttribute('aria-label') ?? '').startsWith('Liked'))"),
                        self.describe())
        self.assertTrue([e for e in http("GET", self.control + "/log")
                         if e["method"] == "PUT" and e["path"].endswith("/like")])
        self.set_value("#idea-comment", "I would sail there.")
        self.click(".idea-composer button[type=submit]")
        # The stand-in's comment list is its sample one; the post and its count show.
        self.assertTrue(self.eventually("return document.querySelector('.idea-composer-status')?.textContent"
                                        " === 'Posted.' && document.querySelector('#idea-comments-title')"
                                        ".textContent === '1 comment'"), self.describe())
        comments = [e for e in http("GET", self.control + "/log")
                    if e["method"] == "POST" and e["path"].endswith("/comments")]
        self.assertEqual(len(comments), 1)
        self.assertEqual(self.body_of(comments[0]).get("body"), "I would sail there.")
        self.click(".claim-actions button", "make this")
        self.assertTrue(self.eventually("return [...document.querySelectorAll('.claim-actions button')]"
                                        ".some((b) => b.textContent.includes('Release my claim'))"), self.describe())
        self.assertTrue([e for e in http("GET", self.control + "/log")
                         if e["method"] == "POST" and e["path"].endswith("/claims")])
        self.shot("idea-posted")

    def test_08_a_stamp_shows_its_picture(self):
        picture = self.fetch("/passport/stamp.png")
        media = [{"contentType": "image/png", "url": self.endpoints["api_origin"] + "/passport/stamp.png",
                  "digestSha256": hashlib.sha256(picture).hexdigest()}]
        item = {"ownedItemId": "owned_stamp", "definitionId": "def_stamp", "obtainedAt": "2026-01-02T03:04:05Z",
                "presentation": {"name": "Road stamp", "media": media}}
        http("POST", self.control + "/script", {"path": "/v1/passport/me/items", "status": 200, "times": 20,
                                                "headers": [["Content-Type", "application/json"]],
                                                "body": json.dumps({"items": [item], "nextCursor": None})})
        self.open_link("vantor-desktop://passport", "[data-page=passport] .passport-card")
        self.assertTrue(self.eventually("const image = document.querySelector('.passport-card img');"
                                        "return !!image && image.complete && image.naturalWidth > 0;"),
                        "the stamp's picture shows: " + self.describe())
        self.assertTrue(self.script("return document.querySelector('.passport-card img').src.startsWith('data:')"))
        self.assertTrue(self.logged("GET", "/passport/stamp.png"))
        self.shot("passport")

    def test_09_a_game_of_the_library_is_saved(self):
        self.open_sample_game()
        self.click(".game-acquisition .buy-action", "Install game")
        self.assertTrue(self.until_buy_action("Play", seconds=180), "installed: " + self.describe())
        self.open_link("vantor-desktop://library", "[data-page=library] .library-item")
        self.click("[data-page=library] button[aria-label='Save Sample Game']")
        self.assertTrue(wait_until(lambda: [e for e in http("GET", self.control + "/log")
                                            if e["method"] in ("PUT", "PATCH")
                                            and e["path"].startswith("/v1/me/library/games/")], 30),
                        "the save reached the platform")
        self.assertTrue(self.eventually("return !!document.querySelector(\"button[aria-label='Saved Sample Game']\")"),
                        self.describe())
        self.click("[data-page=library] .games-segments button", "Saved")
        self.assertTrue(self.eventually("return [...document.querySelectorAll('.library-item')]"
                                        ".some((i) => i.textContent.includes('Sample Game'))"), self.describe())
        self.shot("library-saved")

    def test_10_the_assistant_streams_a_turn_stopped_and_tried_again(self):
        stream = "/v1/store/assistant/turns:stream"
        start = {"threadId": "sth_0123456789ABCDEFGHJKMNPQRS", "turnId": "sat_0123456789ABCDEFGHJKMNPQRS",
                 "replay": False}
        events = [("start", start)] + [("text", {"text": "Looking "})] * 60
        body = "".join(f"event: {name}\r\ndata: {json.dumps(data)}\r\n\r\n" for name, data in events)
        # A slow answer: one piece every 300 ms, so the stop comes mid-turn.
        http("POST", self.control + "/script", {"path": stream, "status": 200, "chunked": True, "chunk_size": 64,
                                                "chunk_delay_ms": 300, "body": body,
                                                "headers": [["Content-Type", "text/event-stream"]]})
        self.click(".avatar-button")
        self.click("[role=menuitem]", "Ask Vantor")
        self.assertTrue(self.eventually("return !!document.querySelector('[data-ask-dock]')"), self.describe())
        self.set_value(".ask-composer textarea", "a calm game about lighthouses")
        self.click(".ask-send[aria-label=Send]")
        self.assertTrue(self.eventually("return !!document.querySelector('.ask-caret')"
                                        " && document.querySelector('.ask-bot .ask-text')?.textContent"
                                        ".includes('Looking')", seconds=30), "the answer streams: " + self.describe())
        self.shot("assistant-streaming", "[data-ask-dock]")
        self.click(".ask-send[aria-label=Stop]")
        self.assertTrue(self.eventually("return [...document.querySelectorAll('.ask-note')]"
                                        ".some((n) => n.textContent === 'Stopped.')"), self.describe())
        cut = self.script("return document.querySelector('.ask-bot .ask-text').textContent")
        self.assertLess(cut.count("Looking"), 60, "stopped before the stream's end")
        first = wait_until(lambda: [e for e in self.logged("POST", stream) if e.get("end") or e.get("disconnected")],
                           30)
        self.assertTrue(first, "the stopped turn's request ended")
        self.click(".ask-chip", "Try again")
        self.assertTrue(self.eventually("return [...document.querySelectorAll('.ask-bot .ask-text')]"
                                        ".some((t) => t.textContent === 'Try Sample Game.')", seconds=30),
                        "the retried turn is answered: " + self.describe())
        turns = self.logged("POST", stream)
        self.assertEqual(len(turns), 2, "one request for the turn, one for its retry")
        keys = [next((v for n, v in turn["headers"] if n.lower() == "idempotency-key"), None) for turn in turns]
        self.assertEqual(keys[0], keys[1], f"the retry repeats the turn's key: {keys}")
        self.assertIsNotNone(keys[0])
        self.shot("assistant-answered", "[data-ask-dock]")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
