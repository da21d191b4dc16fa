#!/usr/bin/env python3
"""The BBS imports what corvelan --hand-over hands over.

A run whose hand-off stops (a mail.in the BBS has not taken is in C:\\FBB
and the run may not wait) keeps its MAIL.IN. Once that mail.in is gone,
`corvelan --hand-over` keeps the report aside as a run would, hands it to
C:\\FBB, the import path of a throwaway BBS, records it and labels its
folder handed over; the BBS started then imports one private message per
partner, with the exact title and report. Asked again, --hand-over finds
nothing to hand over.

    handover_test.py BUILD_DIRECTORY
"""

import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing is written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bbs  # noqa: E402
from import_test import log_report  # noqa: E402


def corvelan(build, station, arguments, config, wait="0"):
    # The BBS's fbb.conf of this test: no run reads the machine's own.
    env = {"PATH": build + ":/usr/bin:/bin", "CORVELAN_DRIVE_C": station.c, "HOME": station.c, "FBBCONF": config,
           "CORVELAN_HANDOFF_WAIT": wait}
    result = subprocess.run([os.path.join(build, "corvelan")] + arguments, cwd=station.c, env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    return result.returncode, result.stdout.decode(errors="replace")


def test(build, root, daemon):
    station = bbs.Station(build, os.path.join(root, "station"))
    os.makedirs(station.system_log)
    board = bbs.Bbs(daemon, os.path.join(root, "bbs"), partners=["EA4ABC", "EA1DEF"],
                    import_path=os.path.join(station.c, "FBB", "mail.in"))
    station.write("FBB\\SYSTEM\\LOG\\FBBLOG.REP", log_report(b"EA4BBS", b"01/07", b"31/07", [
        (b"EA4ABC", 12, 3456, 7, 2210, 789),
        (b"EA1DEF", 3, 1200, 0, 0, 95),
    ]))
    station.write("FBB\\STATS\\STATUS.BAT", b"@ECHO OFF\r\nCOPY FBBLOG.REP LOG.T\r\nREM Reporte 07\r\n")
    station.write("FBB\\STATS\\STATUS.2SA", b"EA4ABC\r\nEA1DEF\r\n94\r\n")

    # A mail.in the BBS has not taken: the run's hand-off stops, its MAIL.IN kept.
    waiting = b"SP EA4XYZ\r\nNot yet taken\r\nfrom another tool\r\n/EX\r\n"
    with open(board.import_path, "wb") as f:
        f.write(waiting)
    status, output = corvelan(build, station, [], board.config_file)
    assert status == 255, "the run ended with %d:\n%s" % (status, output)
    kept_mail = station.find("FBB\\STATS", "MAIL.IN")
    assert kept_mail, "no MAIL.IN kept in the stats directory:\n" + output
    report = open(kept_mail, "rb").read()
    assert open(board.import_path, "rb").read() == waiting

    # Still there: --hand-over waits, says so, and stops without replacing it.
    status, output = corvelan(build, station, ["--hand-over"], board.config_file, wait="1")
    assert status == 1, "--hand-over ended with %d:\n%s" % (status, output)
    assert "waits up to 1 s for the BBS to take the previous" in output, output
    assert open(board.import_path, "rb").read() == waiting

    os.remove(board.import_path)  # taken
    status, output = corvelan(build, station, ["--hand-over"], board.config_file)
    assert status == 0, "--hand-over ended with %d:\n%s" % (status, output)
    assert open(board.import_path, "rb").read() == report, output
    kept = os.listdir(os.path.join(station.stats, ".corvelan", "kept"))
    assert len(kept) == 1 and kept[0].endswith("-handed-over"), kept
    record = open(os.path.join(station.stats, ".corvelan", "handoffs"), "rb").read().split(b"\n")
    states = [line.split(b"\t")[6] for line in record if line]
    assert states[-2:] == [b"about-to", b"reached"], record

    # The file --hand-over placed, as it placed it: the BBS imports it at its start.
    started = time.monotonic()
    board.start()
    try:
        bbs.wait_until(lambda: board.import_done() or not board.running(), 60, "the BBS to import mail.in")
        assert board.running(), "the BBS ended during the import:\n" + board.console_tail()
    finally:
        board.stop()
    bbs.log("the BBS imported the report --hand-over placed in %.1f s" % (time.monotonic() - started))
    bbs.check_import(report, board.store())

    status, output = corvelan(build, station, ["--hand-over"], board.config_file)
    assert status == 0 and "nothing to hand over" in output, "%d:\n%s" % (status, output)
    assert not os.path.exists(board.import_path)
    bbs.log("the kept report reached the BBS once; nothing was left to hand over")


if __name__ == "__main__":
    sys.exit(bbs.main(test))
