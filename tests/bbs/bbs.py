"""A throwaway FBB BBS for the tests of CORVELAN against the real thing.

The BBS (Debian's fbb package: the daemon xfbbd) runs from a temporary
directory with its own configuration, data and log directories; nothing of
the system's own BBS is touched. As root the test runs in a private network
namespace that has only a loopback interface; otherwise the BBS opens no
socket at all.

Also here: the station's C: tree for a run of corvelan, the reading of the
BBS's message store (DIRMES.SYS and mail/mailN/m_NNNNNN.mes), and the rules
by which the BBS takes a MAIL.IN apart.
"""

import fcntl
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import time

SKIP = 77  # ctest SKIP_RETURN_CODE
NAMESPACE_VARIABLE = "CORVELAN_BBS_NAMESPACE"
DIRMES_RECORD = 222  # one DIRMES.SYS record in this build (8-byte long, packed)


class Skip(Exception):
    """The test cannot run here; the reason is said plainly."""


def log(text):
    print(text, flush=True)


def deadline(seconds):
    return time.monotonic() + seconds


def wait_until(condition, seconds, what):
    end = deadline(seconds)
    while time.monotonic() < end:
        if condition():
            return
        time.sleep(0.1)
    raise AssertionError("timed out after %d s waiting for %s" % (seconds, what))


# --- The package -------------------------------------------------------------

def find_daemon():
    for d in os.environ.get("PATH", "").split(":") + ["/usr/sbin", "/usr/bin"]:
        p = os.path.join(d or ".", "xfbbd")
        if os.path.isfile(p) and os.access(p, os.X_OK):
            return p
    return None


def need_fbb():
    """The path of xfbbd; installs Debian's fbb package when it is missing."""
    daemon = find_daemon()
    if daemon:
        return daemon
    if os.geteuid() != 0:
        raise Skip("the fbb package is not installed and installing it needs root")
    if shutil.which("apt-get") is None:
        raise Skip("the fbb package is not installed and there is no apt-get")
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    lock = ["-o", "DPkg::Lock::Timeout=120"]
    log("installing Debian's fbb package")
    install = ["apt-get", "install", "-y", "-q"] + lock + ["fbb"]
    result = subprocess.run(install, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=240)
    if result.returncode != 0:
        subprocess.run(["apt-get", "update", "-q"] + lock, env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=240)
        result = subprocess.run(install, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=240)
    daemon = find_daemon()
    if result.returncode != 0 or not daemon:
        tail = result.stdout.decode(errors="replace").strip().splitlines()[-3:]
        raise Skip("the fbb package cannot be installed: " + " / ".join(tail))
    return daemon


# --- The private network -------------------------------------------------------

def in_private_network():
    return os.environ.get(NAMESPACE_VARIABLE) == "1"


def enter_private_network():
    """As root: runs this script again in a new network namespace that has
    only a loopback interface. Returns only when that cannot be done."""
    if os.geteuid() != 0 or shutil.which("unshare") is None:
        return
    probe = subprocess.run(["unshare", "-n", "true"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if probe.returncode != 0:
        return
    env = dict(os.environ)
    env[NAMESPACE_VARIABLE] = "1"
    sys.stdout.flush()
    os.execvpe("unshare", ["unshare", "-n", "--", sys.executable] + sys.argv, env)


def free_port():
    """A TCP port on loopback that nothing listens on now."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def loopback_up():
    SIOCGIFFLAGS, SIOCSIFFLAGS, IFF_UP = 0x8913, 0x8914, 0x1
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        request = struct.pack("16sh14x", b"lo", 0)
        flags = struct.unpack("16sh14x", fcntl.ioctl(s, SIOCGIFFLAGS, request))[1]
        fcntl.ioctl(s, SIOCSIFFLAGS, struct.pack("16sh14x", b"lo", flags | IFF_UP))


# --- The BBS -------------------------------------------------------------------

class Bbs:
    """A BBS in `root`: conf/, data/ (with log/ and mail/), empty program
    directories. `telnet_port` opens a telnet port on 127.0.0.1 (needs the
    private network); `partners` are the BBSes it forwards with."""

    def __init__(self, daemon, root, callsign="EA4BBS", telnet_port=None, partners=(), import_path=None):
        self.daemon = daemon
        self.root = root
        self.callsign = callsign
        self.telnet_port = telnet_port
        self.partners = list(partners)
        self.conf = os.path.join(root, "conf")
        self.data = os.path.join(root, "data")
        self.logs = os.path.join(self.data, "log")
        self.mail = os.path.join(self.data, "mail")
        self.import_path = import_path or os.path.join(self.mail, "mail.in")
        self.process = None
        self.feeder = None
        self.output = None
        self.write_configuration()

    @property
    def config_file(self):
        return os.path.join(self.conf, "fbb.conf")

    def write_configuration(self):
        for d in ["conf/lang", "data/log", "data/docs", "data/fbbdos/yapp", "data/wp", "data/sat", "data/oldmail",
                  "pg", "filter", "server", "tool"]:
            os.makedirs(os.path.join(self.root, d), exist_ok=True)
        for i in range(10):
            os.makedirs(os.path.join(self.mail, "mail%d" % i), exist_ok=True)
            os.makedirs(os.path.join(self.data, "binmail", "mail%d" % i), exist_ok=True)
        for name in ["english.txt", "english.hlp", "english.inf"]:
            shutil.copy(os.path.join("/etc/ax25/fbb/lang", name), os.path.join(self.conf, "lang", name))
        forwarding = self.telnet_port is not None
        r = self.root
        settings = [
            ("version", "FBB7.0.11"), ("callsign", self.callsign + ".MAD.ESP.EU"), ("ssid", "0"),
            ("qraloc", "IN80DK"), ("city", "Madrid"), ("name", "Sysop"), ("sysop", "EA4XYZ"),
            ("data", r + "/data"), ("config", self.conf), ("messages", self.mail),
            ("compressed", r + "/data/binmail"), ("fbbdos", "*,*,%s/data/fbbdos,*,*,*,*,*" % r),
            ("yapp", r + "/data/fbbdos/yapp"), ("docs", r + "/data/docs"), ("pg", r + "/pg"),
            ("fdir", r + "/filter"), ("sdir", r + "/server"), ("tdir", r + "/tool"),
            ("import", self.import_path), ("logs", "OK"), ("test", "NO" if forwarding else "OK"),
            ("housekeeping", "99"), ("askinfo", "NO"), ("fbbfwd", "OK 32"), ("fbbcomp", "NO"),
        ]
        self.write("fbb.conf", "".join("%s = %s\n" % kv for kv in settings))
        if forwarding:
            # One telnet port on loopback: the TCP port stands in the baud column.
            ports = "1 1\n1 9 127.0.0.1 %d\n0 0 0 0 0 0 0 0 00/01 ---- File-fwd.\n" \
                    "1 4 1 0 250 2 1 10 00/60 TUY Telnet\n" % self.telnet_port
        else:
            ports = "1 1\n1 9 0 115200\n0 0 0 0 0 0 0 0 00/01 ---- File-fwd.\n1 1 1 0 250 2 1 10 00/60 XUWY VHF\n"
        self.write("port.sys", ports)
        bbs = ["%02d %s" % (i + 1, self.partners[i] if i < len(self.partners) else "") for i in range(80)]
        self.write("bbs.sys", "\n".join(bbs) + "\n")
        forward = ["A %s\n  P A\n  B %s\n  F %s\n--------\n" % (p, p, p) for p in self.partners]
        self.write("forward.sys", "#\n" + "".join(forward))
        self.write("passwd.sys", "password\n127.0.0.1 +\n" if forwarding else "password\n")
        self.write("langue.sys", "1 1 1\nENGLISH\n*\t1\n")
        for name in ["reject.sys", "protect.sys", "redist.sys", "swapp.sys", "themes.sys", "cron.sys"]:
            self.write(name, "#\n")

    def write(self, name, text):
        with open(os.path.join(self.conf, name), "w") as f:
            f.write(text)

    def start(self, environment=None):
        """Starts the daemon, with `environment` added to its own; it
        answers its first-start questions with Y."""
        self.output = open(os.path.join(self.root, "bbs.out"), "ab")
        env = dict(os.environ, FBBCONF=self.config_file, **(environment or {}))
        argv = [self.daemon] + ([] if in_private_network() else ["-n"])
        self.feeder = subprocess.Popen(["yes", "Y"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.process = subprocess.Popen(argv, cwd=self.root, env=env, stdin=self.feeder.stdout,
                                        stdout=self.output, stderr=subprocess.STDOUT)
        self.feeder.stdout.close()

    def running(self):
        return self.process is not None and self.process.poll() is None

    def wait_ready(self, seconds=30):
        wait_until(lambda: b"xfbbd ready and running" in self.console() or not self.running(), seconds,
                   "the BBS to start")
        if not self.running():
            raise AssertionError("the BBS ended at start-up:\n" + self.console_tail())

    def stop(self):
        """SIGTERM (a clean quit), SIGKILL after 15 s; then the feeder."""
        for p in [self.process, self.feeder]:
            if p is None or p.poll() is not None:
                continue
            p.send_signal(signal.SIGTERM)
            try:
                p.wait(timeout=15)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait(timeout=15)
        if self.output:
            self.output.close()
            self.output = None
        self.process = self.feeder = None

    def console(self):
        path = os.path.join(self.root, "bbs.out")
        return open(path, "rb").read() if os.path.exists(path) else b""

    def console_tail(self, lines=15):
        return "\n".join(self.console().decode(errors="replace").splitlines()[-lines:])

    def import_done(self):
        folder = os.path.dirname(self.import_path)
        return not os.path.exists(self.import_path) and not os.path.exists(os.path.join(folder, "mail.lck"))

    def import_file(self, mail_in, seconds=60):
        """Drops `mail_in` as the import file, starts the BBS (it imports at
        start-up), waits until the file is gone and stops the BBS."""
        with open(self.import_path, "wb") as f:
            f.write(mail_in)
        self.start()
        try:
            wait_until(lambda: self.import_done() or not self.running(), seconds, "the BBS to import MAIL.IN")
            if not self.running():
                raise AssertionError("the BBS ended during the import:\n" + self.console_tail())
        finally:
            self.stop()

    def store(self):
        return read_store(self.data, self.mail)

    def log_lines(self):
        lines = []
        for name in sorted(os.listdir(self.logs)):
            with open(os.path.join(self.logs, name), "rb") as f:
                lines += f.read().split(b"\r\n")
        return [l for l in lines if l]


# --- The message store ---------------------------------------------------------

class StoredMessage:
    def __init__(self, record, body):
        def text(start, size):
            return record[start:start + size].split(b"\0", 1)[0]

        self.type = record[0:1]
        self.status = record[1:2]
        self.number = struct.unpack_from("<q", record, 2)[0]
        self.size = struct.unpack_from("<q", record, 10)[0]
        self.sender = text(74, 7)
        self.to = text(81, 7)
        self.bid = text(88, 13)
        self.title = text(101, 61)
        self.body = body

    def __repr__(self):
        return "#%d %s%s %s -> %s %r" % (self.number, self.type.decode(), self.status.decode(),
                                         self.sender.decode(), self.to.decode(), self.title)


def read_store(data, mail):
    """The messages of DIRMES.SYS (record 0 is the header) with their text."""
    with open(os.path.join(data, "dirmes.sys"), "rb") as f:
        records = f.read()
    if len(records) % DIRMES_RECORD != 0:
        raise AssertionError("DIRMES.SYS of %d bytes is not made of %d-byte records" % (len(records), DIRMES_RECORD))
    messages = []
    for at in range(DIRMES_RECORD, len(records), DIRMES_RECORD):
        record = records[at:at + DIRMES_RECORD]
        if record[0] == 0:
            continue  # an invalidated record
        number = struct.unpack_from("<q", record, 2)[0]
        path = os.path.join(mail, "mail%d" % (number % 10), "m_%06d.mes" % number)
        body = open(path, "rb").read() if os.path.exists(path) else None
        messages.append(StoredMessage(record, body))
    return messages


# --- MAIL.IN as the BBS takes it apart ------------------------------------------

class ImportMessage:
    def __init__(self, kind, callsign, title, body):
        self.kind = kind          # b"P", b"B", b"T"
        self.callsign = callsign  # as the BBS stores it: upper case, blanks stripped
        self.title = title        # trailing blanks stripped, at most 60 bytes
        self.body = body          # the lines before /EX, each ended by CR LF

    @property
    def importable(self):
        return 0 < len(self.callsign) <= 6


def parse_mail_in(data):
    """Messages start at a line "S<type> CALL ..." (blank in column 2 or 3);
    the next line is the title, the body runs to the first line that starts
    with /EX."""
    lines = data.replace(b"\r\n", b"\n").split(b"\n")
    messages = []
    i = 0
    while i < len(lines):
        line = lines[i].rstrip(b" ")
        i += 1
        if not (line[:1] in (b"S", b"s") and (line[1:2] == b" " or line[2:3] == b" ")):
            continue
        words = line.split()
        kind = words[0][1:2].upper()
        callsign = words[1].upper() if len(words) > 1 else b""
        title = lines[i].rstrip(b" ")[:60] if i < len(lines) else b""
        i += 1
        body = []
        while i < len(lines) and not lines[i][:3].upper() == b"/EX":
            body.append(lines[i])
            i += 1
        i += 1
        messages.append(ImportMessage(kind, callsign, title, b"".join(l + b"\r\n" for l in body)))
    return messages


def check_import(mail_in, store):
    """Every importable message of MAIL.IN is in `store` (the messages the
    import added) exactly once, as a private message to its callsign with
    its exact title and body; nothing else is. Returns the messages that the
    BBS refused."""
    offered = parse_mail_in(mail_in)
    wanted = [m for m in offered if m.importable]
    refused = [m for m in offered if not m.importable]
    for m in wanted:
        found = [s for s in store if s.to == m.callsign and s.title == m.title]
        assert len(found) == 1, "%s: %d stored messages, not one: %r" % (m.callsign, len(found), store)
        s = found[0]
        assert s.type == m.kind, "%s: stored as type %r" % (m.callsign, s.type)
        assert s.body == m.body, "%s: body differs:\nstored  %r\noffered %r" % (m.callsign, s.body, m.body)
        assert s.size == len(m.body) - m.body.count(b"\n"), "%s: size %d" % (m.callsign, s.size)
    for m in refused:
        assert not [s for s in store if s.to == m.callsign[:6]], "%s was imported" % m.callsign
    assert len(store) == len(wanted), "%d messages stored, %d offered: %r" % (len(store), len(wanted), store)
    return refused


# --- The station ------------------------------------------------------------------

class Station:
    """A C: tree for a run of corvelan: C:\\COMMAND.COM (the interpreter),
    C:\\FBB\\STATS and C:\\FBB\\SYSTEM\\LOG."""

    def __init__(self, build, root):
        self.build = os.path.abspath(build)
        self.c = os.path.join(root, "C")
        self.stats = os.path.join(self.c, "FBB", "STATS")
        self.system_log = os.path.join(self.c, "FBB", "SYSTEM", "LOG")
        os.makedirs(self.stats)
        os.makedirs(os.path.dirname(self.system_log))
        os.symlink(os.path.join(self.build, "corvelan-command"), os.path.join(self.c, "COMMAND.COM"))

    def write(self, relative, data):
        path = os.path.join(self.c, *relative.split("\\"))
        with open(path, "wb") as f:
            f.write(data)

    def run(self, environment=None, seconds=60):
        # FBBCONF inside the station unless the test names one: no run reads the machine's own fbb.conf.
        env = {"PATH": self.build + ":/usr/bin:/bin", "CORVELAN_DRIVE_C": self.c, "HOME": self.c,
               "FBBCONF": os.path.join(self.c, "fbb.conf")}
        env.update(environment or {})
        result = subprocess.run([os.path.join(self.build, "corvelan")], cwd=self.c, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=seconds)
        return result.returncode, result.stdout

    def find(self, directory, name):
        """The file of DOS name `name` in a directory below C: (any case)."""
        folder = os.path.join(self.c, *directory.split("\\"))
        for entry in os.listdir(folder):
            if entry.upper() == name.upper():
                return os.path.join(folder, entry)
        return None


# --- A forwarding partner on the telnet port -----------------------------------------

class ForwardingPartner:
    """A partner BBS played by this script: it logs in on the BBS's telnet
    port with its callsign, shows an SID with the F flag (FBB protocol, no
    compression), proposes its messages, takes what the BBS proposes, and
    ends with FF; the BBS answers FQ and ends the link."""

    SID = b"[FBB-7.0.11-FHM$]"

    def __init__(self, callsign, port, seconds=60):
        self.callsign = callsign.encode()
        self.port = port
        self.end = deadline(seconds)
        self.pending = b""
        self.transcript = []
        self.sock = None

    def receive_line(self):
        """The next line from the BBS, without its CR / LF."""
        while True:
            for i, byte in enumerate(self.pending):
                if byte in (0x0D, 0x0A):
                    line, self.pending = self.pending[:i], self.pending[i + 1:]
                    if byte == 0x0D and self.pending[:1] == b"\n":
                        self.pending = self.pending[1:]
                    self.transcript.append(b"< " + line)
                    return line
            self.fill()

    def receive_until(self, marker):
        """Bytes up to and including `marker` (a prompt without line end)."""
        while marker not in self.pending:
            self.fill()
        at = self.pending.index(marker) + len(marker)
        data, self.pending = self.pending[:at], self.pending[at:]
        self.transcript.append(b"< " + data)
        return data

    def fill(self):
        left = self.end - time.monotonic()
        if left <= 0:
            raise AssertionError("the BBS did not answer in time:\n" + self.dialogue())
        self.sock.settimeout(min(left, 5))
        try:
            chunk = self.sock.recv(4096)
        except socket.timeout:
            return
        if not chunk:
            raise EOFError("the BBS ended the link:\n" + self.dialogue())
        self.pending += chunk

    def send(self, line):
        self.transcript.append(b"> " + line)
        self.sock.sendall(line + b"\r")

    def dialogue(self):
        return "\n".join(l.decode(errors="replace") for l in self.transcript[-40:])

    @staticmethod
    def proposal(messages):
        """FB lines and the F> line with the checksum of the FB lines."""
        lines = [b"FB P %s %s %s %s %d" % (m["from"], m["at"], m["to"], m["bid"], len(m["text"]))
                 for m in messages]
        total = sum(sum(l + b"\r") for l in lines)
        return lines + [b"F> %02X" % (-total & 0xFF)]

    def send_messages(self, messages):
        """Proposes `messages` and sends those the BBS accepts."""
        for line in self.proposal(messages):
            self.send(line)
        answer = self.receive_line()
        while not answer.startswith(b"FS "):
            answer = self.receive_line()
        for m, verdict in zip(messages, answer[3:]):
            if verdict == ord("+"):
                self.send(m["title"])
                for text_line in m["text"].split(b"\r")[:-1]:
                    self.send(text_line)
                self.send(b"\x1a")

    def take_messages(self, proposal_start):
        """Accepts every message of the BBS's proposal and reads them."""
        proposed = []
        line = proposal_start
        while line.startswith(b"FB"):
            proposed.append(line)
            line = self.receive_line()
        self.send(b"FS " + b"+" * len(proposed))
        received = []
        for _ in proposed:
            title = self.receive_line()
            text = b""
            line = self.receive_line()
            while b"\x1a" not in line:
                text += line + b"\r\n"
                line = self.receive_line()
            received.append((title, text))
        return received

    def forward(self, messages, pause=0.0):
        """One session: `messages` (dicts of from, at, to, bid, title, text
        with CR line ends) sent to the BBS; returns the (title, text) of the
        messages the BBS sent in turn. `pause` seconds pass before the
        closing FF, so that the session has a length the log can show."""
        received = []
        self.sock = socket.create_connection(("127.0.0.1", self.port), timeout=10)
        try:
            self.receive_until(b"allsign : ")
            self.send(self.callsign)
            while not self.receive_line().endswith(b">"):
                pass  # the SID, the welcome, then the prompt
            self.send(self.SID)
            mine = list(messages)
            while True:
                if mine:
                    self.send_messages(mine)
                    mine = []
                else:
                    time.sleep(pause)
                    self.send(b"FF")
                # The BBS's turn: its proposal, FF when it has nothing, or FQ.
                line = self.receive_line()
                while not line.startswith(b"F"):
                    line = self.receive_line()
                if line.startswith(b"FQ"):
                    break
                if line.startswith(b"FF"):
                    self.send(b"FQ")
                    break
                received += self.take_messages(line)
            try:
                while True:  # until the BBS ends the link
                    self.fill()
            except EOFError:
                pass
        finally:
            self.sock.close()
        return received


def need_programs(build):
    missing = [p for p in ["corvelan", "corvelan-command", "corvelan-logreport"]
               if not os.access(os.path.join(build, p), os.X_OK)]
    if missing:
        raise AssertionError("not built in %s: %s" % (build, ", ".join(missing)))


def main(test, needs_network=False):
    """Runs `test(build, root, daemon)` in a temporary directory, in a
    private network when it can be had (the package is installed first,
    while the network is still there). A Skip is reported and ends with the
    skip code, a failure with status 1."""
    if len(sys.argv) != 2:
        print("usage: %s BUILD_DIRECTORY" % sys.argv[0], file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    root = None
    # Stopped from outside (a time-out of ctest): the BBS is stopped on the way out.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    try:
        need_programs(build)
        if in_private_network():
            loopback_up()
        else:
            need_fbb()
            enter_private_network()
            if needs_network:
                raise Skip("a forwarding partner on loopback needs a private network namespace (root and unshare)")
        daemon = find_daemon()
        root = os.path.realpath(subprocess.check_output(["mktemp", "-d", "/tmp/corvelan-bbs.XXXXXX"]).decode().strip())
        test(build, root, daemon)
    except Skip as s:
        log("SKIPPED: %s" % s)
        return SKIP
    finally:
        if root and os.environ.get("CORVELAN_BBS_KEEP") != "1":
            shutil.rmtree(root, ignore_errors=True)
    log("PASSED")
    return 0
