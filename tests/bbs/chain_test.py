#!/usr/bin/env python3
"""The whole chain on a real BBS: forwarding lines in its log, LOG.T from
them, the report, and the report imported back.

1. A throwaway BBS EA4BBS with a telnet port on 127.0.0.1 (in a private
   network namespace) holds a message routed to its partner EA1BBS.
2. EA1BBS, played by this script, logs in and forwards with the FBB
   protocol: it sends one message and takes the one waiting for it. The BBS
   writes the connect, MW, MF and disconnect lines into its weekly log.
3. The station's C:\\FBB\\SYSTEM\\LOG is the BBS's log directory. corvelan
   runs STATUS.BAT, which runs corvelan-logreport on the copied logs
   (station callsign from the BBS's fbb.conf through FBBCONF); LOG.T must
   hold EA1BBS's figures, and the report must show them.
4. The BBS's import file is C:\\FBB\\MAIL.IN: started again, it imports the
   report, and EA1BBS has exactly one private message with the exact title
   and body.

    chain_test.py BUILD_DIRECTORY
"""

import datetime
import os
import sys

sys.dont_write_bytecode = True  # nothing is written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bbs  # noqa: E402


def window(line, first, last):
    return line[first - 1:last]


def figure(line, first, last):
    return int(window(line, first, last).replace(b" ", b"") or b"0")


def session_seconds(lines, callsign):
    """Connected seconds of the partner: each connect line to the next
    disconnect line of its channel (the log lines of one day, one year)."""
    def seconds(line):
        return int(line[4:6]) * 3600 + int(line[6:8]) * 60 + int(line[8:10])

    total, open_at = 0, {}
    for line in lines:
        channel, event = line[10:12], line[12:13]
        if event == b"C" and line[15:].split(b"-")[0] == callsign:
            open_at[channel] = seconds(line)
        elif event == b"X" and channel in open_at:
            total += seconds(line) - open_at.pop(channel)
    return total


def test(build, root, daemon):
    station = bbs.Station(build, os.path.join(root, "station"))
    port = bbs.free_port()
    board = bbs.Bbs(daemon, os.path.join(root, "bbs"), telnet_port=port, partners=["EA1BBS"],
                    import_path=os.path.join(station.c, "FBB", "mail.in"))
    os.symlink(board.logs, station.system_log)

    # 1-2. A message waits for EA1BBS; EA1BBS comes to forward.
    with open(board.import_path, "wb") as f:
        f.write(b"SP EA1ABC @ EA1BBS\r\nPara EA1ABC\r\nHola EA1ABC, de EA4BBS.\r\n/EX\r\n")
    board.start()
    try:
        board.wait_ready()
        bbs.wait_until(lambda: board.import_done() or not board.running(), 30, "the first import")
        partner = bbs.ForwardingPartner("EA1BBS", port)
        sent = {"from": b"EA1BBS", "at": b"EA4BBS", "to": b"EA4ABC", "bid": b"1001_EA1BBS",
                "title": b"Saludos de EA1BBS", "text": b"Hola EA4ABC.\rHasta pronto.\r"}
        try:
            received = partner.forward([sent], pause=2.2)
        except Exception:
            bbs.log(partner.dialogue())
            raise
    finally:
        board.stop()  # a clean quit writes out the log
    assert [t for t, _ in received] == [b"Para EA1ABC"], received
    before = board.store()
    arrived = [m for m in before if m.title == sent["title"]]
    assert len(arrived) == 1 and arrived[0].sender == b"EA1BBS", before
    log_lines = board.log_lines()
    events = [l[12:14] for l in log_lines]
    for event in [b"CA", b"MW", b"MF", b"XB"]:
        assert event in events, "no %s line in the BBS's log: %r" % (event.decode(), log_lines)

    # 3. The run: LOG.T from the BBS's own log, then the report.
    today = datetime.date.today()
    first, last = today - datetime.timedelta(days=1), today + datetime.timedelta(days=1)
    station.write("FBB\\STATS\\STATUS.BAT", b"@ECHO OFF\r\n"
                  b"corvelan-logreport -f %s -l %s FBBLOG*.* > LOG.T\r\n"
                  b"DEL FBBLOG??.*\r\n"
                  b"REM Reporte 12\r\n" % (first.isoformat().encode(), last.isoformat().encode()))
    station.write("FBB\\STATS\\STATUS.2SA", b"EA1BBS\r\nEA2XYZ\r\n26\r\n")
    status, output = station.run({"FBBCONF": board.config_file})
    assert status == 0, "corvelan ended with %d:\n%s" % (status, output.decode(errors="replace"))

    left = sorted(os.listdir(station.stats))
    assert left == [".corvelan", "STATUS.2SA", "STATUS.BAT", "log.wri"], "left in the stats directory: %r" % left
    logt_path = station.find("FBB\\STATS", "LOG.WRI")
    assert logt_path, "no LOG.WRI in the stats directory:\n" + output.decode(errors="replace")
    logt = open(logt_path, "rb").read().split(b"\r\n")
    assert window(logt[1], 26, 33) == b"EA4BBS", logt[1]
    assert window(logt[5], 40, 44) == first.strftime("%d/%m").encode(), logt[5]
    assert window(logt[5], 49, 53) == last.strftime("%d/%m").encode(), logt[5]
    rows = [l for l in logt if window(l, 3, 8) == b"EA1BBS"]
    assert len(rows) == 1, logt
    row = rows[0]
    seconds = session_seconds(log_lines, b"EA1BBS")
    stored_size = arrived[0].size
    assert seconds >= 2, "the session lasted %d s: %r" % (seconds, log_lines)
    rate = (2 * stored_size + seconds) // (2 * seconds)
    # The uncompressed FBB protocol logs a sent message with size 0.
    expected = [1, 0, 1, stored_size, rate]
    got = [figure(row, 16, 20), figure(row, 26, 32), figure(row, 40, 44), figure(row, 50, 56), figure(row, 63, 67)]
    assert got == expected, "LOG.T row %r: %r, not %r" % (row, got, expected)

    mail_in = open(board.import_path, "rb").read()
    offered = bbs.parse_mail_in(mail_in)
    assert [m.callsign for m in offered] == [b"EA1BBS"], [m.callsign for m in offered]
    report_row = b"* EA1BBS   :   %6d  :  %7d  :%6d     *\r\n" % (2, stored_size, rate)
    assert report_row in offered[0].body, "no row %r in the report:\n%s" % (report_row, offered[0].body.decode("latin-1"))

    # 4. The BBS imports the report at its next start.
    board.import_file(mail_in)
    numbers = {m.number for m in before}
    bbs.check_import(mail_in, [m for m in board.store() if m.number not in numbers])
    bbs.log("EA1BBS forwarded %d s, LOG.T row %r, and got its report" % (seconds, row.decode()))


if __name__ == "__main__":
    sys.exit(bbs.main(test, needs_network=True))
