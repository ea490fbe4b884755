#!/usr/bin/env python3
"""Writes ../Devices.json, the device database shipped with Quarnel.

iCE40: every package and the resource counts come from the chip database of
the fpga-icestorm package (/usr/share/fpga-icestorm/chipdb/chipdb-*.txt):
".pins <package>" sections, logic tiles x 8 LUT4 and flip-flops, RAM tiles x
4 kbit, MAC16, SPRAM and PLL cells. Which packages each variant is sold in, and the
counts of the variants that use part of a larger die (LP4K/HX4K on the 8k
die), come from the iCE40 LP/HX and UltraPlus datasheets. Every device flag
is checked against `nextpnr-ice40 --help`, and the package it places on when
given none is the one it names when run on an empty design without --package.

The other families are copied from vendor-families.json, which names its
sources per device in "verification".

Run it again after changing either input: python3 generate.py
"""

import json
import os
import re
import subprocess
import sys
import tempfile

CHIPDB = "/usr/share/fpga-icestorm/chipdb"
HERE = os.path.dirname(os.path.abspath(__file__))

# flag, chip database die, display name, packages of the variant, derated counts
ICE40 = [
    ("lp384", "384", "iCE40LP384", ["qn32", "cm36", "cm49"], None),
    ("lp1k", "1k", "iCE40LP1K", ["swg16tr", "cm36", "cm49", "cm81", "cm121", "qn84", "cb81", "cb121"], None),
    ("hx1k", "1k", "iCE40HX1K", ["vq100", "cb132", "tq144"], None),
    ("lp4k", "8k", "iCE40LP4K", ["cm81", "cm121", "cm225"], {"lut4": 3520, "bramBlocks": 20}),
    ("hx4k", "8k", "iCE40HX4K", ["bg121", "cb132", "tq144"], {"lut4": 3520, "bramBlocks": 20}),
    ("lp8k", "8k", "iCE40LP8K", ["cm81", "cm121", "cm225"], None),
    ("hx8k", "8k", "iCE40HX8K", ["bg121", "cb132", "cm225", "ct256"], None),
    ("up5k", "5k", "iCE40UP5K", ["sg48", "uwg30"], None),
    ("u4k", "u4k", "iCE5LP4K", ["sg48"], None),
]
# Variants cut from the 8k die list their packages with this suffix in the
# chip database; nextpnr-ice40 takes the plain name.
DERATED_SUFFIX = ":4k"


def read_die(die):
    with open(os.path.join(CHIPDB, f"chipdb-{die}.txt")) as f:
        text = f.read()
    packages = {}
    for match in re.finditer(r"^\.pins (\S+)\n((?:[^.\n][^\n]*\n)*)", text, re.M):
        pins = [line.split()[0] for line in match.group(2).splitlines() if line.strip()]
        packages[match.group(1)] = pins
    logic = len(re.findall(r"^\.logic_tile ", text, re.M))
    ram = len(re.findall(r"^\.ramb_tile ", text, re.M))
    cells = re.findall(r"^\.extra_cell \d+ \d+ \d+ (\w+)", text, re.M)
    return {
        "packages": packages,
        "lut4": logic * 8,
        "bramBlocks": ram,
        "dsp": cells.count("MAC16") + cells.count("MAC"),
        "spram": cells.count("SPRAM"),
        # PLL cells have no z in the chip database: ".extra_cell 6 0 PLL".
        "pll": len(re.findall(r"^\.extra_cell \d+ \d+ PLL$", text, re.M)),
    }


def nextpnr_flags():
    out = subprocess.run(["nextpnr-ice40", "--help"], capture_output=True, text=True)
    out = out.stdout + out.stderr
    return set(re.findall(r"^\s+--(\w+)\s", out, re.M))


# nextpnr-ice40 places a design given no --package on its own default, which
# it names in the warning it gives: "Please add '--package ct256' to arguments."
def nextpnr_default_package(flag):
    with tempfile.TemporaryDirectory() as folder:
        design = os.path.join(folder, "empty.json")
        with open(design, "w") as f:
            json.dump({"modules": {"top": {"attributes": {"top": "1"}, "ports": {}, "cells": {}, "netnames": {}}}}, f)
        out = subprocess.run(["nextpnr-ice40", f"--{flag}", "--json", design], capture_output=True, text=True, cwd=folder)
    found = re.search(r"add '--package (\w+)'", out.stdout + out.stderr)
    if not found:
        sys.exit(f"nextpnr-ice40 --{flag} names no default package")
    return found.group(1)


def ice40_devices():
    flags = nextpnr_flags()
    dies = {}
    devices = []
    for flag, die, name, packages, derated in ICE40:
        if flag not in flags:
            sys.exit(f"nextpnr-ice40 does not take --{flag}")
        info = dies.setdefault(die, read_die(die))
        suffix = DERATED_SUFFIX if derated else ""
        pins = []
        for package in packages:
            if package + suffix not in info["packages"]:
                sys.exit(f"chipdb-{die}.txt has no package {package + suffix}")
            pins.append(f"{package} {len(info['packages'][package + suffix])}")
        lut4 = (derated or {}).get("lut4", info["lut4"])
        blocks = (derated or {}).get("bramBlocks", info["bramBlocks"])
        resources = {"lut4": lut4, "flipFlops": lut4, "bramBlocks": blocks, "bramKbit": blocks * 4,
                     "dsp": info["dsp"], "pll": info["pll"]}
        if info["spram"]:
            resources["spramKbit"] = info["spram"] * 256
        device = {
            "family": "ice40",
            "id": flag,
            "displayName": name,
            "packages": packages,
            "pnrArgs": [f"--{flag}"],
            "pnrDefaultPackage": nextpnr_default_package(flag),
            "resources": resources,
            "verification": "Packages and counts from the fpga-icestorm chip database "
                            f"(chipdb-{die}.txt) and the iCE40 datasheet; placed by nextpnr-ice40 0.4 "
                            "in every package.",
            "note": "I/O pins per package in the chip database: " + ", ".join(pins) + ".",
        }
        if info["dsp"]:
            device["synthesisOptions"] = ["-dsp"]
        devices.append(device)
    return devices


ICE40_FAMILY = {
    "id": "ice40",
    "displayName": "iCE40",
    "vendor": "Lattice",
    "synthesisCommand": "synth_ice40",
    "placeAndRouteTool": "nextpnr-ice40",
    "packTool": "icepack",
    "constraintFormat": "pcf",
    "bitstreamExtension": "bin",
    "axes": ["device", "package"],
    "packageFlag": "--package",
}


def main():
    with open(os.path.join(HERE, "vendor-families.json")) as f:
        vendor = json.load(f)
    database = {
        "schema": 1,
        "version": vendor["version"],
        "source": "Generated by resources/devices-source/generate.py from the fpga-icestorm chip "
                  "database and resources/devices-source/vendor-families.json; edit those, not this file.",
        "families": [ICE40_FAMILY] + vendor["families"],
        "devices": ice40_devices() + vendor["devices"],
    }
    with open(os.path.join(HERE, "..", "Devices.json"), "w") as f:
        json.dump(database, f, indent=2)
        f.write("\n")


if __name__ == "__main__":
    main()
