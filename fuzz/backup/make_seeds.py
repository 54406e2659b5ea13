#!/usr/bin/env python3
"""Writes small seed archives for the archive reader fuzz target into fuzz/corpus/fuzz_backup_archive/."""
import os
import random
import struct
import zlib

CHUNK = 16384


def i32(v):
    return struct.pack("<i", v)


def block(data, level=9):
    out = b"EC2\0"
    for pos in range(0, len(data), CHUNK):
        piece = data[pos:pos + CHUNK]
        z = zlib.compress(piece, level)
        if len(z) <= CHUNK:
            out += i32(len(z)) + z
        else:
            out += i32(-len(piece)) + piece
    return out + i32(0)


def entry(name, data, time=0x5A2C6B3D):
    return i32(len(name)) + name + i32(time) + block(data)


def archive(entries, title=b""):
    total = sum(len(d) for _, d in entries)
    out = i32(len(title)) + title + i32(total) + i32(len(entries))
    for name, data in entries:
        out += entry(name, data)
    return out + i32(0)


rnd = random.Random(7)
here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "corpus", "fuzz_backup_archive")
os.makedirs(here, exist_ok=True)
text = "".join("bill %d 张三 上海市 %d\r\n" % (i, i * 7) for i in range(900)).encode("gbk")
noise = bytes(rnd.getrandbits(8) for _ in range(300))
seeds = {
    "plain.tvb": archive([(b"/data/qh_tovana.db", text), (b"/tmp/readme.txt", "说明".encode("gbk"))]),
    "windows.tvb": archive([(b"c:\\program files\\x\\qh_tovana.mdb", text[:5000]),
                            (b"c:\\program files\\x\\tmp\\readme.txt", b"x\r\n")], title="备份".encode("gbk")),
    "empty_and_stored.tvb": archive([(b"/a/empty", b""), (b"/a/noise", noise)]),
    "filelist.tvb": archive([(b"FILE:LIST", b"/a/b\t1234=5\r\n"), (b"/a/b", b"hello")]),
    "volume.tvb": archive([(b"/a/b", b"first part")])[:-4] + i32(12) + b"NEXT:DISK001" + block(b"more") + i32(0),
    # The fuzz target writes what follows "#V1#" to the archive's second volume.
    "two_volumes.tvb": archive([(b"/a/b", text[:20000])])[:-4] + i32(12) + b"NEXT:DISK001" + b"#V1#"
    + block(text[20000:40000]) + entry(b"/a/c", b"after") + i32(0),
}
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
