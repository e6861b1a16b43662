#!/usr/bin/python3
"""Writes tar.gz fixtures with Python's tarfile into the folder given:
hostile ones (hostile-*.tar.gz) that the unpacker must refuse, and valid ones
(valid-*.tar.gz). The second argument picks a group: hostile, hostile-many,
valid or valid-many."""

import gzip
import io
import sys
import tarfile
from pathlib import Path

out = Path(sys.argv[1])
which = sys.argv[2]
TEXT = b"hello archive\n" * 100


def member(name, data=b"", kind=tarfile.REGTYPE, link="", size=None):
    info = tarfile.TarInfo(name)
    info.type = kind
    info.linkname = link
    info.mtime = 1_700_000_000
    info.size = len(data) if size is None else size
    return info, data


def raw_tar(members, fmt=tarfile.GNU_FORMAT, pax_headers=None):
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=fmt, pax_headers=pax_headers or {}) as t:
        for info, data in members:
            t.addfile(info, io.BytesIO(data) if info.isreg() else None)
    return buffer.getvalue()


def write(name, data, compress=True):
    (out / name).write_bytes(gzip.compress(data, mtime=0) if compress else data)


def many(count):
    """One file, then `count - 1` entries of one folder: cheap to write and
    to unpack, and every one of them counts."""
    first = raw_tar([member("d/first.txt", b"first")])
    end = len(first)
    while first[end - 512:end] == bytes(512):
        end -= 512
    folder = tarfile.TarInfo("d")
    folder.type = tarfile.DIRTYPE
    folder.mtime = 1_700_000_000
    header = folder.tobuf(tarfile.USTAR_FORMAT)
    return first[:end] + header * (count - 1) + bytes(1024)


def hostile():
    write("hostile-escape.tar.gz", raw_tar([member("ok.txt", b"x"), member("../escape.txt", TEXT)]))
    write("hostile-absolute.tar.gz", raw_tar([member("/etc/abs.txt", TEXT)]))
    write("hostile-backslash-escape.tar.gz", raw_tar([member("a\\..\\..\\evil.txt", TEXT)]))
    write("hostile-drive.tar.gz", raw_tar([member("C:\\evil.txt", TEXT)]))
    write("hostile-reserved-name.tar.gz", raw_tar([member("bin/aux.dll", TEXT)]))
    write("hostile-duplicate.tar.gz", raw_tar([member("a/b.txt", TEXT), member("a/b.txt", b"second")]))
    write("hostile-file-then-child.tar.gz", raw_tar([member("a", TEXT), member("a/b.txt", TEXT)]))
    write("hostile-folder-then-file.tar.gz", raw_tar([member("a", kind=tarfile.DIRTYPE), member("a", TEXT)]))
    write("hostile-only-link.tar.gz",
          raw_tar([member("game.bin", TEXT), member("d/x.txt", TEXT), member("link", kind=tarfile.SYMTYPE,
                                                                             link="../x")]))
    write("hostile-link-absolute.tar.gz",
          raw_tar([member("game.bin", TEXT), member("link", kind=tarfile.SYMTYPE, link="/etc/passwd")]))
    write("hostile-link-backslash.tar.gz",
          raw_tar([member("game.bin", TEXT), member("link", kind=tarfile.SYMTYPE, link="a\\b")]))
    write("hostile-hard-link.tar.gz",
          raw_tar([member("game.bin", TEXT), member("hard", kind=tarfile.LNKTYPE, link="game.bin")]))
    write("hostile-char-device.tar.gz", raw_tar([member("game.bin", TEXT), member("dev", kind=tarfile.CHRTYPE)]))
    write("hostile-block-device.tar.gz", raw_tar([member("game.bin", TEXT), member("dev", kind=tarfile.BLKTYPE)]))
    write("hostile-fifo.tar.gz", raw_tar([member("game.bin", TEXT), member("fifo", kind=tarfile.FIFOTYPE)]))
    write("hostile-gnu-sparse.tar.gz", raw_tar([member("game.bin", TEXT), member("s", kind=tarfile.GNUTYPE_SPARSE)]))
    write("hostile-only-macosx.tar.gz", raw_tar([member("__MACOSX/Game/._x", b"meta"), member("__MACOSX/y", b"m")]))
    write("hostile-empty.tar.gz", raw_tar([]))
    write("hostile-not-utf8.tar.gz", raw_tar([member("bad-\udcff.txt", TEXT)]))

    good = raw_tar([member("Game/a.txt", TEXT), member("Game/b.txt", TEXT * 50)])
    # A header announcing more than the stream holds: cut inside the second
    # entry's content, then compressed properly.
    second = good.find(b"Game/b.txt")
    write("hostile-size-lie.tar.gz", good[:second + 512 + 1000])
    # A header whose checksum does not hold.
    damaged = bytearray(good)
    damaged[second + 100] ^= 1
    write("hostile-header-checksum.tar.gz", bytes(damaged))
    packed = gzip.compress(good, mtime=0)
    write("hostile-gzip-cut.tar.gz", packed[: len(packed) // 2], compress=False)
    # The gzip trailer: CRC-32 and length of the data, each wrong.
    for label, at in (("crc", -8), ("length", -4)):
        wrong = bytearray(packed)
        wrong[at] ^= 1
        write(f"hostile-gzip-{label}.tar.gz", bytes(wrong), compress=False)
    write("hostile-not-gzip.tar.gz", good, compress=False)
    write("hostile-not-tar.tar.gz", TEXT * 10)


def hostile_many():
    write("hostile-200001-entries.tar.gz", many(200_001))


def valid():
    write("valid-sizes-10-20.tar.gz", raw_tar([member("ten.txt", b"0123456789"), member("twenty.txt", b"x" * 20)]))
    # A pax global header first (not an entry), skipped metadata entries
    # (4 + 1 bytes declared), names to normalise.
    write("valid-skipped.tar.gz",
          raw_tar([member("./", kind=tarfile.DIRTYPE), member("Game/.DS_Store", b"meta"),
                   member("__MACOSX/Game/._x", b"m"), member("./Game/x.txt", b"x"),
                   member("Game\\Data\\level.pak", b"level")],
                  fmt=tarfile.PAX_FORMAT, pax_headers={"comment": "made for a test"}))


def valid_many():
    write("valid-200000-entries.tar.gz", many(200_000))


out.mkdir(parents=True, exist_ok=True)
{"hostile": hostile, "hostile-many": hostile_many, "valid": valid, "valid-many": valid_many}[which]()
