#!/usr/bin/env python3
"""Writes Primitives.json: the primitive cell names of each device family,
taken from the cell libraries that Debian's yosys package installs.

Run: python3 resources/extract_primitives.py [yosys share folder] > resources/Primitives.json
"""
import json
import re
import subprocess
import sys
from pathlib import Path

# Family id (as the device database names it) -> cell library files below
# the yosys share folder. Helper modules of yosys itself ($__ names) are no
# cells a design instantiates and are left out.
FAMILIES = {
    "ice40": ["ice40/cells_sim.v"],
    "ecp5": ["ecp5/cells_sim.v", "ecp5/cells_bb.v", "ecp5/cells_ff.vh", "ecp5/cells_io.vh"],
    "machxo2": ["machxo2/cells_sim.v"],
    "gowin": ["gowin/cells_sim.v"],
    "gatemate": ["gatemate/cells_sim.v", "gatemate/cells_bb.v"],
    "xilinx7": ["xilinx/cells_sim.v", "xilinx/cells_xtra.v"],
    "cyclone10lp": ["intel/cyclone10lp/cells_sim.v", "intel/common/altpll_bb.v", "intel/common/m9k_bb.v"],
    "max10": ["intel/max10/cells_sim.v", "intel/common/altpll_bb.v", "intel/common/m9k_bb.v"],
    "cycloneive": ["intel/cycloneive/cells_sim.v", "intel/common/altpll_bb.v", "intel/common/m9k_bb.v"],
}

COMMENTS = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
MODULE = re.compile(r"^\s*(?:\(\*.*?\*\)\s*)*(?:module|macromodule)\s+(\\\S+|[A-Za-z_][A-Za-z0-9_$]*)", re.M)


def cell_names(path):
    text = COMMENTS.sub("", path.read_text(encoding="utf-8", errors="replace"))
    names = set()
    for match in MODULE.finditer(text):
        name = match.group(1)
        if name.startswith("\\"):
            name = name[1:]
        if not name.startswith("$"):
            names.add(name)
    return names


def yosys_version():
    try:
        out = subprocess.run(["yosys", "-V"], capture_output=True, text=True, check=True).stdout
        return out.split("(")[0].strip()
    except (OSError, subprocess.CalledProcessError):
        return "yosys"


def main():
    share = Path(sys.argv[1] if len(sys.argv) > 1 else "/usr/share/yosys")
    families = {}
    sources = []
    for family, files in FAMILIES.items():
        names = set()
        for relative in files:
            path = share / relative
            if path.exists():
                names |= cell_names(path)
                if relative not in sources:
                    sources.append(relative)
        families[family] = sorted(names)
    document = {
        "schema": 1,
        "source": f"{yosys_version()} cell libraries ({share}): " + ", ".join(sources),
        "families": families,
    }
    print(json.dumps(document, indent=2, sort_keys=True, separators=(",", " : ")))


if __name__ == "__main__":
    main()
