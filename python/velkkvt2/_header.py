"""Numbers the binding shares with the C interface, read from the library's
public header, where each is written once.

The wheel and the sdist carry a copy of the header in the package; in the
source tree it is read from ``include/``.
"""
from __future__ import annotations

import re
from pathlib import Path

HEADER = "VelkKVT2API.h"


def _header_text() -> str:
    here = Path(__file__).resolve().parent
    places = (here / HEADER, here.parent.parent / "include" / HEADER)
    for path in places:
        if path.is_file():
            return path.read_text(encoding="utf-8")
    raise ImportError("velkkvt2: the library's header %s is in none of %s"
                      % (HEADER, ", ".join(str(p) for p in places)))


def _define(text: str, name: str) -> int:
    found = re.search(r"^#define %s (\d+)\b" % re.escape(name), text, re.M)
    if found is None:
        raise ImportError("velkkvt2: %s does not define %s" % (HEADER, name))
    return int(found.group(1))


_TEXT = _header_text()

#: The TCP port the instrument listens on.
TCP_PORT = _define(_TEXT, "KVT2_TCP_PORT")
