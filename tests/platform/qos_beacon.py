"""A UDP echo beacon on loopback with scripted faults, for the network-quality
probe's tests. Arguments: one mode per beacon. It prints its pid, then one
port per beacon, one a line, and serves until it is killed (or for 120 s).

Modes:
  echo        every datagram echoed at once
  drop2       every second datagram dropped
  late300     every echo sent 300 ms late
  flip        one byte of the echo flipped
  short31     the first 31 bytes echoed
  long33      the datagram and one more byte echoed
  lateonce    the first echo sent 300 ms late, the others at once
  slow50      every echo sent 50 ms late
"""

import os
import selectors
import socket
import sys
import threading
import time


def later(sock, data, address, delay):
    def send():
        time.sleep(delay)
        try:
            sock.sendto(data, address)
        except OSError:
            pass
    threading.Thread(target=send, daemon=True).start()


def main():
    modes = sys.argv[1:]
    selector = selectors.DefaultSelector()
    ports = []
    for index, mode in enumerate(modes):
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.bind(("127.0.0.1", 0))
        sock.setblocking(False)
        selector.register(sock, selectors.EVENT_READ, [mode, 0])
        ports.append(sock.getsockname()[1])
    print(os.getpid(), flush=True)
    for port in ports:
        print(port, flush=True)
    end = time.monotonic() + 120
    while time.monotonic() < end:
        for key, _ in selector.select(timeout=0.5):
            sock = key.fileobj
            state = key.data
            try:
                data, address = sock.recvfrom(2048)
            except OSError:
                continue
            state[1] += 1
            mode, count = state
            if mode == "echo":
                sock.sendto(data, address)
            elif mode == "drop2":
                if count % 2 == 1:
                    sock.sendto(data, address)
            elif mode == "late300":
                later(sock, data, address, 0.3)
            elif mode == "flip":
                sock.sendto(data[:20] + bytes([data[20] ^ 1]) + data[21:], address)
            elif mode == "short31":
                sock.sendto(data[:31], address)
            elif mode == "long33":
                sock.sendto(data + b"x", address)
            elif mode == "lateonce":
                if count == 1:
                    later(sock, data, address, 0.3)
                else:
                    sock.sendto(data, address)
            elif mode == "slow50":
                later(sock, data, address, 0.05)


if __name__ == "__main__":
    main()
