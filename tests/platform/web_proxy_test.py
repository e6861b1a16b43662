#!/usr/bin/python3
"""The stand-in's web proxy and ".vantor.test" hosts, with curl as the client.

web_proxy_test.py STANDIN
"""
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest
import urllib.request

STANDIN = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "standin.py")


def curl(*args):
    """curl's exit status, HTTP status and body."""
    done = subprocess.run(["curl", "-sS", "--max-time", "20", "-w", "\n%{http_code}", *args],
                          capture_output=True, text=True)
    body, _, status = done.stdout.rpartition("\n")
    return done.returncode, status, body


class WebProxyTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="vantor-web-proxy-")
        cls.addClassCleanup(shutil.rmtree, cls.dir, True)
        cls.standin = subprocess.Popen(["/usr/bin/python3", STANDIN, "--dir", cls.dir], stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE)
        assert cls.standin.stdout.readline().strip() == b"ready"
        with open(os.path.join(cls.dir, "endpoints.json"), encoding="utf-8") as f:
            cls.endpoints = json.load(f)
        cls.proxy = cls.endpoints["web_proxy"]
        cls.ca = cls.endpoints["ca_bundle"]
        cls.control = f"http://127.0.0.1:{cls.endpoints['control_port']}"

    @classmethod
    def tearDownClass(cls):
        cls.standin.stdin.close()
        cls.standin.wait(10)

    def through_proxy(self, url, *more):
        return curl("--proxy", self.proxy, "--cacert", self.ca, *more, url)

    def proxy_log(self):
        with urllib.request.urlopen(self.control + "/proxy/log", timeout=10) as answer:
            return json.load(answer)

    def test_the_endpoints_name_the_web_hosts(self):
        self.assertEqual(self.endpoints["website_origin"], "https://www.vantor.test")
        self.assertEqual(self.endpoints["captcha_origin"], "https://captcha.vantor.test")
        self.assertTrue(self.proxy.startswith("http://127.0.0.1:"))
        self.assertTrue(os.path.isfile(self.endpoints["web_certificate"]))

    def test_the_website_answers_through_the_proxy_with_a_verified_name(self):
        code, status, body = self.through_proxy("https://www.vantor.test/")
        self.assertEqual((code, status), (0, "200"))
        self.assertIn("The stand-in website.", body)
        # The web-game hosts' names are covered too: the game's page (web_games.py) over verified TLS.
        code, status, body = self.through_proxy("https://orbit.games.vantor.test/g/orbit/")
        self.assertEqual((code, status), (0, "200"))
        self.assertIn("Stand-in web game", body)
        code, status, _ = self.through_proxy("https://orbit.games.vantor.test/elsewhere")
        self.assertEqual((code, status), (0, "404"))
        self.assertIn({"method": "CONNECT", "target": "www.vantor.test:443", "allowed": True}, self.proxy_log())

    def test_the_server_certificate_names_the_web_hosts(self):
        # The certificate that test builds of the desktop program trust for these hosts.
        cert = self.endpoints["web_certificate"]
        out = subprocess.run(["openssl", "x509", "-in", cert, "-noout", "-ext", "subjectAltName"],
                             capture_output=True, text=True).stdout
        for name in ("IP Address:127.0.0.1", "DNS:*.vantor.test", "DNS:*.games.vantor.test"):
            self.assertIn(name, out)

    def test_the_host_decides_where_a_shared_path_goes(self):
        _, status, body = self.through_proxy("https://www.vantor.test/")
        self.assertEqual(status, "200")
        # The same path on the platform's own address is the platform's 404 envelope.
        _, status, body = curl("--cacert", self.ca, self.endpoints["api_origin"] + "/")
        self.assertEqual(status, "404")
        self.assertEqual(json.loads(body), {"error": {"code": "not_found"}})
        # An unknown ".vantor.test" host gets the web hosts' 404 page, not a platform answer.
        _, status, body = self.through_proxy("https://nothing.vantor.test/v1/store/games")
        self.assertEqual(status, "404")
        self.assertIn("Not found", body)

    def test_other_targets_are_refused(self):
        port = self.endpoints["api_origin"].rsplit(":", 1)[1]
        cases = [
            (f"https://127.0.0.1:{port}/", f"127.0.0.1:{port}"),  # the stand-in's own port, by address
            ("https://www.vantor.test:8443/", "www.vantor.test:8443"),
            ("https://vantor.test/", "vantor.test:443"),  # the domain itself
            ("https://www.vantor.test.example/", "www.vantor.test.example:443"),
            ("https://example.com/", "example.com:443"),
        ]
        for url, target in cases:
            with self.subTest(url=url):
                code, _, _ = self.through_proxy(url)
                self.assertNotEqual(code, 0)
                self.assertIn({"method": "CONNECT", "target": target, "allowed": False}, self.proxy_log())

    def test_only_connect_is_proxied(self):
        port = int(self.proxy.rsplit(":", 1)[1])
        for head in (b"GET http://www.vantor.test/ HTTP/1.1\r\nHost: www.vantor.test\r\n\r\n",
                     b"POST https://www.vantor.test/ HTTP/1.1\r\nHost: www.vantor.test\r\n\r\n",
                     b"CONNECT www.vantor.test:443\r\n\r\n"):
            with self.subTest(head=head):
                with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
                    s.sendall(head)
                    self.assertTrue(s.recv(100).startswith(b"HTTP/1.1 403 "))
        with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
            s.sendall(b"CONNECT WWW.Vantor.Test:443 HTTP/1.1\r\nHost: www.vantor.test:443\r\n\r\n")
            self.assertTrue(s.recv(100).startswith(b"HTTP/1.1 200 "))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
