"""Finding and loading the shared library, its C signatures, and where its
diagnostic lines go.

The library writes diagnostic lines ("sample rate 20 1", "api--> Stopped
gracefully.") wherever the environment variable VELKKVT2_DIAGNOSTICS says
when the line is written: ``stdout``, ``stderr``, ``off`` or a file path. A
Python program's own output should stay its own, so the binding sets the
variable to ``off`` before it loads the library unless the user has set it.
"""
from __future__ import annotations

import ctypes
import ctypes.util
import os
import sys
import threading
from pathlib import Path
from typing import List, Optional

from . import _records as R
from ._records import KVT2_STATUS_BASE, KVT2_SUCCESS

#: The environment variable the library reads for its diagnostic lines.
DIAGNOSTICS_VARIABLE = "VELKKVT2_DIAGNOSTICS"
#: The environment variable that names the library file to load.
LIBRARY_VARIABLE = "VELKKVT2_LIBRARY"


class KVT2Error(Exception):
    """A library call failed.

    Attributes:
        status: the value the export returned, ``KVT2_STATUS_BASE`` plus the
            library's status code (0x2000002 is success).
        code: the library's status code (``status - KVT2_STATUS_BASE``).
        text: the library's message text for ``status``.
        call: the name of the export that failed ("" when not a call).
    """

    def __init__(self, status: int, text: str, call: str = ""):
        self.status = status
        self.code = status - KVT2_STATUS_BASE
        self.text = text
        self.call = call
        where = f"{call}: " if call else ""
        super().__init__(f"{where}{text} (0x{status & 0xFFFFFFFF:08X})")


def set_diagnostics(where: str) -> None:
    """Sends the library's diagnostic lines to ``where``: ``"stdout"``,
    ``"stderr"``, ``"off"`` (the binding's default) or the path of a file
    that the lines are appended to.

    Equivalent to setting VELKKVT2_DIAGNOSTICS before importing the binding;
    the library reads the variable each time it writes a line. Call it
    before connecting, while no library thread is writing. Child processes
    inherit the setting.
    """
    if not where:
        raise ValueError('diagnostics go to "stdout", "stderr", "off" or a file path')
    os.environ[DIAGNOSTICS_VARIABLE] = where


def library_names(platform: Optional[str] = None) -> List[str]:
    """The file names the library has on ``platform`` (default: this one)."""
    platform = platform or sys.platform
    if platform.startswith("win") or platform == "cygwin":
        # the MinGW build drops the "lib" prefix; keep the prefixed name too
        return ["VelkKVT2API.dll", "libVelkKVT2API.dll"]
    if platform == "darwin":
        return ["libVelkKVT2API.dylib"]
    return ["libVelkKVT2API.so"]


def candidates(platform: Optional[str] = None) -> List[str]:
    """Where the library is looked for, in order: $VELKKVT2_LIBRARY alone when
    it is set; else the package's folder, the source tree's build folder,
    ./build and the current folder; then the system's library search path."""
    env = os.environ.get(LIBRARY_VARIABLE)
    if env:
        return [env]
    names = library_names(platform)
    here = Path(__file__).resolve().parent
    folders = (here, here.parent.parent / "build", Path.cwd() / "build", Path.cwd())
    found = [str(folder / name) for folder in folders for name in names]
    system = ctypes.util.find_library("VelkKVT2API")
    if system:
        found.append(system)
    # a bare name leaves the search to the system loader (PATH on Windows,
    # LD_LIBRARY_PATH and the loader cache on Linux)
    found.extend(names)
    return found


def _errcheck(result, func, args):
    """The one place where a non-success status becomes an exception."""
    if result != KVT2_SUCCESS:
        raise KVT2Error(result, message(result), func.__name__)
    return result


_P = ctypes.POINTER
_CONFIG = [ctypes.c_int, _P(R.KVT2_StdConfig), _P(R.KVT2_Fundamental), _P(R.KVT2_State)]
_SIGNATURES = {
    # name: (argument types, checked)
    "kvt2dll_getDLLRevision": ([_P(R.KVT2_Revision)], True),
    "kvt2dll_connectTCPIP": ([ctypes.c_int, ctypes.c_char_p, ctypes.c_int], True),
    "kvt2dll_disconnect": ([ctypes.c_int], True),
    "kvt2dll_getKVT2Revision": ([ctypes.c_int, _P(R.KVT2_Revision)], True),
    "kvt2dll_initAttenuation": ([ctypes.c_int, _P(R.KVT_attn)], True),
    "kvt2dll_setAttenuation": ([ctypes.c_int, _P(R.KVT_attn)], True),
    "kvt2dll_getAttenuation": ([ctypes.c_int, _P(R.KVT_attn)], True),
    "kvt2dll_setAvgConfig": ([ctypes.c_int, _P(R.KVT2_AvgConfig)], True),
    "kvt2dll_getAvgConfig": ([ctypes.c_int, _P(R.KVT2_AvgConfig)], True),
    "kvt2dll_initStdConfig": (_CONFIG, True),
    "kvt2dll_setStdConfig": (_CONFIG, True),
    "kvt2dll_getStdConfig": (_CONFIG, True),
    "kvt2dll_startScan": ([ctypes.c_int], True),
    "kvt2dll_stopScan": ([ctypes.c_int], True),
    "kvt2dll_getStdNumMeasurements": ([ctypes.c_int, _P(ctypes.c_int)], True),
    # polled: "no data yet" is an answer, not an error, so the caller checks
    "kvt2dll_getStdSingleDataset": ([ctypes.c_int, _P(R.KVT2_DatasetHeader),
                                     _P(R.KVT2_Measurement)], False),
    "kvt2dll_setSystemTime": ([ctypes.c_int, _P(R.VCT_datetime)], True),
    "kvt2dll_getSystemTime": ([ctypes.c_int, _P(R.VCT_datetime)], True),
    "kvt2dll_getSystemInfo": ([ctypes.c_int, _P(R.KVT2_SystemInfo)], True),
    "kvt2dll_getLastError": ([_P(R.KVT2_ErrorInfo)], False),
    "kvt2dll_finalize": ([], True),
}

_lib: Optional[ctypes.CDLL] = None
_lib_lock = threading.Lock()


def _load(path: str) -> ctypes.CDLL:
    # the exports are __stdcall on Windows (the same as cdecl on 64-bit)
    loader = getattr(ctypes, "WinDLL", ctypes.CDLL)
    return loader(path)


def library(path: Optional[str] = None) -> ctypes.CDLL:
    """Loads the shared library once and returns it: from ``path``, else from
    the first of :func:`candidates` that loads.

    Before the first load VELKKVT2_DIAGNOSTICS is set to ``off`` unless it is
    already set (see :func:`set_diagnostics`).
    """
    global _lib
    with _lib_lock:
        if _lib is not None and path is None:
            return _lib
        lib = _load_first([path] if path else candidates())
        _lib = lib
        return lib


def _load_first(tried: List[str]) -> ctypes.CDLL:
    """The first of ``tried`` that loads, with the exports' signatures set."""
    os.environ.setdefault(DIAGNOSTICS_VARIABLE, "off")
    errors = []
    for candidate in tried:
        try:
            lib = _load(candidate)
            break
        except OSError as exc:
            errors.append(f"{candidate}: {exc}")
    else:
        raise OSError(f"{library_names()[0]} not found; set {LIBRARY_VARIABLE}. Tried: "
                      + "; ".join(errors))
    for name, (argtypes, checked) in _SIGNATURES.items():
        func = getattr(lib, name)
        func.argtypes = argtypes
        func.restype = ctypes.c_int
        if checked:
            func.errcheck = _errcheck
    return lib


def message(status: int) -> str:
    """The library's message text for a status value (or a system code)."""
    info = R.KVT2_ErrorInfo(code=ctypes.c_int32(status).value)
    library().kvt2dll_getLastError(ctypes.byref(info))
    return info.text.decode("latin-1")
