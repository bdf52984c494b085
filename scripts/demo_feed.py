#!/usr/bin/env python3
"""A second demo user: joins #demo and says a few lines, in Thai (code page 874) and with
colour codes, then idles until the server goes away."""
import socket
import sys
import time

port = int(sys.argv[1])
lines = [
    "สวัสดีครับ ยินดีต้อนรับสู่ห้อง #demo",
    "\x02bold\x02, \x0304red\x03, \x0312blue\x03 and \x1funderlined\x1f text",
    "ลองพิมพ์ข้อความภาษาไทยในช่องด้านล่างได้เลย",
    "links are marked: http://example.org/torva",
]
s = socket.create_connection(("127.0.0.1", port))
f = s.makefile("rb")
s.sendall(b"NICK somchai\r\nUSER somchai 0 * :Demo user\r\n")
joined = False
while True:
    line = f.readline()
    if not line:
        break
    if line.startswith(b"PING"):
        s.sendall(b"PONG" + line[4:])
    if b" 001 " in line and not joined:
        s.sendall(b"JOIN #demo\r\n")
        joined = True
        time.sleep(3)  # let the other client join first
        for text in lines:
            s.sendall(b"PRIVMSG #demo :" + text.encode("cp874") + b"\r\n")
            time.sleep(0.3)
