"""The stand-in's game files: content downloads with byte ranges, and the
faults a delivery server can show.

  POST /files        {"name", "size", "seed"}, {"name", "body_hex"} or
                     {"name", "path"} (a file of this computer, read as served)
                     -> {"sha256", "size"}; the file is then served at
                     GET /files/<name> ("Range: bytes=N-" and "N-M" honoured)
  POST /files/fault  {"name", "times": n (default 1), and one or more of:
                      "ignore_range": true    200 with the whole file to a Range
                      "content_range": text   this Content-Range ("{start}", "{end}",
                                              "{size}" replaced)
                      "content_encoding": v   this Content-Encoding
                      "declared_length": n    this Content-Length
                      "extra_bytes": n        n more bytes after the file, chunked
                      "short_by": n           the body ends n bytes early, chunked and clean
                      "flip": offset          the byte at this file offset inverted in transit
                      "trickle_ms": ms        one piece of "piece" bytes (default 1) every ms
                      "stall_ms": ms          a pause after the headers
                      "cut_after": n          the connection closed after n body bytes
                      "status": n             this status, no body ("location" for a redirect)
                      "hold": true            one byte a second (the connection alive, the
                                              progress still) until POST /files/release}
                     The next requests for the file take the faults in order.
  POST /files/release {"name"}: a held body goes on.

Generated files repeat a 1 MiB block drawn from the seed, so even 2 GiB
costs no memory. Every request is logged with the stand-in's others; a
script for the same path still comes first.
"""

import asyncio
import os
import hashlib
import random
import re
import time

from aiohttp import web

BLOCK = 1 << 20


PACED_PIECES = 40


class GameFile:
    def __init__(self, size, seed=None, body=None, path=None):
        self.size = size
        self.body = body
        self.path = path
        self.block = (random.Random(seed).randbytes(min(BLOCK, max(size, 1)))
                      if body is None and path is None else None)
        self.faults = []
        # Seconds over which the whole file trickles out when no fault says
        # otherwise: a development run's tiny sample game shows its progress.
        self.pace_seconds = 0
        # Set by a "hold" fault: the body waits for the test's release.
        self.hold = None
        digest = hashlib.sha256()
        for start in range(0, size, BLOCK):
            digest.update(self.slice(start, min(size, start + BLOCK)))
        self.sha256 = digest.hexdigest()

    def slice(self, start, end):
        """Bytes [start, end) of the file."""
        if self.body is not None:
            return self.body[start:end]
        if self.path is not None:
            with open(self.path, "rb") as f:
                f.seek(start)
                return f.read(end - start)
        out = bytearray()
        block = self.block
        while start < end:
            at = start % len(block)
            take = min(end - start, len(block) - at)
            out += block[at:at + take]
            start += take
        return bytes(out)


class GameFiles:
    def __init__(self, standin):
        self.standin = standin
        self.files = {}

    async def control_file(self, request):
        spec = await request.json()
        if "body_hex" in spec:
            body = bytes.fromhex(spec["body_hex"])
            game_file = GameFile(len(body), body=body)
        elif "path" in spec:
            path = spec["path"]
            game_file = await asyncio.get_running_loop().run_in_executor(
                None, lambda: GameFile(os.path.getsize(path), path=path))
        else:
            game_file = await asyncio.get_running_loop().run_in_executor(
                None, lambda: GameFile(spec["size"], seed=spec.get("seed", 0)))
        self.files[spec["name"]] = game_file
        return web.json_response({"sha256": game_file.sha256, "size": game_file.size})

    async def control_fault(self, request):
        spec = await request.json()
        game_file = self.files[spec["name"]]
        game_file.faults.append(spec)
        if spec.get("hold"):
            game_file.hold = asyncio.Event()
        return web.json_response({"ok": True})

    async def control_release(self, request):
        spec = await request.json()
        game_file = self.files[spec["name"]]
        if game_file.hold is not None:
            game_file.hold.set()
        return web.json_response({"ok": True})

    def take_fault(self, game_file):
        if not game_file.faults:
            return {}
        fault = game_file.faults[0]
        times = fault.get("times", 1)
        if times <= 1:
            game_file.faults.pop(0)
        else:
            fault["times"] = times - 1
        return fault

    async def serve(self, request):
        if any(s.get("path") in (request.path, "*") for s in self.standin.scripts):
            return await self.standin.serve(request)
        entry = {
            "method": request.method,
            "path": request.path,
            "query": request.query_string,
            "raw_query": request.rel_url.raw_query_string,
            "headers": [[k.decode("latin-1"), v.decode("latin-1")] for k, v in request.raw_headers],
            "body_hex": "",
            "time": time.monotonic(),
            "completed": False,
            "disconnected": False,
        }
        self.standin.log.append(entry)
        game_file = self.files.get(request.match_info["name"])
        if game_file is None or request.method != "GET":
            entry["completed"] = True
            return web.Response(status=404, text="no such file")
        fault = self.take_fault(game_file)
        if "status" in fault:
            headers = {"Location": fault["location"]} if "location" in fault else {}
            entry["completed"] = True
            return web.Response(status=fault["status"], headers=headers, text="")

        size = game_file.size
        start, end = 0, size
        status = 200
        ranged = request.headers.get("Range")
        if ranged and not fault.get("ignore_range"):
            match = re.fullmatch(r"bytes=(\d+)-(\d*)", ranged)
            if not match or int(match.group(1)) >= size:
                entry["completed"] = True
                return web.Response(status=416, headers={"Content-Range": f"bytes */{size}"})
            start = int(match.group(1))
            if match.group(2):
                end = min(size, int(match.group(2)) + 1)
            status = 206
        response = web.StreamResponse(status=status)
        if status == 206:
            text = fault.get("content_range", "bytes {start}-{end}/{size}")
            response.headers["Content-Range"] = text.format(start=start, end=end - 1, size=size)
        if "content_encoding" in fault:
            response.headers["Content-Encoding"] = fault["content_encoding"]
        extra = fault.get("extra_bytes", 0)
        short = fault.get("short_by", 0)
        if extra or short:
            response.enable_chunked_encoding()
        else:
            response.content_length = fault.get("declared_length", end - start)
        body_end = max(start, end - short)
        try:
            await response.prepare(request)
            if fault.get("stall_ms"):
                await asyncio.sleep(fault["stall_ms"] / 1000)
            cut = fault.get("cut_after")
            if game_file.pace_seconds and not fault:
                fault = {"piece": max(1, size // PACED_PIECES),
                         "trickle_ms": game_file.pace_seconds * 1000 / PACED_PIECES}
            piece = fault.get("piece", 1) if fault.get("trickle_ms") else 256 * 1024
            sent = 0
            at = start
            while at < body_end:
                take = min(piece, body_end - at)
                held = fault.get("hold") and not game_file.hold.is_set()
                if held:
                    take = 1
                if cut is not None:
                    take = min(take, cut - sent)
                    if take <= 0:
                        break
                data = game_file.slice(at, at + take)
                flip = fault.get("flip")
                if flip is not None and at <= flip < at + take:
                    data = bytearray(data)
                    data[flip - at] ^= 0xFF
                    data = bytes(data)
                if request.transport is None or request.transport.is_closing():
                    raise ConnectionResetError()
                await response.write(data)
                sent += take
                at += take
                if held:
                    try:
                        await asyncio.wait_for(game_file.hold.wait(), 1)
                    except asyncio.TimeoutError:
                        pass
                elif fault.get("trickle_ms"):
                    await asyncio.sleep(fault["trickle_ms"] / 1000)
            if cut is not None:
                request.transport.close()
                entry["disconnected"] = True
                raise asyncio.CancelledError()
            if extra:
                await response.write(b"x" * extra)
            await response.write_eof()
            entry["completed"] = True
        except (ConnectionResetError, ConnectionError):
            entry["disconnected"] = True
            raise asyncio.CancelledError()
        return response


def add_routes(platform, control, standin):
    files = GameFiles(standin)
    platform.router.add_route("*", "/files/{name}", files.serve)
    control.router.add_post("/files", files.control_file)
    control.router.add_post("/files/fault", files.control_fault)
    control.router.add_post("/files/release", files.control_release)
    return files
