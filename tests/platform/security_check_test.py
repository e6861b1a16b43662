#!/usr/bin/python3
"""The stand-in's security-check pages and captcha tokens: the pages fetched
through its web proxy with curl, the tokens spent on its authentication
service.

security_check_test.py STANDIN
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.parse
import urllib.request

STANDIN = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "standin.py")
KEY = "sb_publishable_" + "standin_key_for_local_use_00000"
COMPLETE = "https://www.vantor.test/auth/native-challenge/complete#"


def curl(*args):
    """curl's HTTP status and body."""
    done = subprocess.run(["curl", "-sS", "--max-time", "20", "-w", "\n%{http_code}", *args],
                          capture_output=True, text=True, check=True)
    body, _, status = done.stdout.rpartition("\n")
    return status, body


class SecurityCheckTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="vantor-security-check-")
        cls.addClassCleanup(shutil.rmtree, cls.dir, True)
        cls.standin = subprocess.Popen(["/usr/bin/python3", STANDIN, "--dir", cls.dir], stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE)
        assert cls.standin.stdout.readline().strip() == b"ready"
        with open(os.path.join(cls.dir, "endpoints.json"), encoding="utf-8") as f:
            cls.endpoints = json.load(f)
        cls.control = f"http://127.0.0.1:{cls.endpoints['control_port']}"

    @classmethod
    def tearDownClass(cls):
        cls.standin.stdin.close()
        cls.standin.wait(10)

    def call(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.control + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=10) as answer:
                return answer.status, json.load(answer)
        except urllib.error.HTTPError as error:
            return error.code, json.load(error)

    def page(self, url):
        return curl("--proxy", self.endpoints["web_proxy"], "--cacert", self.endpoints["ca_bundle"], url)

    def target_of(self, body):
        """The completion address a captcha page sends the window to, and its fragment's pairs."""
        literal = re.search(r'"(https://www\.vantor\.test/auth/native-challenge/complete#[^"]*)"', body).group(1)
        url = json.loads('"' + literal + '"')
        return url, urllib.parse.parse_qsl(url.split("#", 1)[1], strict_parsing=True)

    def auth(self, path, body, query=""):
        """A call to the authentication service as the daemon makes it: status and error code."""
        text = json.dumps(body, separators=(",", ":"), sort_keys=True)
        status, answer = curl(
            "--cacert", self.endpoints["ca_bundle"], "-X", "POST", "--data-binary", text,
            "-H", "apikey: " + KEY, "-H", "x-vantor-desktop-policy: reviewed-build-v1",
            "-H", "x-vantor-host-interface: 6", "-H", "User-Agent: VantorDesktop/1.0.14",
            "-H", "Content-Type: application/json", "-H", "Accept: application/json", "-H", "Cache-Control: no-store",
            self.endpoints["auth_origin"] + path + query)
        return status, json.loads(answer).get("error_code") if answer else None

    def recover(self, captcha):
        return self.auth("/auth/v1/recover", {"email": "player@vantor.test",
                                              "gotrue_meta_security": {"captcha_token": captcha}},
                         "?redirect_to=" + urllib.parse.quote("https://www.vantor.test/auth/reset-password", safe=""))

    def test_the_website_page_sends_the_window_to_the_captcha_page(self):
        status, body = self.page("https://www.vantor.test/auth/native-challenge?nonce=a%2Bb%20c")
        self.assertEqual(status, "200")
        self.assertIn('location.replace("https://captcha.vantor.test/challenge?nonce=a%2Bb+c")', body)
        for query in ("", "?nonce=", "?nonce=1&nonce=2"):
            with self.subTest(query=query):
                self.assertEqual(self.page("https://www.vantor.test/auth/native-challenge" + query)[0], "400")
        # The same path on another host is not the website's.
        self.assertEqual(self.page("https://captcha.vantor.test/auth/native-challenge?nonce=n")[0], "404")

    def test_each_mode_answers_the_completion_address(self):
        cases = [
            ("token", "token", "200"),
            ("bad_token", "token", "400"),
            ("cancelled", "error", None),
            ("unavailable", "error", None),
        ]
        for mode, key, recovered in cases:
            with self.subTest(mode=mode):
                self.assertEqual(self.call("POST", "/captcha", {"mode": mode}), (200, {"mode": mode}))
                status, body = self.page(f"https://captcha.vantor.test/challenge?nonce=n-{mode}")
                self.assertEqual(status, "200")
                self.assertIn("window.top.location.href", body)
                url, pairs = self.target_of(body)
                self.assertTrue(url.startswith(COMPLETE))
                self.assertEqual([name for name, _ in pairs], ["nonce", key])
                self.assertEqual(pairs[0][1], f"n-{mode}")
                if key == "error":
                    self.assertEqual(pairs[1][1], mode)
                else:
                    # A token of the service's own passes once; one it never issued, never.
                    self.assertEqual(self.recover(pairs[1][1]), (recovered, None if recovered == "200" else "captcha_failed"))
                    self.assertEqual(self.recover(pairs[1][1]), ("400", "captcha_failed"))
        self.assertIn("n-token", self.call("GET", "/captcha/state")[1]["challenges"])
        self.call("POST", "/captcha", {"mode": "token"})

    def test_the_waiting_page_has_a_button_for_each_answer(self):
        self.call("POST", "/captcha", {"mode": "wait"})
        status, body = self.page("https://captcha.vantor.test/challenge?nonce=w")
        self.call("POST", "/captcha", {"mode": "token"})
        self.assertEqual(status, "200")
        self.assertIn("id=verify", body)
        self.assertIn("id=cancel", body)
        targets = json.loads(re.search(r"const to = (\{.*?\});", body).group(1))
        self.assertEqual(urllib.parse.parse_qsl(targets["cancel"].split("#", 1)[1]), [("nonce", "w"), ("error", "cancelled")])
        pairs = urllib.parse.parse_qsl(targets["verify"].split("#", 1)[1])
        self.assertEqual(pairs[0], ("nonce", "w"))
        self.assertEqual(self.recover(pairs[1][1]), ("200", None))

    def test_unknown_modes_are_refused(self):
        self.assertEqual(self.call("POST", "/captcha", {"mode": "sometimes"})[0], 400)
        self.assertEqual(self.call("GET", "/captcha/state")[1]["mode"], "token")

    def test_the_password_grant_and_sign_up_want_a_token_too(self):
        issued = self.call("POST", "/captcha/token", {})[1]["token"]
        grant = {"email": "player@vantor.test", "password": "local-player-password"}
        for captcha, expected in (("made-up", ("400", "captcha_failed")), (issued, ("200", None)),
                                  (issued, ("400", "captcha_failed"))):
            with self.subTest(captcha=captcha):
                body = dict(grant, gotrue_meta_security={"captcha_token": captcha})
                self.assertEqual(self.auth("/auth/v1/token", body, "?grant_type=password"), expected)
        # Without the captcha member at all.
        self.assertEqual(self.auth("/auth/v1/token", grant, "?grant_type=password"), ("400", "captcha_failed"))
        sign_up = {"email": "new@vantor.test", "password": "a long password",
                   "gotrue_meta_security": {"captcha_token": "made-up"}}
        self.assertEqual(self.auth("/auth/v1/signup", sign_up, "?redirect_to=" + urllib.parse.quote(
            "https://www.vantor.test/auth/confirm", safe="")), ("400", "captcha_failed"))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
