"""What the ZIP fixture scripts share: archives written to a stream that
cannot seek, so that every entry's sizes follow its data in a descriptor."""

import io
import zipfile


class Unseekable(io.RawIOBase):
    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


def streamed(entries, method=zipfile.ZIP_DEFLATED):
    """entries: (name, bytes); sizes go to data descriptors."""
    sink = Unseekable()
    with zipfile.ZipFile(sink, "w", method) as z:
        for name, data in entries:
            with z.open(name, "w") as f:
                f.write(data)
    return bytes(sink.data)
