"""Buying in the real desktop program: a paid game bought on the hosted
checkout page and installed until "Play", a Sparks pack paid to its
receipt with the header's balance, an item bought with those Sparks,
its receipt and refund status in the purchase history, and a private test
joined from its link.

The program runs with "--automation" (test builds only) under WebKitGTK's
WebDriver, on a virtual display in a throw-away home (with-display.sh),
with its own daemon signed in on the seeded platform stand-in. The hosted
checkout page is the stand-in's, reached through its web proxy; the test
settles each payment at the stand-in, as the provider's confirmation would.
Checked by the page's DOM, the stand-in's request log and its checkout
page hits; screenshots go to VANTOR_TEST_OUTPUT.

commerce_road_test.py PROGRAM STANDIN SAMPLE_GAME
"""
import json
import os
import re
import subprocess
import sys
import unittest

from webdriver_support import RoadPage, http, wait_until

PROGRAM = sys.argv[1]
STANDIN = sys.argv[2]
SAMPLE_GAME = sys.argv[3]
EMAIL = "player@vantor.test"
PASSWORD = "local-player-password"
GAME = "game_sample"


def paid_detail(folder, endpoints):
    """The sample game's detail as a paid game of 19.99 EUR."""
    with open(os.path.join(folder, "catalogue", f"{GAME}.json"), encoding="utf-8") as f:
        text = f.read()
    text = text.replace("{api}", endpoints["api_origin"]).replace("{cdn}", endpoints["cdn_origin"])
    game = json.loads(text)
    game["accessModel"] = "paid"
    game["price"] = {"currency": "EUR", "baseMinor": 1999, "finalMinor": 1999, "discountPercent": 0,
                     "dealEndsAt": None, "purchasable": True}
    return json.dumps(game)


class CommerceRoadTest(RoadPage):
    program, standin_script, sample_game, shots = PROGRAM, STANDIN, SAMPLE_GAME, "commerce"

    def hits(self, prefix):
        return [path for path in http("GET", self.control + "/checkout/hits") if path.startswith(prefix)]

    def logged(self, method, pattern):
        return [entry for entry in http("GET", self.control + "/log")
                if entry["method"] == method and re.fullmatch(pattern, entry["path"])]

    def payment_window(self):
        return self.eventually("return !!document.querySelector('dialog.checkout-modal[open] #checkout-title')",
                               seconds=30)

    def close_payment(self):
        self.click("dialog.checkout-modal button[aria-label='Close payment']")
        self.assertTrue(self.eventually("return !document.querySelector('dialog.checkout-modal')", seconds=30),
                        "the payment window closes: " + self.describe())

    def test_the_purchases(self):
        fixtures = os.path.dirname(os.path.abspath(self.standin_script))
        http("POST", self.control + "/script", {
            "path": f"/v1/store/games/{GAME}", "status": 200, "times": 1000,
            "headers": [["Content-Type", "application/json"]], "body": paid_detail(fixtures, self.endpoints)})
        http("POST", self.control + "/captcha", {"mode": "token"})
        self.start_program()
        self.assertTrue(self.eventually("return document.querySelector('.app-header') !== null"))
        self.sign_in(EMAIL, PASSWORD)

        # A paid game: its price, bought on the hosted page.
        self.open_sample_game()
        # The price as the page's locale writes it (a space may come between the sign and the amount).
        label = self.eventually("const t = document.querySelector('.game-acquisition .buy-action')?.textContent;"
                                "return t && /^Buy €\\s?19\\.99$/.test(t) ? t : null;")
        self.assertTrue(label, self.panel())
        self.shot("game-price", ".game-acquisition")
        self.click(".game-acquisition .buy-action", label)
        self.assertTrue(self.payment_window(), "the payment window opens: " + self.describe())
        created = wait_until(lambda: self.logged("POST", f"/v1/store/games/{GAME}/purchases"), 30)
        self.assertEqual(len(created), 1, "one purchase created")
        self.assertTrue(wait_until(lambda: self.hits("/g/pay/cs_live_"), 30), "the hosted page was loaded")
        # The program lays the hosted page over the window's body: the body keeps to the view's bounds.
        left, top, width, height, inner_width, inner_height = self.script(
            "const r = document.querySelector('dialog.checkout-modal .checkout-body').getBoundingClientRect();"
            "return [r.left, r.top, r.width, r.height, innerWidth, innerHeight];")
        column = min(inner_width - 64, 720)
        for got, want in zip((left, top, width, height),
                             ((inner_width - column) / 2 + 1, 88, column - 2, inner_height - 121)):
            self.assertAlmostEqual(got, want, delta=1, msg=f"body at {left, top, width, height}")
        self.shot("game-payment")
        self.display_shot("game-payment")

        # Paid at the provider: closing the window checks the purchase, the game is owned and installs.
        record = wait_until(lambda: self.purchase_id(), 30)
        self.assertTrue(record, "the daemon keeps the purchase")
        http("POST", self.control + "/store/game-purchases/settle", {"purchaseId": record, "state": "paid"})
        self.close_payment()
        # Until the read that the closing starts comes back, the page may show
        # the purchase pending, its check disabled. A check offered enabled is
        # pressed, once: found and pressed in one step, since the read may end
        # the pending state at any moment.
        checked = []

        def installable():
            state = self.script(
                "const label = document.querySelector('.game-acquisition .buy-action')?.textContent;"
                "if (label === 'Install game') return 'install';"
                "const check = document.querySelector('.game-acquisition .buy-check');"
                "if (arguments[0] || !check || check.disabled) return null;"
                "check.click(); return 'checked';", bool(checked))
            if state == "checked":
                checked.append(True)
            return state == "install"

        self.assertTrue(wait_until(installable, 60, step=self.step), self.describe())
        self.assertTrue(self.logged("GET", f"/v1/me/game-purchases/{record}"), "the purchase was read back")
        self.click(".game-acquisition .buy-action", "Install game")
        self.assertEqual(self.until_buy_action("Play", seconds=180), "Play", self.describe())
        self.shot("game-owned", ".game-acquisition")

        # A Sparks pack: the hosted page, then the receipt and the header's balance.
        http("POST", self.control + "/items/settings", {"balance": {"amount": 1000, "revision": 5}})
        self.click(".sparks-button")
        self.assertTrue(self.eventually("return !!document.querySelector('[data-page=sparks] .sparks-pack')"),
                        self.describe())
        self.shot("sparks-packs")
        self.click("[data-page=sparks] .sparks-pack button[aria-label^='Buy 500 Sparks']")
        self.assertTrue(self.payment_window(), "the payment window opens: " + self.describe())
        self.assertTrue(wait_until(lambda: self.hits("/c/pay/cs_live_"), 30), "the hosted page was loaded")
        order = self.eventually("return document.querySelector('.sparks-order')?.textContent ?? null", seconds=30)
        self.assertRegex(order or "", r"^Order spo_[0-9a-f]{16}$")
        self.assertEqual(len(http("GET", self.control + "/store/sparks/keys")), 1, "one order key posted")
        self.shot("sparks-payment")
        self.display_shot("sparks-payment")
        http("POST", self.control + "/store/sparks/settle", {"status": "paid"})
        http("POST", self.control + "/items/settings", {"balance": {"amount": 1500, "revision": 6}})
        # The order's watch finds it paid and credited, and the program closes its payment window.
        self.assertTrue(self.eventually("return !!document.querySelector('.sparks-purchase.sparks-credited')",
                                        seconds=150), "the pack is credited: " + self.describe())
        self.assertTrue(self.eventually("return !document.querySelector('dialog.checkout-modal')", seconds=30),
                        "the payment window closes once credited: " + self.describe())
        # The header and the page show the new balance, grouped as the locale writes numbers.
        for where in (".sparks-button .amount", ".sparks-balance-value"):
            self.assertEqual(self.eventually(
                "const t = document.querySelector(arguments[0])?.textContent ?? '';"
                "const digits = t.replace(/\\D/g, ''); return digits === '1500' ? digits : null;", where,
                seconds=60), "1500", where + self.describe())
        self.shot("sparks-receipt", ".sparks-purchase")

        # An item in the shop, paid in Sparks: reviewed, accepted, delivered.
        self.click("nav button, nav a, .app-header button", "Shop")
        self.click(".shop-game .item-card .item-name", "Lantern")
        self.click("dialog[open] button[aria-label^='Buy Lantern for 40 Sparks']")
        self.assertTrue(self.eventually(
            "const b = [...document.querySelectorAll('dialog[open] .dialog-actions button')]"
            "  .find((e) => e.textContent.startsWith('Buy for 40') && !e.disabled && e.dataset.confirms === 'armed');"
            "if (!b) return false; b.click(); return true;", seconds=60), self.dialogs())
        self.assertEqual(self.eventually("const h = document.querySelector('dialog[open] h3')?.textContent;"
                                         "return h === 'Purchase complete' ? h : null;", seconds=60),
                         "Purchase complete", self.dialogs())
        # The stand-in's shop lists a Lantern of two games: either one.
        base = "/v1/games/game_(sample|orbit)/economy/purchase-requests"
        self.assertEqual(len(self.logged("POST", base)), 1, "one purchase request")
        self.assertEqual(len(self.logged("POST", base + "/[0-9a-f-]{36}:accept")), 1, "one accept")
        self.shot("item-bought", "dialog[open]")

        # Its receipt in the purchase history, and the refund status asked for that purchase.
        receipt = "receipt_" + "ab" * 20
        self.script_json("/v1/economy/me/receipts", {
            "schema": "vantor.economy.player-receipts.v1", "nextCursor": None, "receipts": [{
                "receiptId": receipt, "commandId": "cmd_lantern_1", "operation": "CATALOG_PURCHASE",
                "status": "completed", "createdAt": "2026-12-01T10:00:00Z",
                "purchase": {"gameName": "Sample Game", "totalSparks": 40,
                             "items": [{"name": "Lantern", "quantity": 1, "sparks": 40}]}}]})
        self.script_json("/v1/economy/me/refunds/cmd_lantern_1", {
            "schema": "vantor.economy.refund-status.v1", "originalCommandId": "cmd_lantern_1",
            "refunds": [{"kind": "refund", "status": "processing", "createdAt": "2026-12-02T10:00:00Z"}]})
        self.click("dialog[open] .dialog-actions button", "View purchases")
        self.assertTrue(self.eventually(
            "return [...document.querySelectorAll('[data-page=purchases] .purchase-row')]"
            "  .some((r) => r.textContent.includes(arguments[0]));", "Receipt …" + receipt[-8:]), self.describe())
        self.click("[data-page=purchases] .purchase-row button", "Refund status")
        refund = self.eventually("return document.querySelector('[data-page=purchases] .purchase-refund')"
                                 "?.textContent ?? null", seconds=30)
        self.assertRegex(refund or "", r"^Refund \S.* · ", self.describe())
        self.assertEqual(len(self.logged("GET", "/v1/economy/me/refunds/cmd_lantern_1")), 1, "one refund query")
        self.shot("purchase-history", ".purchase-refund")

        # A private test from its link, handed to the running program: the library's invitation, joined.
        token = "Ab" * 21 + "A"
        handed = subprocess.Popen([self.program, f"vantor-desktop://test#token={token}"], env=self.env)
        try:
            self.assertTrue(self.eventually(
                "return !!document.querySelector('[data-page=library] .private-tests .private-test-card')",
                seconds=60), self.describe())
            self.shot("private-test-invitation", ".private-test-card")
            self.click(".private-test-card button", "Join private test")
            self.assertEqual(self.eventually(
                "const t = [...document.querySelectorAll('.private-test-card p')].map((p) => p.textContent)"
                "  .find((t) => t.startsWith('Version ')); return t ?? null;", seconds=60), "Version 1.0.0",
                self.describe())
            redeemed = self.logged("POST", "/v1/private-version-links:redeem")
            self.assertEqual(len(redeemed), 1, "one redeem")
            self.assertEqual(json.loads(bytes.fromhex(redeemed[0]["body_hex"])), {"token": token})
            self.shot("private-test-joined", ".private-test-card")
        finally:
            handed.wait(30)

    def script_json(self, path, body):
        http("POST", self.control + "/script", {"path": path, "status": 200, "times": 100,
                                                "headers": [["Content-Type", "application/json"]],
                                                "body": json.dumps(body)})

    def dialogs(self):
        return "\ndialogs: " + str(self.script(
            "return [...document.querySelectorAll('dialog')].map((d) => d.outerHTML.replace(/<svg.*?<\\/svg>/g, '').replace(/data:[^\"]{80,}/g, 'data:…')).join('\\n').slice(-3000)"))

    def panel(self):
        return "\npanel: " + str(self.script(
            "return document.querySelector('.game-acquisition')?.outerHTML ?? document.body.innerText.slice(0, 2000)"))

    def purchase_id(self):
        """The purchase id of the daemon's game purchase record, once written."""
        data = self.data_dir()
        if not data:
            return None
        for root, _, files in os.walk(data):
            for name in files:
                try:
                    with open(os.path.join(root, name), encoding="utf-8") as f:
                        text = f.read()
                except (OSError, UnicodeDecodeError):
                    continue
                if found := re.search(r'"(gpu_[0-9A-Z]{26})"', text):
                    return found.group(1)
        return None


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
