#!/usr/bin/env python3
"""Checks what a loader sees of a built Win32 module.

The report engine finds the driver's functions by name, calls them with the stdcall
convention and trusts the callee to remove its arguments, and loads texts, dialogs and
bitmaps from the module's resources. This tool compares a DLL with the tables that describe
that surface:

  --exports FILE    lines "ordinal name arguments": the export table must hold exactly these
                    names at these ordinals; the function behind each name must be a stdcall
                    function popping 4 bytes per argument, shown by the compiler's decorated
                    symbol at the export's address (name@bytes) and by every ret in its code.
  --resources FILE  lines "strings 104-114 ...", "dialog NAME", "bitmap NAME WIDTH HEIGHT BPP",
                    "version": the resource section must hold these, read by a small parser of
                    the .rsrc tree written here (no Windows tool needed).
  --allow-import DLL  a DLL the module may import beyond Windows' own system DLLs.

The export table and the disassembly come from objdump (binutils-mingw-w64-i686). Every
mismatch is printed; the exit status is 1 when there is any.
"""

import argparse
import re
import struct
import subprocess
import sys

# Windows' own DLLs: anything else imported must be named with --allow-import, so that a
# forgotten static runtime (libstdc++-6.dll, libgcc_s_dw2-1.dll, libwinpthread-1.dll) shows.
SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "msvcrt.dll", "bcrypt.dll",
    "shell32.dll", "ole32.dll", "oleaut32.dll", "comctl32.dll", "comdlg32.dll", "ntdll.dll",
    "ws2_32.dll", "crypt32.dll", "version.dll", "shlwapi.dll", "rpcrt4.dll",
}

RT_BITMAP, RT_DIALOG, RT_STRING, RT_VERSION = 2, 5, 6, 16


class Problems:
    def __init__(self):
        self.items = []

    def add(self, text):
        self.items.append(text)


def run(cmd):
    done = subprocess.run(cmd, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"check_module: {' '.join(cmd)} failed: {done.stderr.strip()}")
    return done.stdout


# ---- the export table -------------------------------------------------------------------

def read_export_table(objdump, dll):
    """Returns ({ordinal: name}, {ordinal: rva}, image_base, imports) from objdump -p."""
    text = run([objdump, "-p", dll])
    image_base = int(re.search(r"^ImageBase\s+([0-9a-fA-F]+)", text, re.M).group(1), 16)
    imports = re.findall(r"^\s*DLL Name: (\S+)", text, re.M)
    base_match = re.search(r"Export Address Table -- Ordinal Base (\d+)", text)
    if not base_match:
        return {}, {}, image_base, imports
    base = int(base_match.group(1))
    rvas = {}
    eat = text[base_match.end():].split("\n\n", 1)[0]
    for m in re.finditer(r"\[\s*(\d+)\] \+base\[\s*(\d+)\]\s+([0-9a-fA-F]+) Export RVA", eat):
        rvas[int(m.group(2))] = int(m.group(3), 16)
    names = {}
    npt = re.search(r"\[Ordinal/Name Pointer\] Table\n(.*?)(?:\n\n|\Z)", text, re.S)
    if npt:
        for m in re.finditer(r"^\s*\[\s*(\d+)\] (\S+)", npt.group(1), re.M):
            names[int(m.group(1)) + base] = m.group(2)
    return names, rvas, image_base, imports


def read_expected_exports(path):
    rows = []
    with open(path, encoding="ascii") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            parts = line.split()
            if len(parts) != 3:
                sys.exit(f"check_module: {path}:{number}: expected 'ordinal name arguments'")
            rows.append((int(parts[0]), parts[1], int(parts[2])))
    return rows


def read_function_symbols(objdump, dll, image_base):
    """Function symbols of the COFF symbol table as {rva: [names]} and a sorted list of rvas."""
    sections = {}
    for m in re.finditer(r"^\s*(\d+)\s+(\S+)\s+([0-9a-f]+)\s+([0-9a-f]+)", run([objdump, "-h", dll]),
                         re.M):
        sections[int(m.group(1)) + 1] = int(m.group(4), 16) - image_base
    symbols = {}
    pattern = re.compile(r"\(sec\s+(\d+)\)\(fl 0x[0-9a-f]+\)\(ty\s+([0-9a-f]+)\)\(scl\s+(\d+)\)"
                         r" \(nx \d+\) 0x([0-9a-f]+) (\S+)")
    for m in pattern.finditer(run([objdump, "-t", dll])):
        section, kind, value, name = int(m.group(1)), int(m.group(2), 16), int(m.group(4), 16), \
            m.group(5)
        if section not in sections or kind != 0x20:  # 0x20: function
            continue
        symbols.setdefault(sections[section] + value, []).append(name)
    return symbols, sorted(symbols)


def returns_of(objdump, dll, image_base, start, stop):
    """The operands of every ret between start and stop (rvas): '' for a plain ret."""
    text = run([objdump, "-d", "--no-show-raw-insn", f"--start-address={image_base + start:#x}",
                f"--stop-address={image_base + stop:#x}", dll])
    return [m.group(1) for m in re.finditer(r"^[ \t]*[0-9a-f]+:[ \t]+ret[lw]?\b[ \t]*(\S*)", text, re.M)]


def check_exports(args, problems):
    expected = read_expected_exports(args.exports)
    names, rvas, image_base, _ = read_export_table(args.objdump, args.dll)
    want = {ordinal: name for ordinal, name, _ in expected}
    if len(names) != len(want):
        problems.add(f"export count: {len(names)}, expected {len(want)}")
    if len(rvas) != len(want):
        problems.add(f"export address table: {len(rvas)} entries, expected {len(want)}")
    for ordinal, name in sorted(want.items()):
        if names.get(ordinal) != name:
            where = [o for o, n in names.items() if n == name]
            found = f"found at ordinal {where[0]}" if where else "not exported"
            problems.add(f"ordinal {ordinal}: expected {name}, "
                         f"has {names.get(ordinal, 'nothing')} ({name} {found})")
    for ordinal, name in sorted(names.items()):
        if ordinal not in want:
            problems.add(f"unexpected export {name} at ordinal {ordinal}")

    symbols, starts = read_function_symbols(args.objdump, args.dll, image_base)
    if not symbols:
        problems.add("no symbol table in the module: the stack bytes cannot be checked")
        return
    for ordinal, name, arguments in expected:
        rva = rvas.get(ordinal)
        if rva is None or names.get(ordinal) != name:
            continue
        bytes_wanted = 4 * arguments
        decorated = [s for s in symbols.get(rva, []) if re.search(r"@\d+$", s)]
        if not decorated:
            problems.add(f"{name}: no stdcall symbol (name@bytes) at its address {rva:#x}: "
                         f"{symbols.get(rva, ['no symbol'])}")
        else:
            got = {int(s.rsplit("@", 1)[1]) for s in decorated}
            if got != {bytes_wanted}:
                problems.add(f"{name}: the function pops {sorted(got)} bytes ({decorated[0]}), "
                             f"{arguments} arguments need {bytes_wanted}")
        later = [s for s in starts if s > rva]
        stop = later[0] if later else rva + 0x1000
        wrong = [r or "ret" for r in returns_of(args.objdump, args.dll, image_base, rva, stop)
                 if (int(r.lstrip("$"), 16) if r else 0) != bytes_wanted]
        if wrong:
            problems.add(f"{name}: returns with {', '.join(sorted(set(wrong)))}, "
                         f"expected ret ${bytes_wanted:#x}" if bytes_wanted else
                         f"{name}: returns with {', '.join(sorted(set(wrong)))}, expected ret")


def check_imports(args, problems):
    _, _, _, imports = read_export_table(args.objdump, args.dll)
    allowed = SYSTEM_DLLS | {a.lower() for a in args.allow_import}
    for dll in imports:
        if dll.lower() not in allowed and not dll.lower().startswith("api-ms-win-"):
            problems.add(f"imports {dll}, which is neither a Windows system DLL nor allowed")


# ---- the resource section ---------------------------------------------------------------

class PeImage:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        d = self.data
        if d[:2] != b"MZ":
            raise ValueError("not an MZ image")
        pe = struct.unpack_from("<I", d, 0x3C)[0]
        if d[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        _, section_count, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", d, pe + 4)
        optional = pe + 24
        magic = struct.unpack_from("<H", d, optional)[0]
        directories = optional + (96 if magic == 0x10B else 112)
        self.rsrc_rva, self.rsrc_size = struct.unpack_from("<II", d, directories + 2 * 8)
        self.sections = []
        table = optional + optional_size
        for i in range(section_count):
            vsize, vaddr, raw_size, raw_ptr = struct.unpack_from("<IIII", d, table + 40 * i + 8)
            self.sections.append((vaddr, max(vsize, raw_size), raw_ptr))

    def offset(self, rva):
        for vaddr, size, raw in self.sections:
            if vaddr <= rva < vaddr + size:
                return raw + rva - vaddr
        raise ValueError(f"rva {rva:#x} is in no section")

    def resources(self):
        """{type: {name: bytes}} of the first language of each resource; names are ints or
        upper-case strings, as the loader compares them."""
        if not self.rsrc_rva:
            return {}
        root = self.offset(self.rsrc_rva)
        d = self.data

        def entries(directory):
            named, ids = struct.unpack_from("<HH", d, root + directory + 12)
            for i in range(named + ids):
                key, target = struct.unpack_from("<II", d, root + directory + 16 + 8 * i)
                if key & 0x80000000:
                    at = root + (key & 0x7FFFFFFF)
                    length = struct.unpack_from("<H", d, at)[0]
                    key = d[at + 2:at + 2 + 2 * length].decode("utf-16-le").upper()
                yield key, target

        result = {}
        for kind, kind_target in entries(0):
            if not kind_target & 0x80000000:
                continue
            for name, name_target in entries(kind_target & 0x7FFFFFFF):
                target = name_target
                while target & 0x80000000:  # the language level
                    target = next(entries(target & 0x7FFFFFFF))[1]
                rva, size = struct.unpack_from("<II", d, root + target)
                at = self.offset(rva)
                result.setdefault(kind, {})[name] = d[at:at + size]
        return result


def string_table(blocks):
    """{id: text} from the RT_STRING blocks (16 counted UTF-16 strings per block)."""
    texts = {}
    for block, data in blocks.items():
        if not isinstance(block, int):
            continue
        at = 0
        for i in range(16):
            if at + 2 > len(data):
                break
            length = struct.unpack_from("<H", data, at)[0]
            at += 2
            if length:
                texts[(block - 1) * 16 + i] = data[at:at + 2 * length].decode("utf-16-le")
            at += 2 * length
    return texts


def dialog_item_count(data):
    """Number of controls of a DLGTEMPLATE or DLGTEMPLATEEX, None if it is neither."""
    if len(data) < 18:
        return None
    if struct.unpack_from("<HH", data, 0) == (1, 0xFFFF):
        return struct.unpack_from("<H", data, 16)[0]
    return struct.unpack_from("<H", data, 8)[0]


def parse_ids(fields):
    ids = []
    for field in fields:
        low, _, high = field.partition("-")
        ids.extend(range(int(low), int(high or low) + 1))
    return ids


def check_resources(args, problems):
    try:
        found = PeImage(args.dll).resources()
    except (ValueError, struct.error) as e:
        problems.add(f"resource section unreadable: {e}")
        return
    texts = string_table(found.get(RT_STRING, {}))
    with open(args.resources, encoding="ascii") as f:
        for number, line in enumerate(f, 1):
            fields = line.split("#", 1)[0].split()
            if not fields:
                continue
            kind, rest = fields[0], fields[1:]
            if kind == "strings":
                missing = [i for i in parse_ids(rest) if not texts.get(i)]
                if missing:
                    problems.add(f"string table lacks ids {missing}")
            elif kind == "dialog":
                data = found.get(RT_DIALOG, {}).get(rest[0].upper())
                if data is None:
                    problems.add(f"no dialog template {rest[0]}")
                elif not dialog_item_count(data):
                    problems.add(f"dialog template {rest[0]} has no controls")
            elif kind == "bitmap":
                data = found.get(RT_BITMAP, {}).get(rest[0].upper())
                if data is None:
                    problems.add(f"no bitmap {rest[0]}")
                    continue
                _, width, height, _, bpp = struct.unpack_from("<IiiHH", data, 0)
                want = tuple(int(x) for x in rest[1:4])
                if (width, abs(height), bpp) != want:
                    problems.add(f"bitmap {rest[0]} is {width}x{abs(height)} at {bpp} bits, "
                                 f"expected {want[0]}x{want[1]} at {want[2]}")
            elif kind == "version":
                if not found.get(RT_VERSION):
                    problems.add("no version resource")
            else:
                sys.exit(f"check_module: {args.resources}:{number}: unknown entry {kind}")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("dll")
    parser.add_argument("--objdump", default="i686-w64-mingw32-objdump")
    parser.add_argument("--exports")
    parser.add_argument("--resources")
    parser.add_argument("--allow-import", action="append", default=[])
    args = parser.parse_args()

    problems = Problems()
    if args.exports:
        check_exports(args, problems)
    check_imports(args, problems)
    if args.resources:
        check_resources(args, problems)
    for p in problems.items:
        print(f"{args.dll}: {p}")
    if problems.items:
        print(f"{len(problems.items)} problem(s) in {args.dll}")
        return 1
    print(f"{args.dll}: exports, stack bytes, imports and resources as described")
    return 0


if __name__ == "__main__":
    sys.exit(main())
