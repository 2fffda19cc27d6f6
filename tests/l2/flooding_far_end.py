#!/usr/bin/python3
"""A hostile SIP far end over UDP on 127.0.0.1, for the l2 tests.

Takes the INVITE, answers 180 Ringing, then sends garbage back to the sender as fast as it can
for the seconds given: "stun" datagrams that look like STUN (first byte 0), or "text" ones that
look like nothing. Never answers anything else.

usage: flooding_far_end.py <port> stun|text <seconds>
"""
import socket
import sys
import time


def main():
    port, kind, seconds = int(sys.argv[1]), sys.argv[2], float(sys.argv[3])
    garbage = b"\x00garbage" * 20 if kind == "stun" else b"HELLO garbage\r\nX: y\r\n\r\n"
    listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    listener.bind(("127.0.0.1", port))
    listener.settimeout(seconds)
    try:
        data, peer = listener.recvfrom(65536)
    except socket.timeout:
        return 1
    headers = {}
    for line in data.decode("latin-1").split("\r\n")[1:]:
        if ":" in line:
            headers.setdefault(line.split(":", 1)[0].strip().lower(), line)
    ringing = "SIP/2.0 180 Ringing\r\n%s\r\n%s\r\n%s;tag=flood\r\n%s\r\n%s\r\nContent-Length: 0\r\n\r\n" % (
        headers["via"], headers["from"], headers["to"], headers["call-id"], headers["cseq"])
    listener.sendto(ringing.encode("latin-1"), peer)
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        listener.sendto(garbage, peer)
    return 0


if __name__ == "__main__":
    sys.exit(main())
