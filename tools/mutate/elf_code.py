"""A digest of what an ELF file (object, shared library or program) holds besides its debugging
records: two builds with the same digest run the same code on the same data.

Debug sections carry line and column numbers, which a mutation shifts without changing a single
instruction, and the build id is a hash over the whole file; both are left out.
"""

import hashlib
import struct
from typing import Optional, Tuple

_LEFT_OUT_PREFIXES = (
    ".debug",
    ".rel.debug",
    ".rela.debug",
    ".zdebug",
    ".comment",
    ".note.gnu.build-id",
    ".gnu_debuglink",
    ".gnu_debugaltlink",
)
_SHT_NOBITS = 8


def code_digest(path: str) -> Optional[str]:
    """Hex digest of the file's sections other than debugging records; None for a non-ELF file."""
    with open(path, "rb") as stream:
        data = stream.read()
    if data[:4] != b"\x7fELF":
        return None
    is64 = data[4] == 2
    order = "<" if data[5] == 1 else ">"
    if is64:
        (shoff,) = struct.unpack_from(order + "Q", data, 0x28)
        shentsize, shnum, shstrndx = struct.unpack_from(order + "HHH", data, 0x3A)
        layout = order + "IIQQQQIIQQ"
    else:
        (shoff,) = struct.unpack_from(order + "I", data, 0x20)
        shentsize, shnum, shstrndx = struct.unpack_from(order + "HHH", data, 0x2E)
        layout = order + "IIIIIIIIII"
    sections = [struct.unpack_from(layout, data, shoff + k * shentsize) for k in range(shnum)]
    names_offset = sections[shstrndx][4]

    def name_of(section: Tuple[int, ...]) -> str:
        start = names_offset + section[0]
        return data[start : data.index(b"\0", start)].decode("latin-1")

    digest = hashlib.sha256()
    for section in sections:
        name = name_of(section)
        if name.startswith(_LEFT_OUT_PREFIXES):
            continue
        kind, flags, offset, size = section[1], section[2], section[4], section[5]
        digest.update(f"{name}:{kind}:{flags}:{size}\n".encode())
        if kind != _SHT_NOBITS:
            digest.update(data[offset : offset + size])
    return digest.hexdigest()
