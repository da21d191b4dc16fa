#!/usr/bin/env python3
"""corvelan --setup on a BBS configured as Debian's package lays it out,
then --check and the first run through the real BBS.

1. A throwaway BBS EA4BBS (callsign EA4BBS.MAD.ESP.EU) whose forward.sys
   holds only include files, one per partner (fwd/ea1bbs.fwd, written
   FWD\\EA7XYZ.FWD in DOS style), and one block that forwards into a file
   (P @), which is no partner. Its log folder holds a week of the previous
   calendar month with a session of each partner.
2. --setup makes the station and tells the import line to set in fbb.conf;
   with that line set (by hand, as the sysop would), --setup again changes
   nothing, and --check finds no problem.
3. The run hands one message per partner to C:\\FBB\\MAIL.IN, titled with
   the previous month and year; the BBS imports each exactly once.

    setup_test.py BUILD_DIRECTORY
"""

import datetime
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing is written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bbs  # noqa: E402


def corvelan(build, c, arguments, cwd=None):
    env = {"PATH": build + ":/usr/bin:/bin", "CORVELAN_DRIVE_C": c, "HOME": c, "FBBCONF": os.path.join(c, "fbb.conf")}
    result = subprocess.run([os.path.join(build, "corvelan")] + arguments, cwd=cwd or "/", env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    return result.returncode, result.stdout, result.stderr.decode(errors="replace")


def tree(top):
    """Every entry below `top` with its kind, mode, link target and bytes."""
    entries = {}
    for directory, names, files in os.walk(top):
        for name in names + files:
            path = os.path.join(directory, name)
            st = os.lstat(path)
            if os.path.islink(path):
                entries[path] = ("link", os.readlink(path))
            elif os.path.isdir(path):
                entries[path] = ("dir", st.st_mode)
            else:
                entries[path] = ("file", st.st_mode, st.st_mtime_ns, open(path, "rb").read())
    return entries


def test(build, root, daemon):
    board = bbs.Bbs(daemon, os.path.join(root, "bbs"), partners=["EA1BBS", "EA7XYZ"])
    os.makedirs(os.path.join(board.conf, "fwd"))
    board.write("forward.sys", "# The partners, one include file each\n< fwd/ea1bbs.fwd\n< FWD\\EA7XYZ.FWD\n"
                "< fwd/amsat.fwd\n")
    board.write("fwd/ea1bbs.fwd", "A EA1BBS\n  P A\n  B EA1BBS\n  F EA1BBS\n--------\n")
    board.write("fwd/ea7xyz.fwd", "A EA7XYZ\n  P A\n  B EA7XYZ\n  F EA7XYZ\n-----------\n")
    board.write("fwd/amsat.fwd", "A AMSAT\n  P @\n  C %s/amsat.txt\n  B AMSAT\n--------\n" % root)

    # A week of the previous month: a session with each partner.
    first = datetime.date.today().replace(day=1) - datetime.timedelta(days=1)
    day = first.replace(day=15)
    year, week, _ = day.isocalendar()
    stamp = day.strftime("%m%d").encode()
    lines = []
    for channel, partner in [(b"02", b"EA1BBS"), (b"03", b"EA7XYZ")]:
        lines += [stamp + b"100000" + channel + b"CA " + partner + b"-0",
                  stamp + b"100005" + channel + b"MF 101 V:" + partner + b" [1200]",
                  stamp + b"100010" + channel + b"XB"]
    with open(os.path.join(board.logs, "fbblog%02d.%02d" % (year % 100, week)), "wb") as f:
        f.write(b"".join(l + b"\r\n" for l in lines))

    c = os.path.join(root, "station", "C")
    conf = ["--config", board.config_file]
    status, _, said = corvelan(build, c, ["--setup"] + conf)
    assert status == 0, said
    mail_in = os.path.join(c, "FBB", "mail.in")
    assert "set the line  import = %s " % mail_in in said, said
    stats = os.path.join(c, "FBB", "STATS")
    assert open(os.path.join(stats, "STATUS.2SA"), "rb").read() == b"EA1BBS\r\nEA7XYZ\r\n%02d\r\n" % (first.year % 100)
    assert os.readlink(os.path.join(c, "FBB", "SYSTEM", "LOG")) == board.logs

    # The sysop sets the import line; --setup again changes nothing.
    board.import_path = mail_in
    board.write_configuration()
    board.write("forward.sys", "< fwd/ea1bbs.fwd\n< FWD\\EA7XYZ.FWD\n< fwd/amsat.fwd\n")
    before = tree(c)
    status, _, said = corvelan(build, c, ["--setup"] + conf)
    assert status == 0 and "made:" not in said and "import =" not in said, said
    assert tree(c) == before, "the second --setup changed the station"

    status, _, said = corvelan(build, c, ["--check"] + conf, cwd=c)
    assert status == 0 and "problem:" not in said, said

    # The first run, then the BBS's import.
    status, output, said = corvelan(build, c, [], cwd=c)
    assert status == 0, "corvelan ended with %d:\n%s%s" % (status, output.decode(errors="replace"), said)
    data = open(mail_in, "rb").read()
    title = b"Reporte N\xa7 %02d/%02d de CORVELAN" % (first.month, first.year % 100)
    offered = bbs.parse_mail_in(data)
    assert [(m.callsign, m.title) for m in offered] == [(b"EA1BBS", title), (b"EA7XYZ", title)], offered
    board.import_file(data)
    bbs.check_import(data, board.store())
    bbs.log("--setup made the station of EA4BBS; its first run sent %s to EA1BBS and EA7XYZ" % title.decode("latin-1"))


if __name__ == "__main__":
    sys.exit(bbs.main(test))
