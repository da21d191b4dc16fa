#!/usr/bin/env python3
"""What the BBS does with a mail.lck it finds, and what an import leaves.

A mail.lck over a mail.in at the BBS's start is kept, whatever its age by
its modification time (two hours here), and the mail.in under it is not
imported. The BBS breaks the lock after finding it over the mail.in for
five minutes of its own running: with its clock run ahead (bbs_clock.c),
the lock is still kept at about three minutes and gone at about seven,
and mail.in is imported at once. What a later run can read of that
import: mail.in deleted, each message once in the message store with its
title, and nothing else (no line in the BBS's log, nothing left beside
mail.in).

    lock_test.py BUILD_DIRECTORY
"""

import os
import sys
import time

sys.dont_write_bytecode = True  # nothing is written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bbs  # noqa: E402

MAIL_IN = (b"SP EA4ABC\r\nReporte N\xa7 07/94 de CORVELAN\r\none\r\n/EX\r\n"
           b"SP EA1DEF\r\nReporte N\xa7 07/94 de CORVELAN\r\ntwo\r\n/EX\r\n")


def test(build, root, daemon):
    clock = os.path.join(build, "tests", "bbs", "libcv_bbs_clock.so")
    if not os.path.exists(clock):
        raise AssertionError("not built: " + clock)
    board = bbs.Bbs(daemon, root)
    board.start()  # the first start makes the system files
    board.wait_ready()
    board.stop()
    folder = os.path.dirname(board.import_path)
    lock = os.path.join(folder, "mail.lck")
    with open(board.import_path, "wb") as f:
        f.write(MAIL_IN)
    open(lock, "wb").close()
    two_hours_ago = time.time() - 7200
    os.utime(lock, (two_hours_ago, two_hours_ago))
    log_before = board.log_lines()
    ahead = os.path.join(root, "clock-ahead")

    def clock_ahead(seconds):
        with open(ahead, "w") as f:
            f.write("%d\n" % seconds)

    clock_ahead(0)
    board.start({"LD_PRELOAD": clock, "CORVELAN_BBS_CLOCK_AHEAD": ahead})
    try:
        board.wait_ready()
        time.sleep(3)  # past the look at start-up
        assert os.path.exists(lock), "the BBS removed a lock at its start"
        assert os.path.exists(board.import_path), "the BBS imported under a lock at its start"
        assert board.store() == [], board.store()
        bbs.log("a lock two hours old by its mtime is kept at the BBS's start, and nothing is imported")

        clock_ahead(180)
        time.sleep(3)
        assert os.path.exists(lock) and os.path.exists(board.import_path), "the lock was broken within 5 minutes"
        bbs.log("kept three minutes on")

        clock_ahead(420)
        moved = time.monotonic()
        bbs.wait_until(lambda: board.import_done() or not board.running(), 30, "the BBS to break the lock")
        assert board.running(), board.console_tail()
        bbs.log("seven minutes on the lock was broken and mail.in imported %.1f s later"
                % (time.monotonic() - moved))
    finally:
        board.stop()
    bbs.check_import(MAIL_IN, board.store())
    assert sorted(os.listdir(folder)) == ["mail%d" % i for i in range(10)], sorted(os.listdir(folder))
    added = board.log_lines()[len(log_before):]
    assert all(line[10:12] == b"00" and line[12:13] == b"S" for line in added), added
    bbs.log("mail.in deleted, each message once in the store, no log line for the import")


if __name__ == "__main__":
    sys.exit(bbs.main(test))
