#!/usr/bin/env python3
"""Writes the small example job in examples/job/ that scripts/demo starts
the programs in. Run it again after changing the job; the files it writes
are committed, so the demo itself needs nothing but the programs.

    make_job.py [FOLDER]

writes the job's six files into FOLDER (made if need be), or without one
into the folder job/ beside this script (beside a copy of it, for a copy).

The job: road 1 runs along the x axis (chainage = x) with four skew
sections at chainages 20, 40, 60 and 80, each with a left, centre and right
point 8 m either side, and a few surveyed points near each section. Road 2
holds points whose chainages lie near, or not near, a 20 m snap interval.
"""
import os
import struct
import sys
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "job")


def job_params():
    # 24 reserved bytes, drive[3], dir[30], ext[4]: the files lie in the
    # current directory with the extension 001.
    rec = b"EXAMPLE ROAD JOB".ljust(24, b"\0")
    rec += b"".ljust(3, b"\0") + b"".ljust(30, b"\0") + b"001".ljust(4, b"\0")
    assert len(rec) == 61
    return rec


def point(number, x, y, road, chainage, offset, code):
    rec = bytearray(77)
    rec[0:10] = code.encode().ljust(10, b" ")
    struct.pack_into("<H", rec, 10, number)
    struct.pack_into("<dd", rec, 14, x, y)
    rec[30:62] = ("surveyed point %d" % number).encode().ljust(32, b"\0")
    struct.pack_into("<hff", rec, 62, road, chainage, offset)
    rec[72:77] = b"\x01\x02\x03\x04\x05"
    return bytes(rec)


def points():
    recs = []
    for k, ch in enumerate((20.0, 40.0, 60.0, 80.0)):
        base = 100 + 10 * k
        recs.append(point(base + 1, ch, 8.0, 0, 0.0, 0.0, "LEFT"))
        recs.append(point(base + 2, ch, 0.0, 1, ch, 0.0, "CL"))
        recs.append(point(base + 3, ch, -8.0, 0, 0.0, 0.0, "RIGHT"))
        # Near the section: within a band of 0.5 m of the section line...
        recs.append(point(base + 4, ch + 0.3, 5.0, 0, 0.0, 0.0, "EDGE"))
        recs.append(point(base + 5, ch - 0.2, -2.5, 0, 0.0, 0.0, "EDGE"))
        # ...and one too far from it.
        recs.append(point(base + 6, ch + 2.0, 3.0, 0, 0.0, 0.0, "TREE"))
    for n, ch in enumerate((99.6, 120.3, 140.9, 155.0, 180.4, 199.8)):
        recs.append(point(500 + n, 1000.0 + ch, 50.0, 2, ch, 0.0, "KERB"))
    return b"".join(recs)


def lot_file():
    lines = ["LOT*%.3f,%d,%d,%d" % (ch, 101 + 10 * k, 102 + 10 * k, 103 + 10 * k)
             for k, ch in enumerate((20.0, 40.0, 60.0, 80.0))]
    return ("\n".join(lines) + "\n").encode()


def skew_table():
    # Road 1's skew sections, chainages not yet filled in (Chainages from DB
    # or Read Lot File fill them).
    rows = ["0 %d %d %d 0.5" % (101 + 10 * k, 102 + 10 * k, 103 + 10 * k) for k in range(4)]
    return ("KYTABLES ascii 1\ncolumns 5 double unsigned unsigned unsigned double\n"
            "rows %d\n" % len(rows) + "\n".join(rows) + "\n").encode()


def snap_table():
    # Road 2: snap chainages 100, 120, ..., 200 with a band of 0.5 m.
    rows = [(100.0, 200.0, 20.0, 0.5)]
    data = b"KYTB" + struct.pack("<HH", 1, 4) + bytes([5, 5, 5, 5]) + struct.pack("<I", len(rows))
    for row in rows:
        data += struct.pack("<4d", *row)
    return data + struct.pack("<I", zlib.crc32(data) & 0xFFFFFFFF)


def extra_table():
    return b"KYTABLES ascii 1\ncolumns 3 double double double\nrows 2\n0 100 10\n100 200 25\n"


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else HERE
    os.makedirs(folder, exist_ok=True)
    files = {
        "kyprm.dat": job_params(),
        "db.001": points(),
        "skew.001": lot_file(),
        "skew1": skew_table(),
        "snap2": snap_table(),
        "lsext001": extra_table(),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
