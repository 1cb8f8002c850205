"""Build backend of the velkkvt2 package (the PEP 517 hooks pip calls).

The package is pure Python and depends on nothing, so its wheel is a zip
of velkkvt2/ and its metadata; writing it here needs only the standard
library, which lets ``pip install --no-build-isolation`` work on a machine
without network access or the wheel package.
"""
import base64
import hashlib
import io
import os
import re
import tarfile
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
PACKAGE = "velkkvt2"
TAG = "py3-none-any"


def _version():
    text = (ROOT / PACKAGE / "__init__.py").read_text(encoding="utf-8")
    return re.search(r'^__version__ = "([^"]+)"', text, re.M).group(1)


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


def _sources():
    folder = ROOT / PACKAGE
    return sorted(p for p in folder.rglob("*.py") if "__pycache__" not in p.parts)


def _dist_info():
    return f"{PACKAGE}-{_version()}.dist-info"


def _hash(data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=")
    return "sha256=" + digest.decode("ascii")


def _write_wheel(wheel_directory, files):
    """files: (archive name, bytes). Adds the dist-info and the RECORD."""
    info = _dist_info()
    files = list(files) + [
        (f"{info}/METADATA", _metadata().encode("utf-8")),
        (f"{info}/WHEEL", ("Wheel-Version: 1.0\nGenerator: velkkvt2_backend\n"
                           f"Root-Is-Purelib: true\nTag: {TAG}\n").encode("ascii")),
        (f"{info}/top_level.txt", f"{PACKAGE}\n".encode("ascii")),
    ]
    record = "".join(f"{name},{_hash(data)},{len(data)}\n" for name, data in files)
    record += f"{info}/RECORD,,\n"
    name = f"{PACKAGE}-{_version()}-{TAG}.whl"
    with zipfile.ZipFile(os.path.join(wheel_directory, name), "w",
                         zipfile.ZIP_DEFLATED) as whl:
        for arcname, data in files + [(f"{info}/RECORD", record.encode("utf-8"))]:
            whl.writestr(arcname, data)
    return name


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def get_requires_for_build_editable(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    return _write_wheel(wheel_directory,
                        [(p.relative_to(ROOT).as_posix(), p.read_bytes()) for p in _sources()])


def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
    # a path entry that points at this source tree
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
        pkg_info = _metadata().encode("utf-8")
        entry = tarfile.TarInfo(f"{base}/PKG-INFO")
        entry.size = len(pkg_info)
        tar.addfile(entry, io.BytesIO(pkg_info))
    return name
