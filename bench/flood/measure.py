#!/usr/bin/env python3
"""Floods a client with channel lines from a scripted server on loopback and reports the
client's processor time per line and its memory before and after.

    bench/flood/measure.py --client cli|desktop|irssi [--lines N] [--build DIR]

The server registers the client, answers its JOIN of #flood (with --members N, a NAMES
reply of that many members first), sends the flood, then PING :done; the client's PONG
says every line before it has been handled. "desktop" runs torva under xvfb-run with the
channel window shown; "irssi" runs irssi in a tmux session (a terminal of 160x50).
With --list N the flood is a /LIST reply of N channels instead (torva only).
"""
import argparse, os, shutil, signal, socket, subprocess, sys, tempfile, threading, time

def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0

def find_pid(name, marker):
    for p in os.listdir("/proc"):
        if not p.isdigit():
            continue
        try:
            with open(f"/proc/{p}/cmdline", "rb") as f:
                cmd = f.read().split(b"\0")
        except OSError:
            continue
        if cmd and os.path.basename(cmd[0]).decode() == name and any(marker.encode() in c for c in cmd):
            return int(p)
    return None

class Client:
    def __init__(self, conn):
        self.conn, self.buf = conn, b""
    def lines(self):
        while True:
            while b"\n" in self.buf:
                line, self.buf = self.buf.split(b"\n", 1)
                yield line.rstrip(b"\r").decode("latin-1")
            data = self.conn.recv(65536)
            if not data:
                return
            self.buf += data
    def wait_for(self, pred, on_line=None):
        for line in self.lines():
            if on_line:
                on_line(line)
            if pred(line):
                return line
        raise SystemExit("client went away")

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--client", required=True, choices=["cli", "desktop", "irssi"])
    ap.add_argument("--lines", type=int, default=300000)
    ap.add_argument("--members", type=int, default=0)
    ap.add_argument("--list", type=int, default=0)
    ap.add_argument("--build", default="build/dev")
    ap.add_argument("--shots", help="desktop: screenshots every 100 ms during the flood into this folder (xwd)")
    a = ap.parse_args()

    srv = socket.socket()
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    srv.listen(1)
    port = srv.getsockname()[1]
    home = tempfile.mkdtemp(prefix="torva-flood-")
    nick = "flooder"
    tmux_session = f"flood{os.getpid()}"
    if a.client == "cli":
        proc = subprocess.Popen([f"{a.build}/src/app/torva-cli", "--home", home, "--server", f"127.0.0.1:{port}",
                                 "--nick", nick], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
        name = "torva-cli"
    elif a.client == "desktop":
        # A process group of its own: xvfb-run, Xvfb and torva all end with it.
        proc = subprocess.Popen(["xvfb-run", "-a", "-s", "-screen 0 1280x900x24 -ac", f"{a.build}/src/app/torva",
                                 "--home", home, "--server", f"Flood:127.0.0.1:{port}", "--nick", nick,
                                 "--join", "#flood"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        name = "torva"
    else:
        subprocess.run(["tmux", "new-session", "-d", "-s", tmux_session, "-x", "160", "-y", "50",
                        f"irssi --home={home} -c 127.0.0.1 -p {port} -n {nick}"], check=True)
        name = "irssi"
    conn, _ = srv.accept()
    c = Client(conn)
    def cap(line):  # a client that asks for capabilities hears there are none
        if line.startswith("CAP LS"):
            conn.sendall(b":irc.flood.test CAP * LS :\r\n")
    c.wait_for(lambda l: l.startswith("USER "), cap)
    conn.sendall(f":irc.flood.test 001 {nick} :Welcome\r\n:irc.flood.test 376 {nick} :End\r\n".encode())
    time.sleep(1)  # registered
    if a.client == "irssi":
        subprocess.run(["tmux", "send-keys", "-t", tmux_session, "/join #flood", "Enter"], check=True)
    elif a.client == "cli":
        proc.stdin.write(b"/join #flood\n")
        proc.stdin.flush()
    c.wait_for(lambda l: l.startswith("JOIN "))
    conn.sendall(f":{nick}!u@h JOIN :#flood\r\n".encode())
    names = [f"member{i}" for i in range(a.members)]
    for i in range(0, len(names), 40):
        conn.sendall(f":irc.flood.test 353 {nick} = #flood :{' '.join(names[i:i+40])}\r\n".encode())
    conn.sendall(f":irc.flood.test 366 {nick} #flood :End\r\n:irc.flood.test PING :joined\r\n".encode())
    c.wait_for(lambda l: l.startswith("PONG") and "joined" in l)
    pid = find_pid(name, str(port)) if a.client != "irssi" else find_pid("irssi", home)
    time.sleep(1.0)  # the window has opened and painted
    stop_shots = threading.Event()
    if a.shots and a.client == "desktop":
        os.makedirs(a.shots, exist_ok=True)
        with open(f"/proc/{pid}/environ", "rb") as f:
            env = dict(e.split(b"=", 1) for e in f.read().split(b"\0") if b"=" in e)
        display = env[b"DISPLAY"].decode().lstrip(":")
        def shoot():
            n = 0
            while not stop_shots.is_set() and n < 50:
                subprocess.run(["xwd", "-root", "-display", f":{display}", "-out", f"{a.shots}/shot{n:02d}.xwd"])
                n += 1
                time.sleep(0.1)
        threading.Thread(target=shoot, daemon=True).start()
    cpu0, rss0, t0 = cpu_seconds(pid), rss_kib(pid), time.time()
    chunk, sent, count = [], 0, a.list or a.lines
    if a.list:
        conn.sendall(f":irc.flood.test 321 {nick} Channel :Users Name\r\n".encode())
    for i in range(1, count + 1):
        if a.list:
            chunk.append(f":irc.flood.test 322 {nick} #ch{(i * 7919) % 1000003} {i % 500} :topic of channel {i}\r\n")
        else:
            chunk.append(f":n{i % 50}!u@host{i % 50}.example PRIVMSG #flood :flood line {i} with some ordinary chat text\r\n")
        if len(chunk) == 2000:
            conn.sendall("".join(chunk).encode()); chunk = []
    if a.list:
        chunk.append(f":irc.flood.test 323 {nick} :End of /LIST\r\n")
    chunk.append(":irc.flood.test PING :done\r\n")
    conn.sendall("".join(chunk).encode())
    c.wait_for(lambda l: l.startswith("PONG") and "done" in l)
    cpu1, rss1, t1 = cpu_seconds(pid), rss_kib(pid), time.time()
    time.sleep(0.3)
    stop_shots.set()
    print(f"{a.client}: {count} {'channels' if a.list else 'lines'}, {(cpu1 - cpu0) * 1e6 / count:.2f} us cpu/line, "
          f"{(t1 - t0):.2f} s wall, rss {rss0} -> {rss1} KiB")
    if a.client == "irssi":
        subprocess.run(["tmux", "kill-session", "-t", tmux_session])
    elif a.client == "desktop":
        os.killpg(proc.pid, signal.SIGTERM)
        proc.wait(10)
    else:
        proc.terminate()
        proc.wait(10)
    shutil.rmtree(home, ignore_errors=True)

if __name__ == "__main__":
    main()
