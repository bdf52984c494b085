#!/usr/bin/env python3
"""File transfer speed of torva-cli and irssi on loopback, measured in one run.

A scripted IRC client (this script) is the other end for both programs, through ngircd:
- receive: it offers a file (DCC SEND, served with sendfile, acks read and dropped); the
  program under test takes it with its GET command. Timed from the data connection to the
  last byte acknowledged.
- send: the program offers the file (torva-cli with TSEND and SEND, irssi with its send);
  the script connects, reads everything and acknowledges every read. Timed from the data
  connection to the last byte read.

    bench/dcc/compare_irssi.py build/dev/src/app/torva-cli [size_mib]
"""
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

CLI = sys.argv[1] if len(sys.argv) > 1 else "build/dev/src/app/torva-cli"
SIZE = (int(sys.argv[2]) if len(sys.argv) > 2 else 512) * 1024 * 1024
WORK = tempfile.mkdtemp(prefix="torva-dcc-compare-")
os.chmod(WORK, 0o755)


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def start_ngircd():
    port = free_port()
    conf = os.path.join(WORK, "ngircd.conf")
    with open(conf, "w") as f:
        f.write(f"[Global]\nName = irc.compare.test\nInfo = compare\nListen = 127.0.0.1\nPorts = {port}\n"
                "MotdPhrase = \"hi\"\n[Limits]\nMaxNickLength = 30\n"
                "[Options]\nPAM = no\nDNS = no\nIdent = no\nRequireAuthPing = no\n")
    proc = subprocess.Popen(["ngircd", "--nodaemon", "--config", conf], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    for _ in range(100):
        try:
            socket.create_connection(("127.0.0.1", port), 0.1).close()
            return proc, port
        except OSError:
            time.sleep(0.05)
    raise SystemExit("ngircd did not start")


class Irc:
    def __init__(self, port, nick):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.buf = b""
        self.lines = []
        self.lock = threading.Condition()
        self.send(f"NICK {nick}")
        self.send(f"USER {nick} 0 * :{nick}")
        threading.Thread(target=self.reader, daemon=True).start()
        self.wait(lambda l: " 001 " in l)

    def send(self, line):
        self.sock.sendall(line.encode() + b"\r\n")

    def reader(self):
        while True:
            data = self.sock.recv(65536)
            if not data:
                return
            self.buf += data
            while b"\r\n" in self.buf:
                line, self.buf = self.buf.split(b"\r\n", 1)
                text = line.decode("latin-1")
                if text.startswith("PING"):
                    self.send("PONG" + text[4:])
                with self.lock:
                    self.lines.append(text)
                    self.lock.notify_all()

    def wait(self, pred, timeout=60):
        end = time.time() + timeout
        with self.lock:
            while True:
                for l in self.lines:
                    if pred(l):
                        self.lines.remove(l)
                        return l
                if not self.lock.wait(max(0.0, end - time.time())) and time.time() > end:
                    raise SystemExit("timed out waiting")


def serve_offer(irc, nick, path):
    """Offers `path` to nick; returns seconds from connection to the last ack."""
    lsock = socket.socket()
    lsock.bind(("127.0.0.1", 0))
    lsock.listen(1)
    port = lsock.getsockname()[1]
    size = os.path.getsize(path)
    irc.send(f"PRIVMSG {nick} :\x01DCC SEND {os.path.basename(path)} 2130706433 {port} {size}\x01")
    conn, _ = lsock.accept()
    start = time.perf_counter()
    acked = [0]

    def acks():
        buf = b""
        while acked[0] != size & 0xFFFFFFFF:
            data = conn.recv(65536)
            if not data:
                return
            buf += data
            while len(buf) >= 4:
                acked[0] = struct.unpack("!I", buf[:4])[0]
                buf = buf[4:]
    t = threading.Thread(target=acks)
    t.start()
    with open(path, "rb") as f:
        offset = 0
        while offset < size:
            offset += os.sendfile(conn.fileno(), f.fileno(), offset, size - offset)
    t.join()
    elapsed = time.perf_counter() - start
    conn.close()
    lsock.close()
    return elapsed


def take_offer(irc, size):
    """Waits for an offer to us, connects, reads all with acks; returns seconds."""
    line = irc.wait(lambda l: "\x01DCC SEND" in l or "\x01DCC TSEND" in l)
    words = line.split("\x01")[1].split()
    port = int(words[-2])
    s = socket.create_connection(("127.0.0.1", port))
    start = time.perf_counter()
    got = 0
    tsend = words[1] == "TSEND"
    while got < size:
        data = s.recv(1 << 20)
        if not data:
            break
        got += len(data)
        if not tsend:
            s.sendall(struct.pack("!I", got & 0xFFFFFFFF))
    elapsed = time.perf_counter() - start
    s.close()
    if got != size:
        raise SystemExit(f"short transfer: {got} of {size}")
    return elapsed


def main():
    server, port = start_ngircd()
    data = os.path.join(WORK, "payload.bin")
    with open(data, "wb") as f:
        f.write(os.urandom(16 << 20) * (SIZE // (16 << 20)))
    me = Irc(port, "bencher")

    # torva-cli
    home = os.path.join(WORK, "torva-home")
    os.makedirs(home)
    cli = subprocess.Popen([CLI, "--home", home, "--server", f"127.0.0.1:{port}", "--nick", "torvab"],
                           stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
    time.sleep(2)

    def cli_type(line):
        cli.stdin.write((line + "\n").encode())
        cli.stdin.flush()

    # irssi in tmux
    ihome = os.path.join(WORK, "irssi-home")
    os.makedirs(os.path.join(ihome, "dl"))
    with open(os.path.join(ihome, "config"), "w") as f:
        f.write('settings = { core = { nick = "irssib"; user_name = "irssib"; real_name = "b"; }; };\n')
    tsock = os.path.join(WORK, "tmux.sock")
    subprocess.run(["tmux", "-S", tsock, "new-session", "-d", "-x", "200", "-y", "50",
                    f"irssi --home={ihome} --connect=127.0.0.1 --port={port} --nick=irssib"], check=True)

    def irssi_type(line):
        subprocess.run(["tmux", "-S", tsock, "send-keys", "-t", "0", "-l", "--", line], check=True)
        subprocess.run(["tmux", "-S", tsock, "send-keys", "-t", "0", "Enter"], check=True)
    time.sleep(3)
    irssi_type(f"/set dcc_download_path {ihome}/dl")

    results = {}
    # Receiving: we offer, each takes.
    t = threading.Thread(target=lambda: results.__setitem__("torva receive", serve_offer(me, "torvab", data)))
    t.start()
    time.sleep(2.5)  # the offer waits for the tick that hands it over
    cli_type("/DCC GET bencher")
    t.join()
    t = threading.Thread(target=lambda: results.__setitem__("irssi receive", serve_offer(me, "irssib", data)))
    t.start()
    time.sleep(1.5)
    irssi_type("/dcc get bencher")
    t.join()
    # Sending: each offers, we take.
    cli_type(f"/DCC TSEND bencher {data}")
    results["torva TSEND"] = take_offer(me, SIZE)
    cli_type(f"/DCC SEND bencher {data}")
    results["torva SEND (setting's block)"] = take_offer(me, SIZE)
    irssi_type(f"/dcc send bencher {data}")
    results["irssi send"] = take_offer(me, SIZE)

    mib = SIZE / (1024 * 1024)
    for name, secs in results.items():
        print(f"{name:32s} {secs:8.3f} s {mib / secs:10.1f} MiB/s")
    print(f"receive ratio torva/irssi: {results['irssi receive'] / results['torva receive']:.2f}")
    print(f"TSEND / irssi send:        {results['irssi send'] / results['torva TSEND']:.2f}")

    cli.stdin.close()
    cli.wait(10)
    subprocess.run(["tmux", "-S", tsock, "kill-server"])
    server.terminate()
    shutil.rmtree(WORK, ignore_errors=True)


if __name__ == "__main__":
    main()
