#!/usr/bin/env python3
"""Writes the jobs the three platforms' builds are compared on:

    make_jobs.py FOLDER

makes FOLDER/NAME/ for each job (kyprm.dat and db.001) and FOLDER/NAME.keys
and FOLDER/NAME.program, the program to start there and the keys it reads
in stream mode. The jobs hold what the arithmetic of the snap walk and of
the skew sections is most likely to do differently from one processor or
compiler to another: rows that cross binades of float and double (1024,
2048, 2^22), downward walks (From above To), chainages and coordinates
huge and tiny, and points right on and right beside a band's edge.
"""
import os
import struct
import sys


def job_params():
    rec = b"PLATFORM JOB".ljust(24, b"\0")
    rec += b"".ljust(3, b"\0") + b"".ljust(30, b"\0") + b"001".ljust(4, b"\0")
    return rec


def point(number, x, y, road, chainage, offset=0.0):
    rec = bytearray(77)
    rec[0:10] = b"PT".ljust(10, b" ")
    struct.pack_into("<H", rec, 10, number)
    struct.pack_into("<dd", rec, 14, x, y)
    rec[30:62] = ("point %d" % number).encode().ljust(32, b"\0")
    struct.pack_into("<hff", rec, 62, road, chainage, offset)
    rec[72:77] = b"\x05\x04\x03\x02\x01"
    return bytes(rec)


F5, F6, F7, ESC = "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b"


def rows(*table):
    return "".join("".join(str(v) + "\r" for v in row) for row in table)


def snap_job():
    # Road 2: chainages on both sides of every band's edge and of binades.
    chainages = []
    for centre, spread in ((1024.0, 0.35), (2048.0, 1.5), (4194304.0, 6.0), (1.0, 0.3),
                           (2.0, 0.3), (0.005, 0.004), (1e-6, 1e-6)):
        for k in range(-12, 13):
            chainages.append(centre + spread * k / 12.0)
    records = [point(1000 + i, 500.0 + i, 20.0, 2, c) for i, c in enumerate(chainages)]
    keys = "2\r" + rows(
        (1020, 1030, 0.1, 0.04),        # up across 1024
        (2060, 2040, 0.7, 0.3),         # down across 2048
        (4194300, 4194310, 0.25, 0.1),  # huge: the float's step is 0.5 there
        (0.5, 2.5, 0.1, 0.05),          # across 1 and 2
        (0.001, 0.01, 0.001, 0.0004),   # tiny interval: the one chainage From
        (3, 2, 0.1, 0.06),              # down across 2
    ) + F5 + F6 + "99\r" + ESC
    return records, "snap_chainages", keys


def skew_job(scale, east, north):
    # Road 1: sections across a line of points, the points beside each
    # section on it and just off it, at huge or tiny coordinates.
    records = []
    number = 1
    sections = []
    for s in range(6):
        x = east + scale * (10.0 * s + 0.1 * s * s)
        left, centre, right = number, number + 1, number + 2
        records.append(point(left, x, north + 8 * scale, 0, 0.0))
        records.append(point(centre, x, north, 1, 100.0 + s, 0.0))
        records.append(point(right, x, north - 8 * scale, 0, 0.0))
        number += 3
        for k in range(-6, 7):
            records.append(point(number, x + scale * 0.49 * k / 6.0, north + scale * (k - 0.5), 0,
                                 0.0))
            number += 1
        sections.append((0, left, centre, right, 0.5 * scale if scale >= 1 else 0.5))
    keys = "1\r" + rows(*sections) + F7 + F5 + ESC
    return records, "skew_sections", keys


def main():
    folder = sys.argv[1]
    jobs = {
        "snap_binades": snap_job(),
        "skew_huge": skew_job(1.0, 6543210.123456, 5812345.654321),
        "skew_tiny": skew_job(0.001, 0.000123, -0.000456),
        "skew_negative": skew_job(3.7, -1234567.891, -7654321.123),
    }
    for name, (records, program, keys) in jobs.items():
        job = os.path.join(folder, name)
        os.makedirs(job, exist_ok=True)
        with open(os.path.join(job, "kyprm.dat"), "wb") as f:
            f.write(job_params())
        with open(os.path.join(job, "db.001"), "wb") as f:
            f.write(b"".join(records))
        with open(os.path.join(folder, name + ".keys"), "wb") as f:
            f.write(keys.encode())
        with open(os.path.join(folder, name + ".program"), "w") as f:
            f.write(program + "\n")


if __name__ == "__main__":
    main()
