#!/usr/bin/env python3
"""The module checker against the probe modules, whose shape is known: the true tables pass,
and each kind of fault the checker exists for is reported."""

import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PROBE_EXPORTS = open(os.path.join(HERE, "probe", "probe_exports.txt")).read()
PROBE_RESOURCES = open(os.path.join(HERE, "probe", "probe_resources.txt")).read()
DLG = "?ProbeDlgProc@@YGHPAUHWND__@@IIJ@Z"

# (what is wrong, module, exports table, resources table, text the report must hold;
#  None: the check passes)
CASES = [
    ("the true tables", "probe", PROBE_EXPORTS, PROBE_RESOURCES, None),
    ("two ordinals swapped", "probe",
     f"1 {DLG} 4\n2 ProbeNone 0\n3 ProbeAdd 3\n", PROBE_RESOURCES,
     "ordinal 2: expected ProbeNone, has ProbeAdd"),
    ("an argument count the function does not pop", "probe",
     f"1 {DLG} 4\n2 ProbeAdd 2\n3 ProbeNone 0\n", PROBE_RESOURCES,
     "ProbeAdd: the function pops [12] bytes"),
    ("an export the table does not have", "probe",
     f"1 {DLG} 4\n2 ProbeAdd 3\n", PROBE_RESOURCES,
     "unexpected export ProbeNone at ordinal 3"),
    ("an export the module lacks", "probe",
     PROBE_EXPORTS + "4 ProbeMissing 1\n", PROBE_RESOURCES,
     "ordinal 4: expected ProbeMissing, has nothing (ProbeMissing not exported)"),
    ("a caller-pops export", "probe_cdecl",
     f"1 {DLG} 4\n2 ProbeAdd 3\n3 ProbeCdecl 2\n4 ProbeNone 0\n", PROBE_RESOURCES,
     "ProbeCdecl: no stdcall symbol"),
    ("a caller-pops export's plain ret", "probe_cdecl",
     f"1 {DLG} 4\n2 ProbeAdd 3\n3 ProbeCdecl 2\n4 ProbeNone 0\n", PROBE_RESOURCES,
     "ProbeCdecl: returns with ret, expected ret $0x8"),
    ("a missing string id", "probe", PROBE_EXPORTS,
     PROBE_RESOURCES.replace("104-105 200", "104-106 200"), "string table lacks ids [106]"),
    ("a bitmap of another size", "probe", PROBE_EXPORTS,
     PROBE_RESOURCES.replace("PROBEBMP 16 8 4", "PROBEBMP 142 43 4"),
     "bitmap PROBEBMP is 16x8 at 4 bits, expected 142x43 at 4"),
    ("a missing dialog", "probe", PROBE_EXPORTS, PROBE_RESOURCES + "dialog SP_INPUTS_DLG\n",
     "no dialog template SP_INPUTS_DLG"),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--probe-cdecl", required=True)
    args = parser.parse_args()
    modules = {"probe": args.probe, "probe_cdecl": args.probe_cdecl}
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        for what, module, exports, resources, expected in CASES:
            exports_file = os.path.join(tmp, "exports.txt")
            resources_file = os.path.join(tmp, "resources.txt")
            with open(exports_file, "w") as f:
                f.write(exports)
            with open(resources_file, "w") as f:
                f.write(resources)
            done = subprocess.run(
                [sys.executable, os.path.join(HERE, "check_module.py"), modules[module],
                 "--objdump", args.objdump, "--exports", exports_file,
                 "--resources", resources_file], capture_output=True, text=True)
            report = done.stdout + done.stderr
            if expected is None:
                ok = done.returncode == 0
            else:
                ok = done.returncode == 1 and expected in report
            if not ok:
                failures += 1
                want = "a pass" if expected is None else f"a failure saying '{expected}'"
                print(f"FAIL {what}: expected {want}, got exit {done.returncode}:\n{report}")
            else:
                print(f"ok   {what}")
    print(f"{len(CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
