#!/usr/bin/env python3
"""rcc against windres over a folder of resource scripts (the rc_script fuzz corpus).

For each script: rcc either refuses it with "file:line: message" naming a line the script has,
or builds resources that windres (mingw-w64) builds byte for byte from the same script. rcc reads
the winapi stand-in's headers, windres mingw-w64's own, both with the product's resource folder
on the include path.

A script rcc builds and windres refuses is listed as "rcc only" without failing: rcc follows
the Windows resource compiler where windres is stricter (unknown # directives ignored, a unary
plus), and windres refuses a script without resources, which rcc builds as an empty table.

Usage: scripts/rcc-differential.py [--rcc build/native/bin/rcc] [--windres PATH] DIR...
Exits 1 when any script differs (each listed with what differed), 0 otherwise.
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def parse_res(data):
    """(type, name, language) -> bytes of every resource in a .res file."""
    out = {}
    i = 0

    def name(at):
        (first,) = struct.unpack_from("<H", data, at)
        if first == 0xFFFF:
            return "#%d" % struct.unpack_from("<H", data, at + 2)[0], at + 4
        chars = []
        while True:
            (c,) = struct.unpack_from("<H", data, at)
            at += 2
            if c == 0:
                return "".join(chars), at
            chars.append(chr(c))

    while i + 8 <= len(data):
        size, header = struct.unpack_from("<II", data, i)
        kind, at = name(i + 8)
        res, at = name(at)
        at = (at + 3) // 4 * 4
        (language,) = struct.unpack_from("<H", data, at + 6)
        if size:
            out[(kind, res, language)] = data[i + header : i + header + size]
        i = (i + header + size + 3) // 4 * 4
    return out


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--rcc", default=os.path.join(ROOT, "build/native/bin/rcc"))
    p.add_argument("--windres", default=shutil.which("i686-w64-mingw32-windres"))
    p.add_argument("--timeout", type=float, default=20)
    p.add_argument("dirs", nargs="+")
    a = p.parse_args()
    if not a.windres:
        print("rcc-differential: i686-w64-mingw32-windres is not installed; nothing compared")
        return 0
    includes = ["-I", os.path.join(ROOT, "driver/resources"), "-I", os.path.join(ROOT, "tests/winapi")]
    scripts = sorted(
        os.path.join(d, f) for d in a.dirs for f in os.listdir(d) if os.path.isfile(os.path.join(d, f))
    )
    counts = {"same": 0, "refused": 0, "both refused": 0, "rcc only": 0, "differ": 0}
    with tempfile.TemporaryDirectory() as work:
        for path in scripts:
            script = os.path.join(work, "s.rc")
            shutil.copyfile(path, script)
            ours, theirs = os.path.join(work, "rcc.res"), os.path.join(work, "windres.res")
            for f in (ours, theirs):
                if os.path.exists(f):
                    os.remove(f)
            try:
                r = subprocess.run(
                    [a.rcc, *includes, "-I", os.path.join(ROOT, "winapi/include"), "-o", ours + ".cpp",
                     "--res", ours, script], capture_output=True, text=True, errors="replace",
                    timeout=a.timeout)
                w = subprocess.run(
                    [a.windres, *includes, script, "-O", "res", "-o", theirs], capture_output=True,
                    text=True, errors="replace", timeout=a.timeout)
            except subprocess.TimeoutExpired as e:
                print("%s: %s took longer than %ss" % (path, e.cmd[0], a.timeout))
                counts["differ"] += 1
                continue
            lines = open(script, "rb").read().count(b"\n") + 1
            if r.returncode != 0:
                m = re.search(re.escape(script) + r":(\d+): ", r.stdout + r.stderr)
                other = re.search(r"^[^:\s]+:\d+: ", r.stdout + r.stderr, re.M)
                if (m and 1 <= int(m.group(1)) <= lines) or (not m and other):
                    counts["refused" if w.returncode == 0 else "both refused"] += 1
                else:
                    print("%s: rcc refused it without a line of the script: %s" % (path, (r.stdout + r.stderr).strip()))
                    counts["differ"] += 1
                continue
            if w.returncode != 0:
                why = (w.stdout + w.stderr).strip()
                if why.endswith("no resources") and not parse_res(open(ours, "rb").read()):
                    counts["same"] += 1
                else:
                    print("%s: rcc built it, windres refused it: %s" % (path, why.splitlines()[0][:200]))
                    counts["rcc only"] += 1
                continue
            mine = parse_res(open(ours, "rb").read())
            his = parse_res(open(theirs, "rb").read())
            diff = [k for k in set(mine) | set(his) if mine.get(k) != his.get(k)]
            if diff:
                print("%s: resources differ: %s" % (path, ", ".join("%s %s" % (k[0], k[1]) for k in sorted(diff))))
                counts["differ"] += 1
            else:
                counts["same"] += 1
    print("rcc-differential: %d scripts: %s" % (len(scripts), ", ".join("%d %s" % (v, k) for k, v in counts.items())))
    return 1 if counts["differ"] else 0


if __name__ == "__main__":
    sys.exit(main())
