#!/usr/bin/env python3
"""Makes and checks the Windows release archives (zip) from the Windows
builds' bin folders.

Each archive holds one folder, "Clipdeck", with the player and its decoder
library and skin, the encoder library with its header, export list and
example, the two command-line tools and a read-me for Windows users. The
programs are copied with their symbols and debug information stripped (the builds are
optimised, -O2, and keep it for the tests). A check reads the archive back:
its file list, the PE machine of every program and library, and every DLL a
program or library imports, which must be Windows' own or in the archive
(and then export every name imported from it).

usage: release.py make --arch x86_64|i686 --bin BUILD/bin --out ARCHIVE.zip
       release.py check --arch x86_64|i686 ARCHIVE.zip
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOP = "Clipdeck"

ARCHES = {
    # PE machine type, optional header magic (PE32+ / PE32), binutils prefix
    "x86_64": (0x8664, 0x20B, "x86_64-w64-mingw32-"),
    "i686": (0x14C, 0x10B, "i686-w64-mingw32-"),
}

# Programs and libraries, from the build's bin folder to the archive's top.
BINARIES = ["lumashow.exe", "vidsrc.dll", "amvpack.exe", "amvinfo.exe", "vidpack.dll"]
# Sources, from the repository to the archive (archive name, repository path).
ENCODER_FILES = [
    ("encoder/vidpack.h", "vidpack/include/vidpack.h"),
    ("encoder/vidpack.def", "vidpack/vidpack.def"),
    ("encoder/write_amv.c", "vidpack/examples/write_amv.c"),
]
README = ("README.txt", "docs/README-windows.txt")
SKIN = "skin/xpstyle"

# The player opens no console window; the tools run in the prompt they are
# typed in (PE subsystems: 2 windows, 3 console).
SUBSYSTEMS = {"lumashow.exe": 2, "amvpack.exe": 3, "amvinfo.exe": 3}

# DLLs every Windows since 7 has in its system folder (names compared
# without regard to case).
WINDOWS_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "comctl32.dll",
                "comdlg32.dll", "dsound.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll",
                "shell32.dll", "winmm.dll"}


def skin_files(bin_dir):
    folder = os.path.join(bin_dir, SKIN)
    return sorted(name for name in os.listdir(folder) if os.path.isfile(os.path.join(folder, name)))


def expected_names(skin):
    """Every file name the archive holds, with its top folder."""
    names = BINARIES + [name for name, _ in ENCODER_FILES] + [README[0]]
    names += [SKIN + "/" + name for name in skin]
    return sorted(TOP + "/" + name for name in names)


def source_time():
    """One time for every entry and program header: the commit's, so that
    packing the same build twice gives the same archive."""
    try:
        seconds = int(subprocess.run(["git", "-C", ROOT, "log", "-1", "--format=%ct"], capture_output=True,
                                     text=True, check=True).stdout.strip())
    except (subprocess.CalledProcessError, ValueError, OSError):
        seconds = 0
    return max(seconds, 315532800)  # 1980-01-01, the earliest time a zip entry holds


def add_bytes(archive, name, data, stamp):
    info = zipfile.ZipInfo(TOP + "/" + name, stamp)
    info.compress_type = zipfile.ZIP_DEFLATED
    info.external_attr = 0o644 << 16
    archive.writestr(info, data)


def make(arch, bin_dir, out):
    strip = ARCHES[arch][2] + "strip"
    seconds = source_time()
    stamp = time.gmtime(seconds)[:6]
    # strip writes the PE header's time stamp from SOURCE_DATE_EPOCH.
    strip_env = dict(os.environ, SOURCE_DATE_EPOCH=str(seconds))
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    partial = out + ".partial"
    with tempfile.TemporaryDirectory() as scratch, zipfile.ZipFile(partial, "w") as archive:
        for name in BINARIES:
            copy = os.path.join(scratch, name)
            shutil.copyfile(os.path.join(bin_dir, name), copy)
            subprocess.run([strip, "--strip-all", copy], check=True, env=strip_env)
            with open(copy, "rb") as f:
                add_bytes(archive, name, f.read(), stamp)
        for name in skin_files(bin_dir):
            with open(os.path.join(bin_dir, SKIN, name), "rb") as f:
                add_bytes(archive, SKIN + "/" + name, f.read(), stamp)
        for name, source in ENCODER_FILES:
            with open(os.path.join(ROOT, source), "rb") as f:
                add_bytes(archive, name, f.read(), stamp)
        # Notepad before Windows 10 shows a file with bare line feeds on one line.
        with open(os.path.join(ROOT, README[1]), "rb") as f:
            text = f.read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
        add_bytes(archive, README[0], text, stamp)
    os.replace(partial, out)


def pe_header(data):
    """(machine, optional header magic, subsystem) of a PE image, or None."""
    if len(data) < 64 or data[:2] != b"MZ":
        return None
    offset = struct.unpack_from("<I", data, 0x3C)[0]
    if data[offset:offset + 4] != b"PE\0\0" or len(data) < offset + 94:
        return None
    machine = struct.unpack_from("<H", data, offset + 4)[0]
    # The optional header follows the 20-byte file header; the subsystem
    # sits at the same place in PE32 and PE32+.
    magic, = struct.unpack_from("<H", data, offset + 24)
    subsystem, = struct.unpack_from("<H", data, offset + 24 + 68)
    return machine, magic, subsystem


def pe_machine(data):
    """(machine, optional header magic) of a PE image, or None."""
    header = pe_header(data)
    return header and header[:2]


def imports_and_exports(objdump, path):
    """({imported DLL (lower case): set of names}, set of exported names)
    from objdump's reading of the PE tables."""
    text = subprocess.run([objdump, "-p", path], capture_output=True, text=True, check=True).stdout
    imports, exports = {}, set()
    current, in_exports = None, False
    for line in text.splitlines():
        stripped = line.strip()
        if stripped.startswith("DLL Name:"):
            current = imports.setdefault(stripped.split(":", 1)[1].strip().lower(), set())
            continue
        if stripped.startswith("[Ordinal/Name Pointer] Table"):
            in_exports, current = True, None
            continue
        if in_exports:
            # "\t[   0] +base[   1] 0000 AmvEncoder" or "\t[   0] AmvEncoder"
            if stripped.startswith("["):
                exports.add(stripped.split()[-1])
                continue
            in_exports = False
        if current is not None:
            if not stripped:
                current = None
                continue
            fields = stripped.split()
            # "vma:  Hint/Ord Member-Name Bound-To" heading, then "addr hint name"
            if len(fields) >= 3 and fields[0] != "vma:":
                current.add(fields[2])
    return imports, exports


def check(arch, path):
    """Problems found in the archive at path (an empty list when it is sound)."""
    machine, magic, prefix = ARCHES[arch]
    objdump = prefix + "objdump"
    problems = []
    with zipfile.ZipFile(path) as archive:
        names = sorted(n for n in archive.namelist() if not n.endswith("/"))
        skin = sorted(n[len(TOP + "/" + SKIN + "/"):] for n in names if n.startswith(TOP + "/" + SKIN + "/"))
        if "theme.ini" not in skin:
            problems.append("the skin has no theme.ini")
        expected = expected_names(skin)
        for name in sorted(set(expected) - set(names)):
            problems.append("missing: " + name)
        for name in sorted(set(names) - set(expected)):
            problems.append("unexpected: " + name)
        with tempfile.TemporaryDirectory() as scratch:
            tables = {}
            for name in BINARIES:
                member = TOP + "/" + name
                if member not in names:
                    continue
                data = archive.read(member)
                header = pe_header(data)
                found = header and header[:2]
                if found != (machine, magic):
                    problems.append("%s: PE machine/magic %s, not %s" % (
                        name, found and "0x%x/0x%x" % found, "0x%x/0x%x" % (machine, magic)))
                    continue
                if header[2] != SUBSYSTEMS.get(name, header[2]):
                    problems.append("%s: subsystem %d, not %d" % (name, header[2], SUBSYSTEMS[name]))
                copy = os.path.join(scratch, name)
                with open(copy, "wb") as f:
                    f.write(data)
                tables[name.lower()] = imports_and_exports(objdump, copy)
            for name, (imports, _) in sorted(tables.items()):
                if not imports:
                    problems.append("%s: no import table read" % name)
                for dll, symbols in sorted(imports.items()):
                    if dll in WINDOWS_DLLS:
                        continue
                    if dll not in tables:
                        problems.append("%s imports %s, which is neither Windows' own nor in the archive" % (
                            name, dll))
                        continue
                    missing = symbols - tables[dll][1]
                    if missing:
                        problems.append("%s imports %s from %s, which does not export them" % (
                            name, ", ".join(sorted(missing)), dll))
        readme = archive.read(TOP + "/" + README[0]) if TOP + "/" + README[0] in names else b""
        if readme.count(b"\n") != readme.count(b"\r\n"):
            problems.append("README.txt has line feeds without carriage returns")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    make_args = sub.add_parser("make")
    make_args.add_argument("--arch", choices=sorted(ARCHES), required=True)
    make_args.add_argument("--bin", required=True)
    make_args.add_argument("--out", required=True)
    check_args = sub.add_parser("check")
    check_args.add_argument("--arch", choices=sorted(ARCHES), required=True)
    check_args.add_argument("archive")
    args = parser.parse_args()
    path = args.out if args.command == "make" else args.archive
    if args.command == "make":
        make(args.arch, args.bin, args.out)
    problems = check(args.arch, path)
    for problem in problems:
        print("release: %s: %s" % (os.path.basename(path), problem), file=sys.stderr)
    if problems:
        return 1
    with zipfile.ZipFile(path) as archive:
        count = len([n for n in archive.namelist() if not n.endswith("/")])
    print("release: %s: %d files, %d bytes, checked (PE machine %s, imports)" % (
        path, count, os.path.getsize(path), arch_label(args.arch)))
    return 0


def arch_label(arch):
    return "0x%x" % ARCHES[arch][0]


if __name__ == "__main__":
    sys.exit(main())
