#!/usr/bin/python3
"""A TLS server for trust tests: serves the given certificate on a free
loopback port, prints the port, and logs each connection as one JSON line
in LOG: {"handshake": bool, "bytes": n (received after the handshake),
"sni": name or null, "error": text}. Ends after SECONDS.

tls_peer.py CERT KEY LOG SECONDS
"""
import json
import socket
import ssl
import sys
import time

cert, key, log, seconds = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
names = []
context.sni_callback = lambda sock, name, ctx: names.append(name)
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen()
print(server.getsockname()[1], flush=True)
end = time.monotonic() + seconds
while time.monotonic() < end:
    server.settimeout(max(0.01, end - time.monotonic()))
    try:
        conn, _ = server.accept()
    except socket.timeout:
        break
    entry = {"handshake": False, "bytes": 0, "sni": None, "error": None}
    conn.settimeout(2)
    try:
        with context.wrap_socket(conn, server_side=True) as tls:
            entry["handshake"] = True
            try:
                entry["bytes"] = len(tls.recv(65536))
            except (socket.timeout, ssl.SSLError, OSError) as error:
                entry["error"] = str(error)
    except (ssl.SSLError, OSError) as error:
        entry["error"] = str(error)
    entry["sni"] = names[-1] if names else None
    with open(log, "a", encoding="utf-8") as f:
        f.write(json.dumps(entry) + "\n")
