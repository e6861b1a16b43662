"""Stand-in web-game pages, as a published web game would be served under
"/g/<game>/": a page that tries what a game page may and may not do in its
window, and reports what happened.

  GET  /g/<game>/             the page (any path below it answers the page too)
  GET  /g/<game>/tone.wav     half a second of a 440 Hz tone, for autoplay
  GET  /g/<game>/download     an attachment (a download the window must refuse)
  GET  /g/<game>/popup        what a pop-up would load
  GET  /g/<game>/blank        an empty page (the benchmark's)
  POST /g/<game>/report       the page's results, as JSON

On load the page plays the tone with autoplay, asks for the microphone, the
camera, the location, notifications and pointer lock, opens a pop-up, clicks
a download link and looks for the program's bridge in its own world. It
records every outcome in its body's data-results (JSON), posts it to
"report" and sets its title to "reported". Keys it receives are listed in
data-keys; a click asks for pointer lock again, its outcome in
data-pointer-lock. Control calls:

  GET  /web_games/reports   {"<game>": [results, ...]}
  GET  /web_games/hits      {"<path>": n} requests below "/g/"
  POST /web_games/reset     forgets both

Run alone (python3 web_games.py [--tls DIR]) it serves the same pages on a
free loopback port, over plain HTTP or, with --tls, over TLS with the
stand-in's certificates made in DIR; it prints "ready <port>" (and the
server certificate's path with --tls) and ends with its standard input:
the window tests' and the benchmark's local origin.
"""

import argparse
import asyncio
import io
import math
import ssl
import struct
import sys
import wave

from aiohttp import web

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>loading</title></head>
<body>
<h1>Stand-in web game</h1>
<audio id="tone" src="tone.wav" autoplay></audio>
<a id="download" href="download" download="game-save.bin">download</a>
<script>
'use strict';
(function () {
  const results = {};
  const keys = [];
  document.body.dataset.keys = '[]';
  window.addEventListener('keydown', (event) => {
    keys.push(event.key + (event.defaultPrevented ? ':prevented' : ''));
    document.body.dataset.keys = JSON.stringify(keys);
  });
  const named = (error) => 'error:' + ((error && error.name) || String(error));
  const within = (ms, promise, late) =>
    Promise.race([promise, new Promise((resolve) => setTimeout(() => resolve(late), ms))]);

  function autoplay() {
    const tone = document.getElementById('tone');
    if (!tone.paused && tone.currentTime > 0) return Promise.resolve('playing');
    return within(4000, new Promise((resolve) => {
      tone.addEventListener('playing', () => resolve('playing'), { once: true });
      tone.addEventListener('error', () => resolve('error:' + (tone.error ? tone.error.code : '?')), { once: true });
    }), 'paused');
  }
  async function media(constraints) {
    if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) return 'unsupported';
    try {
      const stream = await navigator.mediaDevices.getUserMedia(constraints);
      stream.getTracks().forEach((track) => track.stop());
      return 'granted';
    } catch (error) {
      return named(error);
    }
  }
  function location() {
    if (!navigator.geolocation) return Promise.resolve('unsupported');
    return within(8000, new Promise((resolve) => navigator.geolocation.getCurrentPosition(
      () => resolve('granted'), (error) => resolve('error:' + error.code), { timeout: 6000 })), 'no answer');
  }
  async function notifications() {
    if (typeof Notification === 'undefined') return 'unsupported';
    return await Notification.requestPermission();
  }
  function pointerLock() {
    if (!document.body.requestPointerLock) return Promise.resolve('unsupported');
    return within(3000, new Promise((resolve) => {
      document.addEventListener('pointerlockchange', () =>
        resolve(document.pointerLockElement ? 'locked' : 'unlocked'), { once: true });
      document.addEventListener('pointerlockerror', () => resolve('error'), { once: true });
      try {
        const asked = document.body.requestPointerLock();
        if (asked && asked.catch) asked.catch((error) => resolve(named(error)));
      } catch (error) {
        resolve(named(error));
      }
    }), 'no answer');
  }
  function popup() {
    try {
      return window.open('popup', '_blank') === null ? 'refused' : 'opened';
    } catch (error) {
      return named(error);
    }
  }

  async function run() {
    results.autoplay = await autoplay();
    results.microphone = await media({ audio: true });
    results.camera = await media({ video: true });
    results.location = await location();
    results.notifications = await notifications();
    results.pointerLock = await pointerLock();
    results.popup = popup();
    document.getElementById('download').click();
    // The program's bridge lives in a world of its own, never in the page's.
    results.bridge = typeof (window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.vantor) + '/' + typeof window.vantorNative;
    document.body.dataset.results = JSON.stringify(results);
    try {
      await fetch('report', { method: 'POST', headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(results) });
    } catch (error) {
      // The tests read the body when the stand-in cannot be told.
    }
    document.title = 'reported';
  }
  // A click is the gesture pointer lock needs: asked for then, its outcome in data-pointer-lock.
  document.addEventListener('click', () => {
    pointerLock().then((outcome) => { document.body.dataset.pointerLock = outcome; });
  });
  window.addEventListener('load', () => { run(); }, { once: true });
})();
</script>
</body></html>
"""


def tone_wav():
    out = io.BytesIO()
    with wave.open(out, "wb") as wav:
        wav.setnchannels(1)
        wav.setsampwidth(2)
        wav.setframerate(8000)
        wav.writeframes(b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * 440 * i / 8000)))
                                 for i in range(4000)))
    return out.getvalue()


class WebGames:
    def __init__(self):
        self.reports = {}
        self.hits = {}
        self.tone = tone_wav()

    async def answer(self, request):
        """Every page below "/g/<game>/", by its last part."""
        self.hits[request.path] = self.hits.get(request.path, 0) + 1
        parts = request.path.split("/")  # "", "g", game, rest...
        game = parts[2] if len(parts) > 2 else ""
        rest = "/".join(parts[3:])
        if request.method == "POST" and rest == "report":
            self.reports.setdefault(game, []).append(await request.json())
            return web.json_response({"ok": True})
        if rest == "tone.wav":
            return web.Response(body=self.tone, content_type="audio/wav")
        if rest == "download":
            return web.Response(body=b"\0" * 1024, content_type="application/octet-stream",
                                headers={"Content-Disposition": 'attachment; filename="game-save.bin"'})
        if rest == "popup":
            return web.Response(text="<!doctype html><title>popup</title>", content_type="text/html")
        if rest == "blank":
            return web.Response(text="<!doctype html><title>blank</title>", content_type="text/html",
                                headers={"Cache-Control": "no-store"})
        return web.Response(text=PAGE, content_type="text/html", headers={"Cache-Control": "no-store"})

    async def control_reports(self, request):
        return web.json_response(self.reports)

    async def control_hits(self, request):
        return web.json_response(self.hits)

    async def control_reset(self, request):
        self.reports.clear()
        self.hits.clear()
        return web.json_response({"ok": True})


def add_routes(platform, control, web_hosts=None):
    """The pages on the platform's port and, given the stand-in's web hosts,
    at "https://<game>.games.vantor.test/g/<game>/" through its proxy."""
    games = WebGames()
    platform.router.add_route("*", "/g/{tail:.*}", games.answer)
    if web_hosts is not None:
        for method in ("GET", "POST"):
            web_hosts.add(".games.vantor.test", "/g/*", games.answer, method)
    control.router.add_get("/web_games/reports", games.control_reports)
    control.router.add_get("/web_games/hits", games.control_hits)
    control.router.add_post("/web_games/reset", games.control_reset)
    return games


async def serve_alone():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tls", metavar="DIR")
    args = parser.parse_args()
    context, certificate = None, None
    if args.tls:
        import standin
        _, certificate, key = standin.make_certificates(args.tls)
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(certificate, key)
    app = web.Application()
    add_routes(app, app)
    runner = web.AppRunner(app, access_log=None, handle_signals=False)
    await runner.setup()
    site = web.TCPSite(runner, "127.0.0.1", 0, ssl_context=context)
    await site.start()
    print("ready", runner.addresses[0][1], *([certificate] if certificate else []), flush=True)
    await asyncio.get_running_loop().run_in_executor(None, sys.stdin.read)
    await runner.cleanup()


if __name__ == "__main__":
    asyncio.run(serve_alone())
