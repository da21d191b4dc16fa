#!/usr/bin/env python3
"""What the BBS does with a mail.lck it finds, and what an import leaves.

A mail.lck over a mail.in at the BBS's start is kept, whatever its age by
its modification time (two hours here), and the mail.in under it is not
imported; once the lock is gone, the BBS imports at its next look (it
looks again every few seconds while it finds the file locked). What a later run can read of that import: mail.in
deleted, each message once in the message store with its title, and
nothing else (no line in the BBS's log, nothing left beside mail.in).
The BBS breaks a lock only after finding it over a mail.in for five
minutes of its own running; that wait is too long for this test.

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

    board.start()
    try:
        board.wait_ready()
        time.sleep(3)  # past the look at start-up
        assert os.path.exists(lock), "the BBS removed a lock at its start"
        assert os.path.exists(board.import_path), "the BBS imported under a lock at its start"
        assert board.store() == [], board.store()
        bbs.log("a lock two hours old by its mtime is kept at the BBS's start, and nothing is imported")

        os.remove(lock)
        removed = time.monotonic()
        bbs.wait_until(lambda: board.import_done() or not board.running(), 75, "the import once the lock is gone")
        assert board.running(), board.console_tail()
        bbs.log("imported %.1f s after the lock was removed" % (time.monotonic() - removed))
    finally:
        board.stop()
    bbs.check_import(MAIL_IN, board.store())
    assert sorted(os.listdir(folder)) == ["mail%d" % i for i in range(10)], sorted(os.listdir(folder))
    added = board.log_lines()[len(log_before):]
    assert all(line[10:12] == b"00" and line[12:13] == b"S" for line in added), added
    bbs.log("imported once the lock was gone: mail.in deleted, each message once in the store, no log line")


if __name__ == "__main__":
    sys.exit(bbs.main(test))
