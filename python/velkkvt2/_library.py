"""Finding and loading the shared library, checking that it is the version
this binding was written for, its C signatures, and where its diagnostic
lines go.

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
import sysconfig
import threading
from pathlib import Path
from typing import Any, Dict, List, Optional, Tuple

from . import _records as R
from ._names import library_names
from ._records import KVT2_SUCCESS
from ._version import __version__
from .errors import KVT2Error, LibraryMismatch

#: The environment variable the library reads for its diagnostic lines.
DIAGNOSTICS_VARIABLE = "VELKKVT2_DIAGNOSTICS"
#: The environment variable that names the library file to load.
LIBRARY_VARIABLE = "VELKKVT2_LIBRARY"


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


# e.g. "x86_64-linux-gnu": Debian's library folder below a prefix's lib/
_MULTIARCH: str = sysconfig.get_config_var("MULTIARCH") or ""


def _install_folders() -> List[Path]:
    """The library folders of the usual ``cmake --install`` prefixes: this
    Python's own prefix (a venv's, then the base installation's),
    /usr/local and /usr."""
    multiarch = _MULTIARCH
    folders: List[Path] = []
    for prefix in (sys.prefix, sys.base_prefix, "/usr/local", "/usr"):
        for sub in ("lib", "lib64", f"lib/{multiarch}" if multiarch else "lib"):
            folder = Path(prefix) / sub
            if folder not in folders:
                folders.append(folder)
    return folders


def candidates(platform: Optional[str] = None) -> List[str]:
    """Where the library is looked for, in order: $VELKKVT2_LIBRARY alone when
    it is set; else the package's own folder (where ``pip install`` puts the
    copy it builds), the source tree's build folder, the library folders of
    the ``cmake --install`` prefixes (this Python's prefix, /usr/local,
    /usr); then what ``ctypes.util.find_library`` finds, and the bare file
    name, which leaves the search to the system's loader (LD_LIBRARY_PATH
    and the loader cache on Linux, PATH on Windows)."""
    env = os.environ.get(LIBRARY_VARIABLE)
    if env:
        return [env]
    names = library_names(platform)
    here = Path(__file__).resolve().parent
    folders = [here, here.parent.parent / "build"] + _install_folders()
    found = [str(folder / name) for folder in folders for name in names]
    system = ctypes.util.find_library("VelkKVT2API")
    if system:
        found.append(system)
    found.extend(names)
    return found


def _errcheck(result: int, func: Any, args: Tuple[Any, ...]) -> int:
    """The one place where a non-success status becomes an exception."""
    if result != KVT2_SUCCESS:
        raise KVT2Error(result, message(result), func.__name__)
    return result


_P = ctypes.POINTER
_CONFIG = [ctypes.c_int, _P(R.KVT2_StdConfig), _P(R.KVT2_Fundamental), _P(R.KVT2_State)]
_SIGNATURES: Dict[str, Tuple[List[Any], bool]] = {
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
    lib: ctypes.CDLL = loader(path)
    return lib


def library(path: Optional[str] = None) -> ctypes.CDLL:
    """Loads the shared library once and returns it: from ``path``, else from
    the first of :func:`candidates` that loads. Raises :class:`OSError`
    naming every place it looked when none does, and
    :class:`LibraryMismatch` when the library is not the version this
    binding belongs to.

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
    """The first of ``tried`` that loads, with the exports' signatures set
    and its version checked."""
    os.environ.setdefault(DIAGNOSTICS_VARIABLE, "off")
    looked = []
    for candidate in tried:
        if os.sep in candidate and not os.path.exists(candidate):
            looked.append(f"{candidate} (no such file)")
            continue
        try:
            lib = _load(candidate)
            break
        except OSError as exc:
            looked.append(f"{candidate} ({exc})")
    else:
        raise OSError(f"{library_names()[0]} not found. Looked in: " + "; ".join(looked)
                      + f". Install the package with pip from the source tree (it builds "
                      f"the library), install the library with cmake --install, or set "
                      f"{LIBRARY_VARIABLE} to its file.")
    # the version first: another version may lack exports this one needs
    _check_version(lib, candidate)
    for name, (argtypes, checked) in _SIGNATURES.items():
        func = getattr(lib, name)
        func.argtypes = argtypes
        func.restype = ctypes.c_int
        if checked:
            func.errcheck = _errcheck
    return lib


#: The library this binding belongs to: its name and major.minor version.
LIBRARY_NAME = "VelkKVT2API"
LIBRARY_VERSION = tuple(int(part) for part in __version__.split(".")[:2])


def _check_version(lib: ctypes.CDLL, path: str) -> None:
    rec = R.KVT2_Revision()
    try:
        revision = lib.kvt2dll_getDLLRevision
    except AttributeError:
        raise LibraryMismatch(f"{path} is not {LIBRARY_NAME}: it has no "
                              "kvt2dll_getDLLRevision") from None
    revision.argtypes, revision.restype = [ctypes.POINTER(R.KVT2_Revision)], ctypes.c_int
    revision(ctypes.byref(rec))
    name = rec.name.decode("latin-1")
    if (name, rec.major, rec.minor) != (LIBRARY_NAME, *LIBRARY_VERSION):
        want = ".".join(str(v) for v in LIBRARY_VERSION)
        raise LibraryMismatch(
            f"{path} is {name} {rec.major}.{rec.minor} build {rec.build}; this binding "
            f"(velkkvt2 {__version__}) needs {LIBRARY_NAME} {want}. Install the binding "
            f"and the library from the same source tree.")


def found() -> bool:
    """Whether the library can be loaded (it is loaded then); a mismatch
    still raises."""
    try:
        library()
    except LibraryMismatch:
        raise
    except OSError:
        return False
    return True


def message(status: int) -> str:
    """The library's message text for a status value (or a system code)."""
    info = R.KVT2_ErrorInfo(code=ctypes.c_int32(status).value)
    library().kvt2dll_getLastError(ctypes.byref(info))
    text: str = info.text.decode("latin-1")
    return text
