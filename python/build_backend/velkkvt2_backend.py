"""Build backend of the velkkvt2 package (the PEP 517 hooks pip calls).

The wheel carries the shared library next to the Python files, so that the
installed package works from any folder without VELKKVT2_LIBRARY:

- ``--config-settings library=FILE`` (or VELKKVT2_LIBRARY set while pip
  builds) names a library that is already built;
- otherwise, when the package sits in the project's source tree, the
  library is built with CMake in a temporary folder (nothing is left in the
  tree);
- ``--config-settings library=none``, or a package outside the source tree
  (an sdist), gives a wheel without the library: the binding then looks for
  an installed copy (``cmake --install``, the system's library path).

Writing the wheel needs only the standard library, which lets
``pip install --no-build-isolation`` work on a machine without network
access or the wheel package.
"""
import base64
import hashlib
import importlib.util
import io
import os
import re
import shutil
import subprocess
import sysconfig
import tarfile
import tempfile
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SOURCE_TREE = ROOT.parent
PACKAGE = "velkkvt2"
PURE_TAG = "py3-none-any"
LIBRARY_SETTING = "library"
LIBRARY_VARIABLE = "VELKKVT2_LIBRARY"
HEADER = "VelkKVT2API.h"


def _version():
    text = (ROOT / PACKAGE / "_version.py").read_text(encoding="utf-8")
    return re.search(r'^__version__ = "([^"]+)"', text, re.M).group(1)


def _library_names():
    """The package's own list of the library's file names (velkkvt2/_names.py),
    read without importing the package."""
    found = importlib.util.spec_from_file_location("_velkkvt2_names", ROOT / PACKAGE / "_names.py")
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module.library_names()


def _project():
    """name, summary and requires-python of pyproject.toml's [project]."""
    text = (ROOT / "pyproject.toml").read_text(encoding="utf-8")
    table = text.split("[project]", 1)[1].split("\n[", 1)[0]
    return {key: value for key, value in
            re.findall(r'^([\w-]+)\s*=\s*"([^"]*)"', table, re.M)}


def _metadata():
    project = _project()
    lines = ["Metadata-Version: 2.1", f"Name: {project['name']}", f"Version: {_version()}",
             f"Summary: {project['description']}",
             f"Requires-Python: {project['requires-python']}"]
    readme = ROOT / project.get("readme", "README.md")
    body = ""
    if readme.is_file():
        lines.append("Description-Content-Type: text/markdown")
        body = "\n" + readme.read_text(encoding="utf-8")
    return "\n".join(lines) + "\n" + body


def _header():
    """The library's public header: the package's copy in an sdist, the
    source tree's include/ otherwise. The binding reads its shared numbers
    from it (velkkvt2/_header.py)."""
    for path in (ROOT / PACKAGE / HEADER, SOURCE_TREE / "include" / HEADER):
        if path.is_file():
            return path
    raise FileNotFoundError(f"{HEADER} is neither in {ROOT / PACKAGE} nor in {SOURCE_TREE / 'include'}")


def _sources():
    folder = ROOT / PACKAGE
    return sorted(p for p in folder.rglob("*")
                  if p.is_file() and p.suffix in (".py", ".typed")
                  and "__pycache__" not in p.parts)


def _dist_info():
    return f"{PACKAGE}-{_version()}.dist-info"


def _hash(data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=")
    return "sha256=" + digest.decode("ascii")


def _platform_tag():
    return "py3-none-" + re.sub(r"[^A-Za-z0-9]", "_", sysconfig.get_platform())


def _write_wheel(wheel_directory, files, tag=PURE_TAG):
    """files: (archive name, bytes). Adds the dist-info and the RECORD."""
    info = _dist_info()
    pure = "true" if tag == PURE_TAG else "false"
    files = list(files) + [
        (f"{info}/METADATA", _metadata().encode("utf-8")),
        (f"{info}/WHEEL", ("Wheel-Version: 1.0\nGenerator: velkkvt2_backend\n"
                           f"Root-Is-Purelib: {pure}\nTag: {tag}\n").encode("ascii")),
        (f"{info}/top_level.txt", f"{PACKAGE}\n".encode("ascii")),
    ]
    record = "".join(f"{name},{_hash(data)},{len(data)}\n" for name, data in files)
    record += f"{info}/RECORD,,\n"
    name = f"{PACKAGE}-{_version()}-{tag}.whl"
    with zipfile.ZipFile(os.path.join(wheel_directory, name), "w",
                         zipfile.ZIP_DEFLATED) as whl:
        for arcname, data in files + [(f"{info}/RECORD", record.encode("utf-8"))]:
            if arcname.endswith(tuple(_library_names())):
                entry = zipfile.ZipInfo(arcname)
                entry.external_attr = 0o755 << 16
                entry.compress_type = zipfile.ZIP_DEFLATED
                whl.writestr(entry, data)
            else:
                whl.writestr(arcname, data)
    return name


def _cmake_build(scratch):
    """Builds the library from the source tree in ``scratch``; its file."""
    cmake = shutil.which("cmake")
    if cmake is None:
        raise RuntimeError("building the velkkvt2 wheel needs CMake to build the library "
                           f"from {SOURCE_TREE}; install cmake, or give a built library "
                           f"with --config-settings {LIBRARY_SETTING}=FILE")
    build = Path(scratch) / "build"
    steps = [[cmake, "-S", str(SOURCE_TREE), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
              "-DKVT2_BUILD_TESTS=OFF"],
             [cmake, "--build", str(build), "--target", "VelkKVT2API", "--parallel",
              os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "6")]]
    for step in steps:
        done = subprocess.run(step, capture_output=True, text=True)
        if done.returncode != 0:
            raise RuntimeError(f"building the library failed: {' '.join(step)}\n"
                               + done.stdout + done.stderr)
    for name in _library_names():
        built = build / name
        if built.exists():
            return built.resolve()
    raise RuntimeError(f"the CMake build in {build} made none of {_library_names()}")


def _library_to_carry(config_settings, scratch):
    """The library file the wheel carries, or None for a wheel without it."""
    given = (config_settings or {}).get(LIBRARY_SETTING) or os.environ.get(LIBRARY_VARIABLE)
    if given == "none":
        return None
    if given:
        path = Path(given)
        if not path.is_file():
            raise RuntimeError(f"{LIBRARY_SETTING}={given}: no such file")
        return path.resolve()
    if (SOURCE_TREE / "CMakeLists.txt").is_file() and (SOURCE_TREE / "include").is_dir():
        return _cmake_build(scratch)
    return None


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def get_requires_for_build_editable(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    files = [(p.relative_to(ROOT).as_posix(), p.read_bytes()) for p in _sources()]
    files.append((f"{PACKAGE}/{HEADER}", _header().read_bytes()))
    with tempfile.TemporaryDirectory(prefix="velkkvt2-build-") as scratch:
        library = _library_to_carry(config_settings, scratch)
        if library is None:
            return _write_wheel(wheel_directory, files)
        files.append((f"{PACKAGE}/{_library_names()[0]}", library.read_bytes()))
        return _write_wheel(wheel_directory, files, _platform_tag())


def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
    # a path entry that points at this source tree; the library comes from
    # the tree's build folder or VELKKVT2_LIBRARY
    return _write_wheel(wheel_directory, [(f"{PACKAGE}.pth", f"{ROOT}\n".encode("utf-8"))])


def build_sdist(sdist_directory, config_settings=None):
    base = f"{PACKAGE}-{_version()}"
    name = f"{base}.tar.gz"
    members = [ROOT / "pyproject.toml", Path(__file__).resolve()] + _sources()
    readme = ROOT / "README.md"
    if readme.is_file():
        members.append(readme)
    with tarfile.open(os.path.join(sdist_directory, name), "w:gz") as tar:
        for path in members:
            tar.add(path, f"{base}/{path.relative_to(ROOT).as_posix()}")
        tar.add(_header(), f"{base}/{PACKAGE}/{HEADER}")
        pkg_info = _metadata().encode("utf-8")
        entry = tarfile.TarInfo(f"{base}/PKG-INFO")
        entry.size = len(pkg_info)
        tar.addfile(entry, io.BytesIO(pkg_info))
    return name
