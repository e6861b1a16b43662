#!/usr/bin/python3
"""Writes ZIP fixtures with Python's zipfile into the folder given: hostile
ones (hostile-*.zip) that the unpacker must refuse, and valid ones
(valid-*.zip). The second argument picks a group: hostile, hostile-many,
valid or valid-many."""

import io
import struct
import sys
import zipfile
from pathlib import Path

from zip_fixtures import streamed

out = Path(sys.argv[1])
which = sys.argv[2]


def archive(entries, method=zipfile.ZIP_DEFLATED):
    """entries: (name, bytes, unix mode or None)."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", method) as z:
        for name, data, mode in entries:
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = method
            info.create_system = 3
            if mode is not None:
                info.external_attr = mode << 16
            z.writestr(info, data)
    return buffer.getvalue()


def patch_all(data, old, new):
    assert data.count(old) >= 1, old
    return data.replace(old, new)


def central_offset(data):
    return struct.unpack_from("<I", data, data.rfind(b"PK\x05\x06") + 16)[0]


def patch_central(data, field_offset, fmt, value):
    """Patches a field of the first central record."""
    data = bytearray(data)
    struct.pack_into(fmt, data, central_offset(data) + field_offset, value)
    return bytes(data)


def patch_local(data, field_offset, fmt, value):
    data = bytearray(data)
    struct.pack_into(fmt, data, field_offset, value)
    return bytes(data)


def write(name, data):
    (out / name).write_bytes(data)


def hostile():
    text = b"hello archive\n" * 100
    write("hostile-escape.zip", archive([("ok.txt", b"x", None), ("../escape.txt", text, None)]))
    write("hostile-absolute.zip", archive([("/etc/abs.txt", text, None)]))
    write("hostile-backslash-escape.zip", archive([("a\\..\\..\\evil.txt", text, None)]))
    write("hostile-drive.zip", archive([("C:\\evil.txt", text, None)]))
    write("hostile-reserved-name.zip", archive([("bin/aux.dll", text, None)]))
    write("hostile-duplicate.zip", archive([("a/b.txt", text, None), ("a/b.txt", b"second", None)]))
    write("hostile-file-then-child.zip", archive([("a", text, None), ("a/b.txt", text, None)]))
    write("hostile-link.zip", archive([("game.bin", text, None), ("link", b"game.bin", 0o120777)]))
    write("hostile-link-dotdot.zip", archive([("game.bin", text, None), ("link", b"../x", 0o120777)]))
    write("hostile-link-absolute.zip", archive([("game.bin", text, None), ("link", b"/etc/passwd", 0o120777)]))
    write("hostile-link-backslash.zip", archive([("game.bin", text, None), ("link", b"a\\b", 0o120777)]))
    write("hostile-char-device.zip", archive([("dev", b"", 0o020644)]))
    write("hostile-block-device.zip", archive([("dev", b"", 0o060644)]))
    write("hostile-fifo.zip", archive([("fifo", b"", 0o010644)]))
    write("hostile-socket.zip", archive([("sock", b"", 0o140644)]))
    write("hostile-only-macosx.zip",
          archive([("__MACOSX/Game/._x", b"meta", None), ("__MACOSX/y", b"meta", None)]))
    write("hostile-empty.zip", archive([]))
    write("hostile-bzip2.zip", archive([("a.txt", text, None)], zipfile.ZIP_BZIP2))
    write("hostile-lzma.zip", archive([("a.txt", text, None)], zipfile.ZIP_LZMA))

    base = archive([("a.txt", text, None)])
    # Flags at 6 (local) and 8 (central): the encryption bit in both.
    encrypted = patch_local(base, 6, "<H", 0x0001)
    write("hostile-encrypted.zip", patch_central(encrypted, 8, "<H", 0x0001))
    # CRC at 14 (local) and 16 (central), wrong in both.
    crc = struct.unpack_from("<I", base, 14)[0] ^ 1
    write("hostile-bad-crc.zip", patch_central(patch_local(base, 14, "<I", crc), 16, "<I", crc))
    # Uncompressed size at 22 (local) and 24 (central), one more and one less
    # than the data gives, in both.
    size = struct.unpack_from("<I", base, 22)[0]
    for label, lie in (("larger", size + 1), ("smaller", size - 1)):
        write(f"hostile-size-{label}.zip", patch_central(patch_local(base, 22, "<I", lie), 24, "<I", lie))
    # The sizes of the local header and the central record disagree.
    write("hostile-local-central-mismatch.zip", patch_local(base, 22, "<I", size + 1))
    stored = archive([("a.txt", text, None)], zipfile.ZIP_STORED)
    # A stored entry whose compressed size differs from its size.
    csize = struct.unpack_from("<I", stored, 18)[0] - 1
    write("hostile-stored-sizes.zip", patch_central(patch_local(stored, 18, "<I", csize), 20, "<I", csize))
    # Not UTF-8.
    write("hostile-not-utf8.zip", patch_all(archive([("bad-\u00e9.txt", text, None)]), "é".encode(), b"\xff\xfe"))
    # Data descriptors that do not repeat the central record.
    good = streamed([("s.txt", text)])
    at = good.find(b"PK\x07\x08")
    descriptor_crc = struct.unpack_from("<I", good, at + 4)[0]
    write("hostile-descriptor-crc.zip", patch_local(good, at + 4, "<I", descriptor_crc ^ 1))
    write("hostile-descriptor-size.zip", patch_local(good, at + 12, "<I", len(text) + 1))
    # A deflate stream cut short inside, and with bytes left after its end.
    cut = bytearray(base)
    compressed = struct.unpack_from("<I", base, 18)[0]
    data_at = 30 + len("a.txt")
    cut[data_at + compressed // 2: data_at + compressed] = b"\0" * (compressed - compressed // 2)
    write("hostile-deflate-damaged.zip", bytes(cut))
    write("hostile-truncated.zip", base[: len(base) // 2])
    write("hostile-not-a-zip.zip", b"this is not an archive at all" * 10)
    # An archive announcing one more entry than the directory holds.
    end = base.rfind(b"PK\x05\x06")
    write("hostile-count.zip", patch_local(patch_local(base, end + 8, "<H", 2), end + 10, "<H", 2))


def hostile_many():
    # 200,001 entries.
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_STORED) as z:
        for i in range(200_001):
            z.writestr(zipfile.ZipInfo(f"d{i % 100}/{i}"), b"")
    write("hostile-200001-entries.zip", buffer.getvalue())


def valid():
    write("valid-sizes-10-20.zip", archive([("ten.txt", b"0123456789", None), ("twenty.txt", b"x" * 20, None)]))
    write("valid-streamed.zip", streamed([("s.txt", b"streamed " * 1000), ("dir/t.txt", b"more")]))
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in (("z/a.txt", b"zip64 extra " * 50), ("z/b.bin", bytes(range(256)) * 10)):
            with z.open(name, "w", force_zip64=True) as f:
                f.write(data)
    write("valid-forced-zip64.zip", buffer.getvalue())
    write("valid-skipped.zip", archive([("Game/.DS_Store", b"meta", None), ("__MACOSX/Game/._x", b"meta", None),
                                        ("./Game/x.txt", b"x", None), ("Game\\Data\\level.pak", b"level", None)]))


def valid_many():
    # Past 65,535 entries: ZIP64 end records.
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        for i in range(70_000):
            z.writestr(zipfile.ZipInfo(f"d{i % 64}/f{i}.txt"), f"entry {i}\n".encode())
    write("valid-70000-entries.zip", buffer.getvalue())


out.mkdir(parents=True, exist_ok=True)
{"hostile": hostile, "hostile-many": hostile_many, "valid": valid, "valid-many": valid_many}[which]()
