#!/usr/bin/env python3
"""A report leaves the station only when the BBS has a numbered bbs.sys row
for the forward.sys block that routes it.

1. A throwaway BBS EA4BBS with a telnet port on 127.0.0.1 (in a private
   network namespace) whose forward.sys routes EA1BBS (A EA1BBS ... F
   EA1BBS) and whose bbs.sys has no row for it; its log folder holds a
   session of EA1BBS.
2. corvelan --check finds the partner without a row and names the line to
   add to bbs.sys; with that line added (by hand, as the sysop would),
   --check finds the report leaves.
3. The run hands the report to C:\\FBB\\MAIL.IN; the BBS imports it, and
   EA1BBS, played by this script, logs in, is offered the report and
   takes it, title and body as the run made them (after the lines the BBS
   puts before a forwarded body).

    route_test.py BUILD_DIRECTORY
"""

import datetime
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing is written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bbs  # noqa: E402


def corvelan(build, station, arguments, config):
    env = {"PATH": build + ":/usr/bin:/bin", "CORVELAN_DRIVE_C": station.c, "HOME": station.c, "FBBCONF": config,
           "CORVELAN_HANDOFF_WAIT": "0"}
    result = subprocess.run([os.path.join(build, "corvelan")] + arguments, cwd=station.c, env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    return result.returncode, result.stdout, result.stderr.decode(errors="replace")


def test(build, root, daemon):
    station = bbs.Station(build, os.path.join(root, "station"))
    port = bbs.free_port()
    board = bbs.Bbs(daemon, os.path.join(root, "bbs"), telnet_port=port, partners=["EA1BBS"],
                    import_path=os.path.join(station.c, "FBB", "mail.in"))
    rows = os.path.join(board.conf, "bbs.sys")
    board.write("bbs.sys", "".join("%02d\n" % n for n in range(1, 81)))
    os.symlink(board.logs, station.system_log)

    # A session of EA1BBS in a week of the previous month.
    day = (datetime.date.today().replace(day=1) - datetime.timedelta(days=1)).replace(day=15)
    year, week, _ = day.isocalendar()
    stamp = day.strftime("%m%d").encode()
    lines = [stamp + b"10000002CA EA1BBS-0", stamp + b"10000502MF 101 V:EA1BBS [1200]", stamp + b"10001002XB"]
    with open(os.path.join(board.logs, "fbblog%02d.%02d" % (year % 100, week)), "wb") as f:
        f.write(b"".join(l + b"\r\n" for l in lines))
    station.write("FBB\\STATS\\STATUS.BAT", b"@ECHO OFF\r\n"
                  b"corvelan-logreport -f %s -l %s FBBLOG*.* > LOG.T\r\n"
                  b"DEL FBBLOG??.*\r\n"
                  b"REM Reporte 12\r\n" % (day.isoformat().encode(), day.isoformat().encode()))
    station.write("FBB\\STATS\\STATUS.2SA", b"EA1BBS\r\n26\r\n")

    # 2. Without its row, --check names the line to add; with it, it leaves.
    status, _, said = corvelan(build, station, ["--check"], board.config_file)
    wanted = "write EA1BBS on its empty row 01 (%s line 1):  01 EA1BBS  (remove no line)" % rows
    assert status == 1 and wanted in said, said
    assert "STATUS.2SA line 1: partner \"EA1BBS\": its report never leaves the station" in said, said
    board.write("bbs.sys", "01 EA1BBS\n" + "".join("%02d\n" % n for n in range(2, 81)))
    status, _, said = corvelan(build, station, ["--check"], board.config_file)
    assert "ok: the 1 partner(s) of STATUS.2SA are routed by %s" % os.path.join(board.conf, "forward.sys") in said, said
    assert "never leaves" not in said, said

    # 3. The run, the import, and EA1BBS taking its report.
    status, output, said = corvelan(build, station, [], board.config_file)
    assert status == 0, "corvelan ended with %d:\n%s%s" % (status, output.decode(errors="replace"), said)
    assert "would not leave" not in said, said
    mail_in = open(board.import_path, "rb").read()
    offered = bbs.parse_mail_in(mail_in)
    assert [m.callsign for m in offered] == [b"EA1BBS"], offered
    board.start()
    try:
        board.wait_ready()
        bbs.wait_until(lambda: board.import_done() or not board.running(), 60, "the import of the report")
        partner = bbs.ForwardingPartner("EA1BBS", port)
        try:
            received = partner.forward([], pause=0.5)
        except Exception:
            bbs.log(partner.dialogue())
            raise
    finally:
        board.stop()
    assert [t for t, _ in received] == [offered[0].title], received
    title, text = received[0]
    # The BBS puts its R:, From: and To: lines before the body it forwards.
    assert text.endswith(b"\r\n" + offered[0].body) and b"To  : EA1BBS" in text, \
        "the text EA1BBS took is not the report:\n%r\n%r" % (text, offered[0].body)
    assert [m for m in board.store() if m.to == b"EA1BBS"], board.store()
    bbs.log("EA1BBS took %s once its bbs.sys row was there" % title.decode("latin-1"))


if __name__ == "__main__":
    sys.exit(bbs.main(test, needs_network=True))
