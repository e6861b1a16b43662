#!/usr/bin/python3
"""A stand-in daemon: listens on the daemon's socket path, reads one request
frame and answers it with one scripted frame.

    scripted_daemon.py SOCKET_PATH ANSWER_HEX

Prints "listening" once it accepts connections, then the request body it
read, in hex, on one line each. The answer is sent as written: a 4-byte
big-endian length, then the bytes. "raw:HEX" sends HEX's bytes alone, no
length before them, and closes; "silent" answers nothing and waits for the
tool to go.
"""

import os
import socket
import struct
import sys


def read_exact(conn, size):
    data = b""
    while len(data) < size:
        chunk = conn.recv(size - len(data))
        if not chunk:
            break
        data += chunk
    return data


def main():
    path, script = sys.argv[1], sys.argv[2]
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    old_mask = os.umask(0o177)  # the socket file 0600, as the daemon makes it
    try:
        server.bind(path)
    finally:
        os.umask(old_mask)
    server.listen(1)
    print("listening", flush=True)
    server.settimeout(20)
    conn, _ = server.accept()
    with conn:
        conn.settimeout(20)
        (length,) = struct.unpack(">I", read_exact(conn, 4))
        request = read_exact(conn, length)
        if script == "silent":
            read_exact(conn, 1)
        elif script.startswith("raw:"):
            conn.sendall(bytes.fromhex(script[4:]))
        else:
            answer = bytes.fromhex(script)
            conn.sendall(struct.pack(">I", len(answer)) + answer)
        print(request.hex(), flush=True)
    server.close()
    os.unlink(path)


if __name__ == "__main__":
    main()
