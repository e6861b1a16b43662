#!/usr/bin/python3
"""Writes ZIP archives whose central directory tells another story than
their local headers, made from one zipfile archive by byte edits, into the
folder given. Each is named for what its central directory changes."""

import io
import struct
import sys
import zipfile
from pathlib import Path

from zip_fixtures import streamed

out = Path(sys.argv[1])
out.mkdir(parents=True, exist_ok=True)

CENTRAL = b"PK\x01\x02"
END = b"PK\x05\x06"


def archive(entries):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3
            info.external_attr = 0o100644 << 16
            z.writestr(info, data)
    return buffer.getvalue()


def split(data):
    """(bytes before the directory, [central records], end record)."""
    end_at = data.rfind(END)
    count, size, offset = struct.unpack_from("<HII", data, end_at + 10)
    records, at = [], offset
    for _ in range(count):
        assert data[at:at + 4] == CENTRAL
        n, m, k = struct.unpack_from("<HHH", data, at + 28)
        records.append(bytearray(data[at:at + 46 + n + m + k]))
        at += 46 + n + m + k
    return data[:offset], records, bytearray(data[end_at:])


def join(body, records, end):
    directory = b"".join(records)
    struct.pack_into("<HHII", end, 8, len(records), len(records), len(directory), len(body))
    return body + directory + bytes(end)


ENTRIES = [("a.txt", b"first file\n" * 300), ("b/c.txt", b"second file\n" * 200), ("d.txt", b"third\n" * 100)]
body, records, end = split(archive(ENTRIES))

# The same entries listed in another order: the archive itself is sound.
swapped = [records[1], records[0], records[2]]
(out / "order.zip").write_bytes(join(body, swapped, end))

# Another name in the directory than in the local header.
renamed = [bytearray(r) for r in records]
renamed[1][46:46 + 7] = b"b/x.txt"
(out / "name.zip").write_bytes(join(body, renamed, end))

# The directory says the last entry is a symbolic link.
linked = [bytearray(r) for r in records]
struct.pack_into("<I", linked[2], 38, 0o120777 << 16)
(out / "link.zip").write_bytes(join(body, linked, end))

# The directory says the first entry is a folder (its DOS attribute).
folder = [bytearray(r) for r in records]
struct.pack_into("<I", folder[0], 38, (0o040755 << 16) | 0x10)
(out / "folder.zip").write_bytes(join(body, folder, end))

# Another CRC in the directory than in the local header.
crc = [bytearray(r) for r in records]
struct.pack_into("<I", crc[0], 16, struct.unpack_from("<I", crc[0], 16)[0] ^ 1)
(out / "crc.zip").write_bytes(join(body, crc, end))

# A local entry that the directory leaves out: what it holds is no part of
# the archive.
hidden_body, hidden_records, hidden_end = split(
    archive(ENTRIES[:1] + [("hidden.txt", b"not listed\n" * 50)] + ENTRIES[1:]))
(out / "hidden.zip").write_bytes(join(hidden_body, [hidden_records[0]] + hidden_records[2:], hidden_end))

# Not a disagreement: a stored entry whose sizes follow its data, which no
# reader can find the end of without the directory.
(out / "stored-descriptor.zip").write_bytes(
    streamed([("stored.txt", b"stored with a descriptor\n" * 40)], zipfile.ZIP_STORED))
