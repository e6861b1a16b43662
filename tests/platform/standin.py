#!/usr/bin/python3
"""A stand-in of the platform's web services on loopback, over TLS.

Makes a CA and a certificate for 127.0.0.1 with openssl in --dir, serves
HTTPS on a free port and writes <dir>/endpoints.json (the origins, the
publishable key, the CA bundle and the control port). A plain-HTTP control
port on 127.0.0.1 scripts answers and returns the request log:

  POST /script  {"path": "/v1/x", "status": 200, "headers": [["n", "v"]],
                 "body": "text" | "body_hex": "…" | "body_size": n, "chunked": bool,
                 "chunk_size": n, "chunk_delay_ms": n, "declared_length": n, "delay_ms": n,
                 "stall_ms": n, "cut_after": n, "drop": bool, "times": n}
  POST /reset   clears scripts, the log and the delay
  POST /delay   {"ms": n} every answer waits n ms first (until /reset)
  GET  /log     [{"method", "path" (decoded), "raw_path" and "raw_query" (as sent), "query", "headers": [[n, v]],
                  "body_hex", "time", "end" (when completed), "completed", "disconnected"}]

Unscripted requests get 404 with the platform's error envelope, except the
account calls, which a small authentication service answers (scripts still
come first): "/auth/v1/token" (grant_type password, refresh_token with
single-use rotating refresh tokens, pkce with the code bound to its S256
challenge), "/auth/v1/signup", "/auth/v1/recover", "/auth/v1/logout",
"/v1/account/token", "/v1/identity/me" and "/v1/account/sign-out-everywhere".
They check the "apikey" header, the client's own headers and user agent,
the JSON content type, bodies written compactly with sorted keys and the
"redirect_to" pair, and answer 400 when one is wrong. The password grant,
"/auth/v1/signup" and "/auth/v1/recover" take only a captcha token that the
stand-in issued, once ("gotrue_meta_security.captcha_token"), and answer
400 {"error_code": "captcha_failed"} to any other, before anything else is
looked at. Its control calls:

  POST /auth/session   {} -> {"refresh_token", "subject", "user_id"} of the test account
  POST /auth/settings  {"auth_expires_in", "account_expires_in", "account_user_id", "signup_signs_in",
                        "refresh_hold_ms" (a refresh-token grant is applied at once, its answer sent that
                        much later, as a slow network delivers it)}
  POST /auth/code      {"challenge"} -> {"code"}
  GET  /auth/state     {"refresh_tokens": [...] (those still valid), "logouts": [scope, ...]}

The browser sign-in's authorise page, GET "/auth/v1/authorize", sends the
browser back to "redirect_to" with "&code=" and a code bound to the
"code_challenge" (for the pkce grant), or with "&error=access_denied" while
declines are scripted. The store's release answer, GET
"/v1/store/games/{game}/release", wants a known account token and the
query platform, architecture, includeArtifact=true (and releaseId); it
answers the offer set for the game, else 404 "release_unavailable":

  POST /auth/authorize {"decline": n}   the next n authorisations are declined
  POST /store/release  {"game", "offer", "account_token"?}   sets the offer
                       (and makes the token a known account token)

The crash-report service's envelope endpoint, POST /api/<project>/envelope/
(the DSN is "crash_dsn" in endpoints.json), answers 200 unless scripted;
an upload without "X-Sentry-Auth" naming the DSN's key, or without the
content type "application/x-sentry-envelope", gets 400 (and is logged).

The product-analytics service's batch endpoint, POST /batch/ on
"analytics_origin" (this origin), answers 200 unless scripted; its bodies
are in the log. The desktop program's update
feed, "/desktop/production/latest.json", and its packages are scripted
answers like any other (statuses, "chunked" without Content-Length, slow
chunks); a test that wants the program to check writes "update_feed_origin"
(this origin) and "updater_public_key" (the Base64 of a minisign key file it
made) into a copy of endpoints.json.

The public catalogue (unscripted GETs, from the JSON fixtures in catalogue/,
"{api}" and "{cdn}" in them replaced by those origins): "/v1/store/games"
(a page of two games, and for the cursor it gives the empty page after it),
"/v1/store/games/game_sample" with its "likes" and
"play-total", "/v1/store/listings/game_sample" and "/v1/store/listings".
The same service also listens on two more ports: "cdn_origin" and
"creator_media_origin" in endpoints.json.

A game's player-event sources (the player-state snapshot, the pages of
unacknowledged purchase requests and the realtime WebSocket) are answered
from JSON fixtures by player_events.py ("/player-events").

Game files for content downloads, with byte ranges, their faults and
their control calls ("/files", "/files/fault"), are in game_files.py;
release answers scripted from them ("/store/release/script", "/store/release/fail")
in release_scripts.py.

With --mods-launcher PROGRAM it also serves a mods release made for the
run around that program (mod_release.py), named "mods_release" in
endpoints.json.

The test builds' web pages: a second port is an HTTP CONNECT proxy
("web_proxy" in endpoints.json) that tunnels "CONNECT <name>.vantor.test:443"
to the TLS port and answers 403 to every other target and method. The
server certificate ("web_certificate", PEM) also names *.vantor.test and
*.games.vantor.test. Requests whose Host is a ".vantor.test" name are
answered by that host's pages, before the platform's routes and scripts
(logged like the others): the website "website_origin" =
"https://www.vantor.test" ("/" a small page) and the captcha provider
"captcha_origin" = "https://captcha.vantor.test"; the hosted checkout's
pages at "checkout.vantor.test" (checkout_pages.py); other names get 404.

  GET  /proxy/log   [{"method", "target", "allowed"}] of the proxy's requests

The security check: the website's "/auth/native-challenge?nonce=N" sends
the window to the captcha page "https://captcha.vantor.test/challenge?nonce=N",
which, by its mode, sends the top window to
"https://www.vantor.test/auth/native-challenge/complete#nonce=N&token=T" with
a newly issued token ("token"), with a token never issued ("bad_token"),
with "#nonce=N&error=cancelled" or "…&error=unavailable", or waits with two
buttons, "#verify" (an issued token) and "#cancel" ("wait"):

  POST /captcha        {"mode": "token" | "cancelled" | "unavailable" | "wait" | "bad_token"}
  POST /captcha/token  {} -> {"token"}  a token issued for a direct call
  GET  /captcha/state  {"mode", "outstanding" (tokens issued, not yet spent), "challenges": [nonce, ...]}

With --seed it is the local platform of development runs: it also writes
<dir>/seed.json with a test account and its known password, a sample
catalogue and a sample game archive (built reproducibly, with its SHA-256),
for the endpoints that serve them. The archive carries the native program
given by --sample-game (the build's vantor-sample-game, from sample_game.c)
as "sample-game/SampleGame.exe"; it is served as /files/sample-game.zip and
offered as game_sample's release (a store download, "windows-x64"), so the
sample game installs and plays on this computer. With --pace-sample-seconds S
the archive trickles out over S seconds, so that a development run's
install shows its progress.
"""

import argparse
import asyncio
import base64
import hashlib
import json
import os
import signal
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

# aiohttp's C parser knows only the registered methods; ours must see any token.
os.environ.setdefault("AIOHTTP_NO_EXTENSIONS", "1")

from aiohttp import web  # noqa: E402

import catalog_reads  # noqa: E402
import store  # noqa: E402
import player_features  # noqa: E402
import item_purchases  # noqa: E402
import player_services  # noqa: E402
import player_events  # noqa: E402
import mod_release  # noqa: E402
import game_files  # noqa: E402
import game_services  # noqa: E402
import matchmaking  # noqa: E402
import release_scripts  # noqa: E402
import session_answers  # noqa: E402
import social  # noqa: E402
import game_permissions  # noqa: E402
import web_games  # noqa: E402
import checkout_pages  # noqa: E402
import host_party  # noqa: E402
import host_channels  # noqa: E402

# The service's 15-character prefix and 31 characters of our own.
PUBLISHABLE_KEY = "sb_publishable_" + "standin_key_for_local_use_00000"
# The crash-report DSN's public key and project on the stand-in.
CRASH_KEY = "0123456789abcdef0123456789abcdef"
CRASH_PROJECT = "42"


def make_certificates(folder):
    ca_key = os.path.join(folder, "ca.key")
    ca_crt = os.path.join(folder, "ca.crt")
    key = os.path.join(folder, "server.key")
    csr = os.path.join(folder, "server.csr")
    crt = os.path.join(folder, "server.crt")
    ext = os.path.join(folder, "server.ext")
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, "check": True}
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                    "-nodes", "-keyout", ca_key, "-out", ca_crt, "-days", "2", "-subj",
                    "/CN=Vantor stand-in CA"], **quiet)
    subprocess.run(["openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                    "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1"], **quiet)
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:*.vantor.test,DNS:*.games.vantor.test\nbasicConstraints=CA:FALSE\n"
                "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n")
    subprocess.run(["openssl", "x509", "-req", "-in", csr, "-CA", ca_crt, "-CAkey", ca_key,
                    "-CAcreateserial", "-out", crt, "-days", "2", "-extfile", ext], **quiet)
    return ca_crt, crt, key


# Test tooling only: a local account for development runs.
SEED_ACCOUNT = {"email": "player@vantor.test", "password": "local-player-password",
                "user_id": "usr_local_player", "display_name": "Local Player", "handle": "localplayer"}


# The sample game's release: its archive, served among the game files, and
# the native program it carries where the release's executable is.
SAMPLE_GAME = "game_sample"
SAMPLE_ARCHIVE = "sample-game.zip"
SAMPLE_EXECUTABLE = "sample-game/SampleGame.exe"


def sample_archive(folder, program):
    """The sample game as a ZIP whose bytes depend only on this code and on
    the program's bytes (the built sample_game.c)."""
    import zipfile
    path = os.path.join(folder, SAMPLE_ARCHIVE)
    with open(program, "rb") as f:
        executable = f.read()
    files = {
        SAMPLE_EXECUTABLE: (executable, 0o755),
        "sample-game/readme.txt": ("The sample game of the local platform: it prints a line and runs for a minute, "
                                   "or until it is stopped.\n".encode(), 0o644),
    }
    with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_DEFLATED) as archive:
        for name in sorted(files):
            data, mode = files[name]
            info = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = mode << 16
            archive.writestr(info, data)
    with open(path, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    return path, digest


def write_seed(folder, program):
    archive, digest = sample_archive(folder, program)
    seed = {
        "account": SEED_ACCOUNT,
        "catalogue": [
            {"id": SAMPLE_GAME, "slug": "sample-game", "title": "Sample Game", "price_sparks": 0},
            {"id": "game_orbit", "slug": "orbit-garden", "title": "Orbit Garden", "price_sparks": 120},
        ],
        "game_archive": {"game_id": SAMPLE_GAME, "path": archive, "sha256": digest, "served_as": SAMPLE_ARCHIVE,
                         "executable": SAMPLE_EXECUTABLE, "runs_for_seconds": 60},
    }
    with open(os.path.join(folder, "seed.json"), "w") as f:
        json.dump(seed, f, indent=2)
    return seed


def offer_sample_game(seed, files, releases, origin, pace_seconds=0):
    """The seeded sample game's release: its archive served at /files/ and
    offered as its store download, spread over pace_seconds when asked."""
    archive = seed["game_archive"]
    served = game_files.GameFile(os.path.getsize(archive["path"]), path=archive["path"])
    served.pace_seconds = pace_seconds
    files.files[SAMPLE_ARCHIVE] = served
    part = {"name": SAMPLE_ARCHIVE, "sha256": served.sha256, "size": served.size}
    offer = release_scripts.store_download(SAMPLE_GAME, 1, part, origin)
    releases.offers[SAMPLE_GAME] = json.dumps(offer, separators=(",", ":"))


def token(prefix):
    return prefix + os.urandom(24).hex()


def is_canonical_body(text):
    try:
        value = json.loads(text)
    except ValueError:
        return False
    return isinstance(value, dict) and json.dumps(
        value, separators=(",", ":"), sort_keys=True, ensure_ascii=False) == text


class AuthService:
    """The account calls: tokens of the one seeded test account."""

    SUBJECT = "6d3c1b7e-2f4a-4c1e-9d8b-5a7f0e3c2b19"

    def __init__(self, website_origin):
        self.website_origin = website_origin
        self.captcha = None       # the SecurityCheck whose tokens it accepts
        self.refresh_tokens = {}  # refresh token -> subject, used once
        self.access_tokens = {}   # auth access token -> subject
        self.account_tokens = {}  # account token -> player id
        self.codes = {}           # code -> challenge
        self.settings = {"auth_expires_in": 3600, "account_expires_in": 3600, "account_user_id": None,
                         "signup_signs_in": False, "refresh_hold_ms": 0}
        self.logouts = []         # the scopes of the logouts the service ended
        self.profile = None       # the identity profile's record (player_features.py)

    def issue_tokens(self):
        access, refresh = token("at_"), token("rt_")
        self.access_tokens[access] = self.SUBJECT
        self.refresh_tokens[refresh] = self.SUBJECT
        return {"access_token": access, "token_type": "bearer", "expires_in": self.settings["auth_expires_in"],
                "refresh_token": refresh, "user": {"id": self.SUBJECT, "email": SEED_ACCOUNT["email"]}}

    @staticmethod
    def reply(status, value=None):
        if value is None:
            return web.Response(status=status)
        return web.json_response(value, status=status)

    def end_sessions_of(self, subject):
        self.access_tokens = {k: v for k, v in self.access_tokens.items() if v != subject}
        self.refresh_tokens = {k: v for k, v in self.refresh_tokens.items() if v != subject}

    def refused(self, code="bad_request", status=400):
        return self.reply(status, {"error_code": code, "msg": code})

    def bearer(self, request):
        value = request.headers.get("Authorization", "")
        return value[len("Bearer "):] if value.startswith("Bearer ") else None

    @staticmethod
    def client_headers_ok(request):
        """The desktop client's own headers, on every authentication call."""
        return (request.headers.get("x-vantor-desktop-policy") == "reviewed-build-v1"
                and request.headers.get("x-vantor-host-interface") == "6"
                and request.headers.get("User-Agent") == "VantorDesktop/1.0.14")

    def platform_headers_ok(self, request, with_body):
        content = request.headers.get("Content-Type")
        return (self.client_headers_ok(request) and request.headers.get("Accept") == "application/json"
                and request.headers.get("Cache-Control") == "no-store"
                and (content == "application/json" if with_body else content is None))

    async def route(self, request, body):
        path = request.path
        if path.startswith("/auth/v1/"):
            if request.headers.get("apikey") != PUBLISHABLE_KEY:
                return self.refused("no_api_key", 401)
            if not self.client_headers_ok(request):
                return self.refused("bad_client_headers")
            if path == "/auth/v1/logout":
                access = self.bearer(request)
                if access not in self.access_tokens or request.query.get("scope") not in ("local", "global"):
                    return self.refused("bad_jwt", 401)
                if body or any(name in request.headers for name in ("Content-Type", "Cache-Control", "Accept")):
                    return self.refused()
                subject = self.access_tokens.pop(access)
                if request.query["scope"] == "global":
                    self.end_sessions_of(subject)
                self.logouts.append(request.query["scope"])
                return self.reply(204)
            text = body.decode("utf-8", "replace")
            if (request.headers.get("Content-Type") != "application/json" or not is_canonical_body(text)
                    or request.headers.get("Accept") != "application/json"
                    or request.headers.get("Cache-Control") != "no-store" or "Authorization" in request.headers):
                return self.refused()
            value = json.loads(text)
            # As the service does: the captcha goes first, and its token is spent whatever follows.
            if (path in ("/auth/v1/signup", "/auth/v1/recover")
                    or (path == "/auth/v1/token" and request.query.get("grant_type") == "password")):
                security = value.get("gotrue_meta_security")
                if not isinstance(security, dict) or not self.captcha.accept(security.get("captcha_token")):
                    return self.reply(400, {"code": 400, "error_code": "captcha_failed",
                                            "msg": "captcha protection: request disallowed (invalid-input-response)"})
            if path == "/auth/v1/token":
                answer = self.grant(request.query.get("grant_type"), value)
                if request.query.get("grant_type") == "refresh_token" and self.settings["refresh_hold_ms"]:
                    await asyncio.sleep(self.settings["refresh_hold_ms"] / 1000)
                return answer
            if path in ("/auth/v1/signup", "/auth/v1/recover"):
                page = "/auth/confirm" if path.endswith("signup") else "/auth/reset-password"
                if request.query.get("redirect_to") != self.website_origin + page:
                    return self.refused()
                if path.endswith("recover"):
                    return self.reply(200, {})
                if value.get("email") == SEED_ACCOUNT["email"]:
                    return self.refused("user_already_exists", 422)
                if self.settings["signup_signs_in"]:
                    return self.reply(200, self.issue_tokens())
                return self.reply(200, {"id": token("usr-"), "email": value.get("email")})
            return None
        if path == "/v1/account/token" and request.method == "POST":
            subject = self.access_tokens.get(self.bearer(request))
            if subject is None:
                return self.reply(401, {"error": {"code": "unauthorized"}})
            if (not self.platform_headers_ok(request, with_body=True)
                    or body != b'{"appVersion":"1.0.14","client":"vantor-games-desktop"}'):
                return self.reply(400, {"error": {"code": "invalid_request"}})
            account_token = token("pt_")
            user_id = self.settings["account_user_id"] or SEED_ACCOUNT["user_id"]
            self.account_tokens[account_token] = user_id
            return self.reply(200, {"accessToken": account_token, "tokenType": "Bearer",
                                    "expiresIn": self.settings["account_expires_in"], "userId": user_id,
                                    "client": "vantor-games-desktop"})
        if path == "/v1/account/sign-out-everywhere" and request.method == "POST":
            user_id = self.account_tokens.get(self.bearer(request))
            if user_id is None:
                return self.reply(401, {"error": {"code": "unauthorized"}})
            if not self.platform_headers_ok(request, with_body=True) or body != b"{}":
                return self.reply(400, {"error": {"code": "invalid_request"}})
            self.account_tokens = {k: v for k, v in self.account_tokens.items() if v != user_id}
            return self.reply(200, {})
        if path == "/v1/identity/me" and request.method == "GET":
            user_id = self.account_tokens.get(self.bearer(request))
            if user_id is None:
                return self.reply(401, {"error": {"code": "unauthorized"}})
            if not self.platform_headers_ok(request, with_body=False):
                return self.reply(400, {"error": {"code": "invalid_request"}})
            # The account's name and handle are its profile's, as the first
            # run or the profile editor last set them.
            profile = self.profile or {}
            return self.reply(200, {"userId": user_id,
                                    "displayName": profile.get("displayName") or SEED_ACCOUNT["display_name"],
                                    "handle": profile.get("handle") or SEED_ACCOUNT["handle"], "isGuest": False})
        return None

    def grant(self, kind, value):
        if kind == "password":
            if value.get("email") != SEED_ACCOUNT["email"] or value.get("password") != SEED_ACCOUNT["password"]:
                return self.refused("invalid_credentials")
            return self.reply(200, self.issue_tokens())
        if kind == "refresh_token":
            if self.refresh_tokens.pop(value.get("refresh_token"), None) is None:
                return self.refused("refresh_token_not_found")
            return self.reply(200, self.issue_tokens())
        if kind == "pkce":
            challenge = self.codes.pop(value.get("auth_code"), None)
            verifier = value.get("code_verifier", "")
            digest = base64.urlsafe_b64encode(hashlib.sha256(verifier.encode()).digest()).rstrip(b"=").decode()
            if challenge is None or digest != challenge:
                return self.refused("flow_state_not_found", 404)
            return self.reply(200, self.issue_tokens())
        return self.refused("unsupported_grant_type")

    async def control_session(self, request):
        refresh = token("rt_")
        self.refresh_tokens[refresh] = self.SUBJECT
        return web.json_response({"refresh_token": refresh, "subject": self.SUBJECT,
                                  "user_id": SEED_ACCOUNT["user_id"]})

    async def control_settings(self, request):
        self.settings.update(await request.json())
        return web.json_response(self.settings)

    async def control_code(self, request):
        code = token("code_")
        self.codes[code] = (await request.json())["challenge"]
        return web.json_response({"code": code})

    async def control_state(self, request):
        return web.json_response({"refresh_tokens": sorted(self.refresh_tokens), "logouts": self.logouts})


class BrowserSignIn:
    """The authorise page of the browser sign-in."""

    def __init__(self, auth):
        self.auth = auth
        self.declines = 0

    def authorize(self, request):
        """The answer, as a script: back to redirect_to, or 400."""
        query = request.query
        redirect = query.get("redirect_to", "")
        good = (query.get("provider") in ("apple", "google") and query.get("code_challenge_method") == "s256"
                and query.get("code_challenge") and redirect.startswith("http://127.0.0.1:")
                and "?state=" in redirect and ("prompt" in query) == (query.get("provider") == "google"))
        if request.method != "GET" or not good:
            return {"status": 400, "body": "bad authorise request"}
        if self.declines > 0:
            self.declines -= 1
            return {"status": 302, "headers": [["Location", redirect + "&error=access_denied"]]}
        code = token("code_")
        self.auth.codes[code] = query["code_challenge"]
        return {"status": 302, "headers": [["Location", redirect + "&code=" + code]]}

    async def control_authorize(self, request):
        self.declines = (await request.json()).get("decline", 0)
        return web.json_response({"ok": True})


class StoreReleases:
    """The store's release answers for the account token's player."""

    QUERY = ("platform", "architecture", "includeArtifact", "releaseId")

    def __init__(self, auth):
        self.auth = auth
        self.offers = {}

    def route(self, request):
        parts = request.path.split("/")
        if request.method != "GET" or len(parts) != 6 or parts[:4] != ["", "v1", "store", "games"] \
                or parts[5] != "release":
            return None
        if self.auth.account_tokens.get(self.auth.bearer(request)) is None:
            return AuthService.reply(401, {"error": {"code": "unauthorized"}})
        query = request.query
        if (query.get("platform") not in ("windows", "macos") or query.get("architecture") not in ("amd64", "arm64")
                or query.get("includeArtifact") != "true" or any(name not in self.QUERY for name in query)
                or len(query) != len(set(query))):
            return AuthService.reply(400, {"error": {"code": "invalid_request"}})
        offer = self.offers.get(parts[4])
        if offer is None or query.get("platform") != "windows":
            return AuthService.reply(404, {"error": {"code": "release_unavailable"}})
        return web.Response(status=200, text=offer, content_type="application/json")

    async def control_release(self, request):
        value = await request.json()
        self.offers[value["game"]] = value["offer"]
        if value.get("account_token"):
            self.auth.account_tokens[value["account_token"]] = SEED_ACCOUNT["user_id"]
        return web.json_response({"ok": True})


class Catalogue:
    """The public catalogue's reads, answered from the fixtures."""

    ROUTES = {
        "/v1/store/games": "games.json",
        "/v1/store/games/game_sample": "game_sample.json",
        "/v1/store/games/game_sample/likes": "likes.json",
        "/v1/store/games/game_sample/play-total": "play-total.json",
        "/v1/store/listings/game_sample": "listing.json",
        "/v1/store/listings": "listings.json",
    }

    def __init__(self):
        self.folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "catalogue")
        self.origins = {"{api}": "", "{cdn}": ""}

    def route(self, request):
        name = self.ROUTES.get(request.path)
        if request.method != "GET" or name is None:
            return None
        with open(os.path.join(self.folder, name)) as f:
            text = f.read()
        for placeholder, origin in self.origins.items():
            text = text.replace(placeholder, origin)
        value = json.loads(text)
        if isinstance(value, dict):
            value = catalog_reads.page_for(request, value)
        return web.Response(text=json.dumps(value, separators=(",", ":")), content_type="application/json")


# The test-build web hosts: the desktop program's web views reach them
# through the proxy below, under names of the reserved ".test" domain.
WEB_DOMAIN = ".vantor.test"
WEBSITE_HOST = "www.vantor.test"
CAPTCHA_HOST = "captcha.vantor.test"


def web_host_of(request):
    """The request's host name, lower case and without a port; "" when absent."""
    host = (request.headers.get("Host") or "").lower()
    if host.startswith("["):
        return host
    return host.rsplit(":", 1)[0] if ":" in host else host


class WebHosts:
    """Pages of the ".vantor.test" hosts, by host and path: the website and
    the captcha provider (and what other modules add). An entry's host is a
    name or, starting with ".", a suffix."""

    def __init__(self):
        self.routes = []  # (host, method, path, handler)

    def add(self, host, path, handler, method="GET"):
        self.routes.append((host, method, path, handler))

    @staticmethod
    def matches(pattern, host):
        return host.endswith(pattern) if pattern.startswith(".") else host == pattern

    async def answer(self, request):
        host = web_host_of(request)
        for pattern, method, path, handler in self.routes:
            # A path ending in "*" stands for every path it begins.
            same = request.path.startswith(path[:-1]) if path.endswith("*") else request.path == path
            if self.matches(pattern, host) and request.method == method and same:
                return await handler(request)
        return web.Response(status=404, text="<!doctype html><title>Not found</title>", content_type="text/html")


async def website_home(request):
    return web.Response(text="<!doctype html><title>Vantor (stand-in)</title><p id=\"site\">The stand-in website.</p>",
                        content_type="text/html")


def script_text(value):
    """A JSON value written into an inline script, safe inside <script>."""
    return json.dumps(value).replace("<", "\\u003c").replace(">", "\\u003e").replace("&", "\\u0026")


class SecurityCheck:
    """The website's security-check page, the captcha provider's challenge
    page and the captcha tokens it issues, each of which the authentication
    service accepts once."""

    MODES = ("token", "cancelled", "unavailable", "wait", "bad_token")

    def __init__(self, website_origin, captcha_origin):
        self.website_origin = website_origin
        self.captcha_origin = captcha_origin
        self.mode = "token"
        self.issued = set()
        self.challenges = []  # the nonces the challenge page was asked for

    def issue(self):
        value = token("captcha_")
        self.issued.add(value)
        return value

    def accept(self, value):
        """True, once, for a token of ours."""
        if not isinstance(value, str) or value not in self.issued:
            return False
        self.issued.remove(value)
        return True

    @staticmethod
    def page(title, body, script=""):
        text = f"<!doctype html><meta charset=utf-8><title>{title}</title>{body}"
        if script:
            text += f"<script>{script}</script>"
        return web.Response(text=text, content_type="text/html")

    @staticmethod
    def nonce_of(request):
        values = request.query.getall("nonce", [])
        return values[0] if len(values) == 1 and values[0] else None

    async def website_check(self, request):
        nonce = self.nonce_of(request)
        if nonce is None:
            return web.Response(status=400, text="<!doctype html><title>Bad request</title>", content_type="text/html")
        target = self.captcha_origin + "/challenge?" + urllib.parse.urlencode({"nonce": nonce})
        return self.page("Security check", "<p id=check>Checking that you are a person…</p>",
                         f"location.replace({script_text(target)});")

    async def website_complete(self, request):
        # The desktop program stops this navigation; a browser would end here.
        return self.page("Security check", "<p id=complete>Done.</p>")

    def completion(self, nonce, **answer):
        pairs = [("nonce", nonce)] + list(answer.items())
        return self.website_origin + "/auth/native-challenge/complete#" + urllib.parse.urlencode(pairs)

    async def challenge(self, request):
        nonce = self.nonce_of(request)
        if nonce is None:
            return web.Response(status=400, text="<!doctype html><title>Bad request</title>", content_type="text/html")
        self.challenges.append(nonce)
        if self.mode == "wait":
            verify = self.completion(nonce, token=self.issue())
            cancel = self.completion(nonce, error="cancelled")
            return self.page(
                "Captcha", "<button id=verify>I am a person</button> <button id=cancel>Cancel</button>",
                f"const to = {script_text({'verify': verify, 'cancel': cancel})};"
                "for (const id in to) document.getElementById(id).onclick = () => { window.top.location.href = to[id]; };")
        if self.mode == "token":
            target = self.completion(nonce, token=self.issue())
        elif self.mode == "bad_token":
            target = self.completion(nonce, token=token("captcha_"))
        else:
            target = self.completion(nonce, error=self.mode)
        return self.page("Captcha", "<p id=captcha>Verifying…</p>", f"window.top.location.href = {script_text(target)};")

    async def control_mode(self, request):
        mode = (await request.json()).get("mode")
        if mode not in self.MODES:
            return web.json_response({"error": "unknown mode"}, status=400)
        self.mode = mode
        return web.json_response({"mode": mode})

    async def control_token(self, request):
        return web.json_response({"token": self.issue()})

    async def control_state(self, request):
        return web.json_response({"mode": self.mode, "outstanding": len(self.issued), "challenges": self.challenges})


class WebProxy:
    """The HTTP CONNECT proxy of the test builds' web views: a tunnel to the
    stand-in's TLS port for "<name>.vantor.test:443", 403 for anything else."""

    HEAD_LIMIT = 16384

    def __init__(self, tls_port):
        self.tls_port = tls_port
        self.log = []  # {"target", "allowed"} per request

    @staticmethod
    def allowed(method, target):
        if method != "CONNECT" or target.count(":") != 1:
            return False
        host, port = target.lower().split(":")
        labels = host[:-len(WEB_DOMAIN)].split(".") if host.endswith(WEB_DOMAIN) else []
        return port == "443" and bool(labels) and all(
            label and len(label) <= 63 and all(ch.isalnum() or ch == "-" for ch in label)
            and not label.startswith("-") and not label.endswith("-") for label in labels)

    async def handle(self, reader, writer):
        try:
            head = await reader.readuntil(b"\r\n\r\n")
        except (asyncio.IncompleteReadError, asyncio.LimitOverrunError, ConnectionError):
            writer.close()
            return
        line = head.split(b"\r\n", 1)[0].decode("latin-1").split(" ")
        method, target = (line[0], line[1]) if len(line) == 3 else ("", "")
        allowed = self.allowed(method, target)
        self.log.append({"method": method, "target": target, "allowed": allowed})
        if not allowed:
            writer.write(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            await self.close(writer)
            return
        try:
            up_reader, up_writer = await asyncio.open_connection("127.0.0.1", self.tls_port)
        except OSError:
            writer.write(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            await self.close(writer)
            return
        writer.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
        await asyncio.gather(self.pump(reader, up_writer), self.pump(up_reader, writer))

    @staticmethod
    async def close(writer):
        try:
            await writer.drain()
            writer.close()
            await writer.wait_closed()
        except ConnectionError:
            pass

    @classmethod
    async def pump(cls, reader, writer):
        try:
            while data := await reader.read(65536):
                writer.write(data)
                await writer.drain()
        except ConnectionError:
            pass
        await cls.close(writer)

    async def start(self):
        self.server = await asyncio.start_server(self.handle, "127.0.0.1", 0, limit=self.HEAD_LIMIT)
        return self.server.sockets[0].getsockname()[1]

    async def control_log(self, request):
        return web.json_response(self.log)


class StandIn:
    def __init__(self):
        self.scripts = []
        self.reset_hooks = []  # further state a /reset clears
        self.log = []
        self.web = WebHosts()
        self.auth = None
        self.releases = None
        self.browser = None
        self.catalogue = None
        self.delay_ms = 0  # before every answer, scripted or not

    def take_script(self, path):
        for script in self.scripts:
            # "*" answers any path; a path ending in "*" every path it begins.
            pattern = script.get("path") or ""
            if pattern in (path, "*") or (pattern.endswith("*") and path.startswith(pattern[:-1])):
                times = script.get("times", 1)
                if times <= 1:
                    self.scripts.remove(script)
                else:
                    script["times"] = times - 1
                return script
        return None

    async def serve_batch(self, request):
        answer = await self.serve(request, {"status": 200, "body": '{"status":1}',
                                            "headers": [["Content-Type", "application/json"]]})
        # A line per batch in the output, which a development run keeps as its log.
        try:
            events = [event.get("event") for event in json.loads(await request.read()).get("batch", [])]
        except (ValueError, AttributeError):
            events = None
        shown = events if events is not None else "unreadable"
        print(f"analytics batch {getattr(answer, 'status', '-')}: {shown}", flush=True)
        return answer

    async def serve_envelope(self, request):
        auth = request.headers.get("X-Sentry-Auth", "")
        parts = dict(p.strip().split("=", 1) for p in auth[len("Sentry "):].split(",") if "=" in p)
        good = (auth.startswith("Sentry ") and parts.get("sentry_key") == CRASH_KEY
                and parts.get("sentry_version") == "7"
                and request.headers.get("Content-Type") == "application/x-sentry-envelope"
                and request.match_info["project"] == CRASH_PROJECT)
        if not good:
            return await self.serve(request, {"status": 400, "body": "bad envelope upload"}, scripted=False)
        return await self.serve(request, {"status": 200, "body": '{"id":"0"}',
                                          "headers": [["Content-Type", "application/json"]]})

    @staticmethod
    def finish(entry):
        entry["completed"] = True
        entry["end"] = time.monotonic()

    async def record(self, request):
        """The request's log entry, and its body."""
        body = await request.read()
        entry = {
            "method": request.method,
            "path": request.path,
            "raw_path": request.rel_url.raw_path,
            "query": request.query_string,
            "raw_query": request.rel_url.raw_query_string,
            "headers": [[k.decode("latin-1"), v.decode("latin-1")] for k, v in request.raw_headers],
            "body_hex": body.hex(),
            "time": time.monotonic(),
            "completed": False,
            "disconnected": False,
        }
        self.log.append(entry)
        return entry, body

    @web.middleware
    async def by_host(self, request, handler):
        """The ".vantor.test" hosts share the port and paths with the
        platform's services: their pages answer first, unscripted."""
        if not web_host_of(request).endswith(WEB_DOMAIN):
            return await handler(request)
        entry, _ = await self.record(request)
        answer = await self.web.answer(request)
        self.finish(entry)
        return answer

    async def serve(self, request, default=None, scripted=True):
        entry, body = await self.record(request)
        if self.delay_ms:
            await asyncio.sleep(self.delay_ms / 1000)
        script = self.take_script(request.path) if scripted else None
        if script is None and default is not None:
            script = default
        if script is None and self.browser is not None and request.path == "/auth/v1/authorize":
            script = self.browser.authorize(request)
        if script is None and self.auth is not None:
            answer = await self.auth.route(request, body)
            if answer is not None:
                self.finish(entry)
                return answer
        if script is None and self.releases is not None:
            answer = self.releases.route(request)
            if answer is not None:
                self.finish(entry)
                return answer
        if script is None and self.catalogue is not None:
            answer = self.catalogue.route(request)
            if answer is not None:
                self.finish(entry)
                return answer
        if script is None:
            script = {"status": 404, "body": json.dumps({"error": {"code": "not_found"}}),
                      "headers": [["Content-Type", "application/json"]]}
        if script.get("delay_ms"):
            await asyncio.sleep(script["delay_ms"] / 1000)
        if script.get("drop"):
            request.transport.close()
            entry["disconnected"] = True
            raise asyncio.CancelledError()
        if "body_size" in script:
            payload = b"a" * script["body_size"]
        elif "body_hex" in script:
            payload = bytes.fromhex(script["body_hex"])
        else:
            payload = script.get("body", "").encode()
        response = web.StreamResponse(status=script.get("status", 200))
        for name, value in script.get("headers", []):
            response.headers.add(name, value)
        if script.get("chunked"):
            response.enable_chunked_encoding()
        else:
            response.content_length = script.get("declared_length", len(payload))
        try:
            await response.prepare(request)
            if script.get("stall_ms"):
                await asyncio.sleep(script["stall_ms"] / 1000)
            cut = script.get("cut_after")
            if cut is not None:
                await response.write(payload[:cut])
                request.transport.close()
                entry["disconnected"] = True
                raise asyncio.CancelledError()
            step = script.get("chunk_size", 16384)
            for start in range(0, len(payload), step):
                if request.transport is None or request.transport.is_closing():
                    raise ConnectionResetError()
                if start and script.get("chunk_delay_ms"):
                    await asyncio.sleep(script["chunk_delay_ms"] / 1000)
                await response.write(payload[start:start + step])
            await response.write_eof()
            self.finish(entry)
        except (ConnectionResetError, ConnectionError):
            entry["disconnected"] = True
            raise asyncio.CancelledError()
        return response

    async def control_script(self, request):
        self.scripts.append(await request.json())
        return web.json_response({"ok": True})

    async def control_reset(self, request):
        self.scripts.clear()
        self.log.clear()
        self.delay_ms = 0
        for hook in self.reset_hooks:
            hook()
        return web.json_response({"ok": True})

    async def control_delay(self, request):
        self.delay_ms = (await request.json())["ms"]
        return web.json_response({"ok": True})

    async def control_log(self, request):
        return web.json_response(self.log)


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--seed", action="store_true", help="the seeded local platform of development runs")
    parser.add_argument("--sample-game", help="with --seed: the built sample game program (sample_game.c)")
    parser.add_argument("--pace-sample-seconds", type=float, default=0,
                        help="with --seed: deliver the sample game's archive over this many seconds")
    parser.add_argument("--social-time-scale", type=float,
                        help="test builds scale every social wait by this factor (0 < f <= 1)")
    parser.add_argument("--player-events-time-scale", type=float,
                        help="test builds scale a game's player-events deadlines by this factor (0 < f <= 1)")
    parser.add_argument("--mods-launcher", help="the built mod_launcher.c: serves a mods release made with it")
    args = parser.parse_args()
    if args.seed and not args.sample_game:
        parser.error("--seed needs --sample-game PROGRAM (the build's vantor-sample-game)")
    ca_crt, crt, key = make_certificates(args.dir)
    seed = write_seed(args.dir, args.sample_game) if args.seed else None

    standin = StandIn()
    platform = web.Application(client_max_size=8 * 1024 * 1024, middlewares=[standin.by_host])
    platform.router.add_post("/api/{project}/envelope/", standin.serve_envelope)
    platform.router.add_post("/batch/", standin.serve_batch)
    # Ideas, the identity profile and preferences, notification preferences
    # and referrals (player_features.py): before the catalogue's reads, whose
    # one-idea answer stands for every idea it did not post.
    features = player_features.add_routes(platform, standin)
    # The catalogue's comment, update, store-item, idea and picture reads.
    features.catalogue = catalog_reads.add_routes(platform, standin, args.dir)
    # Scripts may carry answers of several MiB (the front page's cap is 4 MiB).
    control = web.Application(client_max_size=16 * 1024 * 1024)
    # The signed-in store's answers (store.py).
    shop = store.add_routes(platform, control, standin).sparks
    # Game files for content downloads, with byte ranges and faults.
    files = game_files.add_routes(platform, control, standin)
    services = game_services.add_routes(platform, control, standin)  # the store's play activity (game_services.py)
    # A game's player services: scripted message answers, decoded request log (player_services.py).
    players = player_services.add_routes(control, standin)
    host_party.add_routes(platform, control, standin, players)  # a game's party and its data (host_party.py)
    # A game's tickets, worlds, leaves and regional measurement (matchmaking.py).
    matchmaking.add_routes(platform, control, standin, players, services)
    host_channels.add_routes(platform, control, standin, players)  # world channels from JSON fixtures (host_channels.py)
    # A game's player-event sources from JSON fixtures (player_events.py): the
    # pages' GET before the item purchases' routes of the same path.
    events = player_events.add_routes(platform, control, standin)
    items = item_purchases.add_routes(platform, control, standin)  # item purchase requests and balance (item_purchases.py)
    shop.wallet = items  # a credited Sparks pack raises that balance
    events.pages_fallback = items.purchase_requests
    # The web-game pages under "/g/<game>/", also at "<game>.games.vantor.test" (web_games.py).
    web_games.add_routes(platform, control, standin.web)
    # The hosted checkout's pages at "checkout.vantor.test" (checkout_pages.py).
    checkout_pages.add_routes(control, standin.web)
    social.add_routes(platform, control, standin)  # the social home and its lists (social.py)
    game_permissions.add_routes(platform, control, standin)  # game permission records (game_permissions.py)
    # The mods installer's release, archives made per run (mod_release.py).
    mods = mod_release.add_routes(platform, standin, os.path.join(args.dir, "mods"), args.mods_launcher) \
        if args.mods_launcher else None
    platform.router.add_route("*", "/{tail:.*}", standin.serve)
    control.router.add_post("/script", standin.control_script)
    control.router.add_post("/reset", standin.control_reset)
    control.router.add_get("/log", standin.control_log)
    control.router.add_post("/delay", standin.control_delay)
    auth = AuthService("")
    standin.auth = auth
    auth.profile = features.profile
    security = SecurityCheck("", "https://" + CAPTCHA_HOST)
    auth.captcha = security
    control.router.add_post("/captcha", security.control_mode)
    control.router.add_post("/captcha/token", security.control_token)
    control.router.add_get("/captcha/state", security.control_state)
    control.router.add_post("/auth/session", auth.control_session)
    control.router.add_post("/auth/settings", auth.control_settings)
    control.router.add_post("/auth/code", auth.control_code)
    control.router.add_get("/auth/state", auth.control_state)
    standin.browser = BrowserSignIn(auth)
    control.router.add_post("/auth/authorize", standin.browser.control_authorize)
    standin.releases = StoreReleases(auth)
    control.router.add_post("/store/release", standin.releases.control_release)
    # Scripted release answers naming served game files (release_scripts.py).
    release_scripts.add_routes(control, standin, files)
    # Player-session answers and their log (session_answers.py).
    session_answers.add_routes(control, standin)
    # The web views' proxy to the ".vantor.test" hosts; its port comes below.
    proxy = WebProxy(None)
    control.router.add_get("/proxy/log", proxy.control_log)

    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(crt, key)
    runners = []
    for app, tls, port in ((platform, context, args.port), (control, None, 0)):
        runner = web.AppRunner(app, access_log=None, handle_signals=False)
        await runner.setup()
        site = web.TCPSite(runner, "127.0.0.1", port, ssl_context=tls)
        await site.start()
        runners.append(runner)
    platform_port = runners[0].addresses[0][1]
    control_port = runners[1].addresses[0][1]
    # The catalogue's CDN and creator-media origins: the same service on two
    # ports of their own.
    catalogue = Catalogue()
    standin.catalogue = catalogue
    media_ports = []
    for _ in range(2):
        site = web.TCPSite(runners[0], "127.0.0.1", 0, ssl_context=context)
        await site.start()
        media_ports.append(site._server.sockets[0].getsockname()[1])
    features.media_origin = f"https://127.0.0.1:{media_ports[1]}"
    catalogue.origins = {"{api}": f"https://127.0.0.1:{platform_port}",
                         "{cdn}": f"https://127.0.0.1:{media_ports[0]}"}
    origin = f"https://127.0.0.1:{platform_port}"
    website = "https://" + WEBSITE_HOST
    auth.website_origin = website
    standin.web.add(WEBSITE_HOST, "/", website_home)
    security.website_origin = website
    standin.web.add(WEBSITE_HOST, "/auth/native-challenge", security.website_check)
    standin.web.add(WEBSITE_HOST, "/auth/native-challenge/complete", security.website_complete)
    standin.web.add(CAPTCHA_HOST, "/challenge", security.challenge)
    proxy.tls_port = platform_port
    if seed is not None:
        offer_sample_game(seed, files, standin.releases, origin, args.pace_sample_seconds)
    proxy_port = await proxy.start()
    endpoints = {
        "auth_origin": origin,
        "api_origin": origin,
        "website_origin": website,
        "web_proxy": f"http://127.0.0.1:{proxy_port}",
        "web_certificate": crt,
        "captcha_origin": "https://" + CAPTCHA_HOST,
        "publishable_key": PUBLISHABLE_KEY,
        "ca_bundle": ca_crt,
        "control_port": control_port,
        "crash_dsn": f"https://{CRASH_KEY}@127.0.0.1:{platform_port}/{CRASH_PROJECT}",
        "cdn_origin": f"https://127.0.0.1:{media_ports[0]}",
        "creator_media_origin": f"https://127.0.0.1:{media_ports[1]}",
        "analytics_origin": origin,
    }
    if args.social_time_scale is not None:
        endpoints["social_time_scale"] = args.social_time_scale
    if args.player_events_time_scale is not None:
        endpoints["player_events_time_scale"] = args.player_events_time_scale
    if mods is not None:
        endpoints["mods_release"] = mods.write_manifest(origin)
    path = os.path.join(args.dir, "endpoints.json")
    with open(path + ".tmp", "w") as f:
        json.dump(endpoints, f)
    os.replace(path + ".tmp", path)
    print("ready", flush=True)
    # Ends when the parent closes our standard input.
    loop = asyncio.get_running_loop()
    await loop.run_in_executor(None, sys.stdin.read)
    proxy.server.close()
    for runner in runners:
        await runner.cleanup()


def tell_who_ends_us():
    """A stand-in that a test did not stop names the sender of the signal that
    ends it, so that a test whose platform vanished says who took it."""
    ending = {signal.SIGTERM, signal.SIGINT, signal.SIGHUP}
    # A hang-up ignored from the start (nohup) stays ignored, as it does for
    # the desktop program and its daemon: the three outlive a closed terminal.
    if signal.getsignal(signal.SIGHUP) == signal.SIG_IGN:
        ending.discard(signal.SIGHUP)
    # Each ends the process once unblocked; blocked before any other thread
    # starts, so that the waiting one alone takes them.
    for number in ending:
        signal.signal(number, signal.SIG_DFL)
    signal.pthread_sigmask(signal.SIG_BLOCK, ending)

    def wait():
        info = signal.sigwaitinfo(ending)
        try:
            with open(f"/proc/{info.si_pid}/cmdline", "rb") as f:
                sender = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            sender = "(gone)"
        print(f"stand-in: ended by signal {info.si_signo} from pid {info.si_pid}: {sender[:300]}",
              file=sys.stderr, flush=True)
        # Ends by that signal, as it would have.
        os.kill(os.getpid(), info.si_signo)
        signal.pthread_sigmask(signal.SIG_UNBLOCK, {info.si_signo})

    threading.Thread(target=wait, daemon=True).start()


if __name__ == "__main__":
    tell_who_ends_us()
    asyncio.run(main())
