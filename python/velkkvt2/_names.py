"""The library's file name on each platform. Imports nothing of the
package, so that the build backend can read it without loading anything."""
from __future__ import annotations

import sys
from typing import List, Optional


def library_names(platform: Optional[str] = None) -> List[str]:
    """The file names the library has on ``platform`` (default: this one)."""
    platform = platform or sys.platform
    if platform.startswith("win") or platform == "cygwin":
        # the MinGW build drops the "lib" prefix; keep the prefixed name too
        return ["VelkKVT2API.dll", "libVelkKVT2API.dll"]
    if platform == "darwin":
        return ["libVelkKVT2API.dylib"]
    return ["libVelkKVT2API.so"]
