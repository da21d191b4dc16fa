#!/usr/bin/env python3
"""The BBS imports the MAIL.IN of a run of corvelan.

A station C: tree gets STATUS.BAT, STATUS.2SA and a LOG.T sample (copied
from C:\\FBB\\SYSTEM\\LOG by STATUS.BAT); corvelan runs in it with the
interpreter as C:\\COMMAND.COM, and the MAIL.IN it leaves in C:\\FBB is the
import file of a throwaway BBS. Every partner with a valid callsign must be
in the BBS's message store with exactly one private message carrying the
exact title and report; the partner listed with an SSID is refused by the
BBS.

    import_test.py BUILD_DIRECTORY
"""

import os
import sys
import time

sys.dont_write_bytecode = True  # nothing is written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bbs  # noqa: E402

TITLE = b"Reporte N\xa7 07/94 de CORVELAN"


def columns_line(fields):
    """A line with each (first column, last column, text) right-aligned in
    its columns, or left-aligned from the column when last is None."""
    line = b""
    for first, last, text in fields:
        start = first - 1 if last is None else last - len(text)
        line = line.ljust(start) + text
    return line


def log_report(station, first, last, partners):
    lines = [b"=== FBB forwarding log report ===",
             b"=== Station . . . . . . :" + station,
             b"===", b"===", b"===",
             columns_line([(1, None, b"=== Forwarding from day/month . . . . :"), (40, None, first),
                           (45, None, b" to "), (49, None, last)]),
             b"==="]
    for name, ms, bs, mr, br, rate in partners:
        lines.append(columns_line([(3, None, name), (16, 20, b"%d" % ms), (26, 32, b"%d" % bs),
                                   (40, 44, b"%d" % mr), (50, 56, b"%d" % br), (63, 67, b"%d" % rate)]))
    return b"".join(l + b"\r\n" for l in lines)


def test(build, root, daemon):
    station = bbs.Station(build, os.path.join(root, "station"))
    os.makedirs(station.system_log)
    station.write("FBB\\SYSTEM\\LOG\\FBBLOG.REP", log_report(b"EA4BBS", b"01/07", b"31/07", [
        (b"EA4ABC", 12, 3456, 7, 2210, 789),
        (b"EA1DEF", 3, 1200, 0, 0, 95),
        (b"EB3XYZ", 0, 0, 0, 0, 0),
        (b"F6ABC", 25, 98765, 31, 123456, 1520),
        (b"EA7ZZZ-1", 4, 800, 2, 300, 60),
    ]))
    station.write("FBB\\STATS\\STATUS.BAT", b"@ECHO OFF\r\nCOPY FBBLOG.REP LOG.T\r\nREM Reporte 07\r\n")
    station.write("FBB\\STATS\\STATUS.2SA", b"EA4ABC\r\nEA1DEF\r\nEB3XYZ\r\nF6ABC\r\nEA7ZZZ-1\r\n94\r\n")

    status, output = station.run()
    assert status == 0, "corvelan ended with %d:\n%s" % (status, output.decode(errors="replace"))
    mail_path = station.find("FBB", "MAIL.IN")
    assert mail_path, "no MAIL.IN in C:\\FBB:\n" + output.decode(errors="replace")
    mail_in = open(mail_path, "rb").read()
    offered = bbs.parse_mail_in(mail_in)
    assert [m.callsign for m in offered] == [b"EA1DEF", b"EA4ABC", b"EA7ZZZ-1", b"EB3XYZ", b"F6ABC"], \
        [m.callsign for m in offered]
    assert all(m.title == TITLE for m in offered), [m.title for m in offered]
    assert all(m.body == offered[0].body and m.body.startswith(b"\r\n    ****") for m in offered)

    bbs_root = os.path.join(root, "bbs")
    os.makedirs(bbs_root)
    board = bbs.Bbs(daemon, bbs_root)
    started = time.monotonic()
    board.import_file(mail_in)
    bbs.log("the BBS imported MAIL.IN in %.1f s" % (time.monotonic() - started))
    refused = bbs.check_import(mail_in, board.store())
    assert [m.callsign for m in refused] == [b"EA7ZZZ-1"], [m.callsign for m in refused]
    bbs.log("4 partners got their report; EA7ZZZ-1 (SSID) was refused by the BBS")


if __name__ == "__main__":
    sys.exit(bbs.main(test))
