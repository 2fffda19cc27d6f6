#!/usr/bin/python3
"""A SIP far end over TLS on 127.0.0.1, for the l2 tests (Debian's SIPp has no TLS).

Serves one port with the certificate and key given. Every TLS handshake and every SIP message it
receives is appended to the log file; an INVITE is turned down with 486 Busy Here, its ACK ends
the far end. Without an INVITE it ends after the time given. Exit status 0 when an INVITE came and
its ACK too, 1 otherwise.

usage: tls_far_end.py <port> <certificate> <key> <log> <seconds>
"""
import socket
import ssl
import sys
import time


def header(message, name):
    for line in message.split("\r\n")[1:]:
        if line.lower().startswith(name.lower() + ":"):
            yield line


def read_message(stream, buffer):
    while b"\r\n\r\n" not in buffer:
        data = stream.recv(65536)
        if not data:
            return None, buffer
        buffer += data
    head, rest = buffer.split(b"\r\n\r\n", 1)
    length = 0
    for line in head.decode("latin-1").split("\r\n"):
        if line.lower().startswith(("content-length:", "l:")):
            length = int(line.split(":", 1)[1])
    while len(rest) < length:
        data = stream.recv(65536)
        if not data:
            break
        rest += data
    return (head + b"\r\n\r\n" + rest[:length]).decode("latin-1"), rest[length:]


def busy(invite):
    lines = ["SIP/2.0 486 Busy Here"]
    for name in ("Via", "From", "To", "Call-ID", "CSeq"):
        for line in header(invite, name):
            lines.append(line + (";tag=tls-far-end" if name == "To" and "tag=" not in line else ""))
    return ("\r\n".join(lines) + "\r\nContent-Length: 0\r\n\r\n").encode("latin-1")


def main():
    port, certificate, key, log_file, seconds = sys.argv[1:6]
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", int(port)))
    listener.listen(4)
    end = time.monotonic() + float(seconds)
    invited = acknowledged = False
    with open(log_file, "a", encoding="latin-1") as log:
        while time.monotonic() < end and not acknowledged:
            listener.settimeout(max(0.1, end - time.monotonic()))
            try:
                connection, _ = listener.accept()
            except socket.timeout:
                break
            connection.settimeout(max(0.1, end - time.monotonic()))
            try:
                stream = context.wrap_socket(connection, server_side=True)
            except (ssl.SSLError, OSError) as error:
                log.write("handshake failed: %s\n" % error)
                log.flush()
                connection.close()
                continue
            log.write("handshake\n")
            buffer = b""
            try:
                while not acknowledged:
                    message, buffer = read_message(stream, buffer)
                    if message is None:
                        break
                    log.write(message + "\n")
                    log.flush()
                    if message.startswith("INVITE "):
                        invited = True
                        stream.sendall(busy(message))
                    elif message.startswith("ACK "):
                        acknowledged = True
            except (ssl.SSLError, OSError) as error:
                log.write("connection ended: %s\n" % error)
            stream.close()
    return 0 if invited and acknowledged else 1


if __name__ == "__main__":
    sys.exit(main())
