#!/usr/bin/env python3
"""Writes a synthetic station for timing runs: P partners in STATUS.2SA and
a LOG.T of L lines in the stats directory (the partners spread through it).

usage: make_station.py DIR [--partners P] [--lines L] [--seed S]
DIR/C becomes drive C:. LOG.T is kept as DIR/LOG.T.ORIG too, since a run
renames LOG.T to LOG.WRI."""
import argparse
import os
import random
import shutil


def column_line(fields):
    line = []
    for column, text in fields:
        start = column - 1
        if len(line) < start + len(text):
            line.extend(" " * (start + len(text) - len(line)))
        line[start:start + len(text)] = text
    return "".join(line)


def right(first, last, value):
    text = str(value)
    return (last - len(text) + 1 if len(text) <= last - first + 1 else first, text)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dir")
    parser.add_argument("--partners", type=int, default=1000)
    parser.add_argument("--lines", type=int, default=100000)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    rnd = random.Random(args.seed)

    stats = os.path.join(args.dir, "C", "FBB", "STATS")
    logs = os.path.join(args.dir, "C", "FBB", "SYSTEM", "LOG")
    os.makedirs(stats, exist_ok=True)
    os.makedirs(logs, exist_ok=True)

    partners = ["E%c%d%s" % (chr(65 + i % 26), i % 10, "".join(chr(65 + (i // 26 ** k) % 26) for k in range(3)))
                for i in range(args.partners)]
    with open(os.path.join(stats, "STATUS.2SA"), "wb") as f:
        f.write(("\r\n".join(partners) + "\r\n94\r\n").encode())
    with open(os.path.join(stats, "STATUS.BAT"), "wb") as f:
        f.write(b"@ECHO OFF\r\nREM LOG.T is in place\r\nREM 07\r\n")

    lines = ["FORWARDING STATISTICS",
             column_line([(1, "Station:"), (26, "EA4BBS")]), "", "", "",
             column_line([(1, "Period:"), (40, "01/12"), (49, "31/12")]), ""]
    body = args.lines - len(lines)
    where = {rnd.randrange(body): p for p in partners} if body > 0 else {}
    for i in range(max(body, 0)):
        name = where.get(i)
        if name is None:
            # Traffic lines of other stations: callsigns nobody lists.
            name = "X%05d" % rnd.randrange(100000)
        lines.append(column_line([(3, name), right(16, 20, rnd.randrange(999)), right(26, 32, rnd.randrange(999999)),
                                  right(40, 44, rnd.randrange(999)), right(50, 56, rnd.randrange(999999)),
                                  right(63, 67, rnd.randrange(9999))]))
    data = ("\r\n".join(lines[:args.lines]) + "\r\n").encode()
    with open(os.path.join(args.dir, "LOG.T.ORIG"), "wb") as f:
        f.write(data)
    shutil.copyfile(os.path.join(args.dir, "LOG.T.ORIG"), os.path.join(stats, "LOG.T"))


if __name__ == "__main__":
    main()
