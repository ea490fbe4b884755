#!/usr/bin/env python3
"""Writes ../PackagePins.json, the package pins shipped with Quarnel.

For every device and package of ../Devices.json that a source on this machine
describes, it lists each user pin with its IO bank and special functions:

iCE40 (every device and package): the chip database of the fpga-icestorm-chipdb
package (/usr/share/fpga-icestorm/chipdb/chipdb-*.txt).
  - Pin names from the package's ".pins <package>" section (the variants cut
    from the 8k die list theirs as "<package>:4k"), in natural order: 2 before 10.
  - "GBIN" on the pins whose IO the ".gbufpin" section names.
  - "PLLOUT_A" and "PLLOUT_B" on the pins at the IO positions the
    ".extra_cell <x> <y> PLL" sections give, unless that cell's LOCKED line
    names the package. The PLLOUT_A pin is also the PLL's own pad: the only
    pin a PAD PLL (SB_PLL40_PAD, _2_PAD, _2F_PAD) takes its clock from, and
    one whose clock a CORE PLL can't be placed beside.
  - The database has no bank column. The bank follows from the edge of the
    pin's IO tile by the iCE40 LP/HX rule: top edge bank 0, right 1, bottom 2,
    left 3 (iCE40 LP/HX family datasheet, "sysI/O banks"). The rule is stated
    for the LP/HX dies only (384, 1k, 8k); the UltraPlus and iCE5LP dies
    (5k, u4k) split their edges into other banks. For those, a package that
    KiCad draws (ICE40_SYMBOLS below) takes the bank of the symbol unit that
    holds the pin's number: each unit holds the VCCIO pins of one bank
    ("VCCIO_0", "SPI_VCCIO1", "VCCIO_2"); the other packages ship an empty
    bank.

Other families: the KiCad symbol libraries of Debian's kicad-symbols package
(/usr/share/kicad/symbols/*.kicad_sym, 6.0.10), for the symbols of SYMBOLS
below, whose device and package match the device database. The pin is the
symbol pin's number (the ball), except for GateMate, whose constraint files
name pins by their IO name.
  - AMD 7-series (FPGA_Xilinx_Artix7, FPGA_Xilinx_Kintex7): the user IO pins
    ("IO_L<n><P|N>_T<g>_<functions>_<bank>", "IO_<n>_<bank>") and the
    transceiver data and reference clock pins ("MGT…_<bank>"). The bank is
    the name's last field, the pair its "L<n>P"/"L<n>N" field, the
    functions the fields between the byte group and the bank, without the
    memory strobe (DQS) and analog input (AD<n>P/N) roles.
  - Lattice ECP5 (FPGA_Lattice, LFE5U-85F): the user IO pins "P<T|B|L|R><n><A-D>".
    The names carry no bank; every IO unit of these symbols holds the
    VCCIO<n> pins of one bank, and that number is the bank of the unit's
    pins; a unit with no VCCIO pin, or with two, gives an empty bank.
  - Cologne Chip GateMate (FPGA_CologneChip_GateMate): "IO_<bank>_<A|B><n>"
    names; the other slash-separated parts of the name are its functions.
MachXO2, Gowin, Intel and the ECP5 dies other than 85k have no such source
here and ship no pins.

Run it again after changing an input: python3 package_pins.py [--output FILE]
"""

import argparse
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from generate import CHIPDB, DERATED_SUFFIX, ICE40  # noqa: E402

KICAD = "/usr/share/kicad/symbols"

# The dies the iCE40 LP/HX bank rule is stated for.
EDGE_RULE_DIES = {"384", "1k", "8k"}

# (family, device id, package in the device database) -> (library, symbol)
SYMBOLS = {
    ("xilinx7", "XC7A35T", "CPG236"): ("FPGA_Xilinx_Artix7", "XC7A35T-CPG236"),
    ("xilinx7", "XC7A35T", "CSG324"): ("FPGA_Xilinx_Artix7", "XC7A35T-CSG324"),
    ("xilinx7", "XC7A35T", "FTG256"): ("FPGA_Xilinx_Artix7", "XC7A35T-FTG256"),
    ("xilinx7", "XC7A100T", "CSG324"): ("FPGA_Xilinx_Artix7", "XC7A100T-CSG324"),
    ("xilinx7", "XC7A100T", "FTG256"): ("FPGA_Xilinx_Artix7", "XC7A100T-FTG256"),
    ("xilinx7", "XC7A100T", "FGG484"): ("FPGA_Xilinx_Artix7", "XC7A100T-FGG484"),
    ("xilinx7", "XC7A100T", "FGG676"): ("FPGA_Xilinx_Artix7", "XC7A100T-FGG676"),
    ("xilinx7", "XC7K325T", "FFG676"): ("FPGA_Xilinx_Kintex7", "XC7K325T-FFG676"),
    ("xilinx7", "XC7K325T", "FFG900"): ("FPGA_Xilinx_Kintex7", "XC7K325T-FFG900"),
    ("ecp5", "85k", "CABGA381"): ("FPGA_Lattice", "LFE5U-85F-8BG381x"),
    ("ecp5", "85k", "CABGA756"): ("FPGA_Lattice", "LFE5U-85F-8BG756x"),
    # The database names no package for GateMate: its one package is the FBGA324.
    ("gatemate", "CCGM1A1", None): ("FPGA_CologneChip_GateMate", "CCGM1A1"),
}
SYMBOL_PACKAGE_NAMES = {("gatemate", "CCGM1A1", None): "FBGA324"}
# (device id, package) -> (library, symbol) of the iCE40 packages whose banks
# the edge rule doesn't give.
ICE40_SYMBOLS = {
    ("up5k", "sg48"): ("FPGA_Lattice", "ICE40UP5K-SG48ITR"),
}


def natural_key(text):
    return [int(part) if part.isdigit() else part for part in re.split(r"(\d+)", text)]


# ---- iCE40 ------------------------------------------------------------------


def read_chipdb(die):
    with open(os.path.join(CHIPDB, f"chipdb-{die}.txt")) as f:
        text = f.read()
    width, height = map(int, re.search(r"^\.device \S+ (\d+) (\d+)", text, re.M).groups())
    packages = {}
    for match in re.finditer(r"^\.pins (\S+)\n((?:[^.\n][^\n]*\n)*)", text, re.M):
        pins = []
        for line in match.group(2).splitlines():
            fields = line.split()
            if len(fields) == 4:
                pins.append((fields[0], int(fields[1]), int(fields[2]), int(fields[3])))
        packages[match.group(1)] = pins
    gbuf = set()
    section = re.search(r"^\.gbufpin\n((?:[^.\n][^\n]*\n)*)", text, re.M)
    for line in (section.group(1).splitlines() if section else []):
        fields = line.split()
        if len(fields) == 4:
            gbuf.add(tuple(map(int, fields[:3])))
    plls = []
    for match in re.finditer(r"^\.extra_cell \d+ \d+ PLL\n((?:[^.\n][^\n]*\n)*)", text, re.M):
        locked, outputs = set(), {}
        for line in match.group(1).splitlines():
            fields = line.split()
            if fields and fields[0] == "LOCKED":
                locked.update(fields[1:])
            elif len(fields) == 4 and fields[0] in ("PLLOUT_A", "PLLOUT_B"):
                outputs[tuple(map(int, fields[1:]))] = fields[0]
        plls.append((locked, outputs))
    return {"width": width, "height": height, "packages": packages, "gbuf": gbuf, "plls": plls}


def edge_bank(die, info, x, y):
    if die not in EDGE_RULE_DIES:
        return ""
    if y == info["height"] - 1:
        return "0"
    if x == info["width"] - 1:
        return "1"
    if y == 0:
        return "2"
    if x == 0:
        return "3"
    return ""


def unit_bank(unit, pattern):
    """The one bank whose VCCIO pins the symbol unit holds, else empty."""
    banks = {m.group(1) for name, _ in unit if (m := re.fullmatch(pattern, name))}
    return banks.pop() if len(banks) == 1 else ""


def symbol_banks(device, package):
    """Pin number -> bank from the KiCad symbol of an iCE40 package, if one is drawn."""
    if (device, package) not in ICE40_SYMBOLS:
        return {}
    return {
        ball: bank
        for unit in symbol_units(*ICE40_SYMBOLS[(device, package)])
        if (bank := unit_bank(unit, r"(?:SPI_)?VCCIO_?(\d+)"))
        for _, ball in unit
    }


def ice40_pins(database):
    dies = {flag: (die, derated is not None) for flag, die, _, _, derated in ICE40}
    chipdbs = {}
    devices = {}
    for device in database["devices"]:
        if device["family"] != "ice40":
            continue
        die, derated = dies[device["id"]]
        info = chipdbs.setdefault(die, read_chipdb(die))
        for package in device["packages"]:
            section = package + (DERATED_SUFFIX if derated else "")
            if section not in info["packages"]:
                sys.exit(f"chipdb-{die}.txt has no package {section}")
            pins = []
            drawn = symbol_banks(device["id"], package)
            for name, x, y, z in info["packages"][section]:
                functions = []
                if (x, y, z) in info["gbuf"]:
                    functions.append("GBIN")
                for locked, outputs in info["plls"]:
                    if section not in locked and (x, y, z) in outputs:
                        functions.append(outputs[(x, y, z)])
                pin = {"pin": name, "bank": drawn.get(name) or edge_bank(die, info, x, y)}
                if functions:
                    pin["functions"] = functions
                pins.append(pin)
            devices.setdefault(device["id"], {})[package] = sorted(pins, key=lambda pin: natural_key(pin["pin"]))
    return devices


# ---- KiCad symbols ----------------------------------------------------------

PIN = re.compile(r'\(pin \w+ \w+ \(at [^)]*\) \(length [^)]*\)(?: hide)?\s*\(name "([^"]*)"[^\n]*\s*\(number "([^"]*)"')


def symbol_units(library, symbol):
    with open(os.path.join(KICAD, library + ".kicad_sym")) as f:
        text = f.read()
    start = text.find(f'\n  (symbol "{symbol}"')
    if start < 0:
        sys.exit(f"{library}.kicad_sym has no symbol {symbol}")
    end = text.find('\n  (symbol "', start + 1)
    units = re.split(r'\n    \(symbol "', text[start:end if end > 0 else len(text)])[1:]
    return [PIN.findall(unit) for unit in units]


XILINX_IO = re.compile(r"IO_(?:L(\d+)([PN])|\d+)_(.*?)_?(\d+)$")
XILINX_MGT = re.compile(r"(MGT\w*(?:RX|TX)[PN]\d+|MGTREFCLK\d[PN])_(\d+)$")


def xilinx_pin(name, ball):
    if match := XILINX_MGT.fullmatch(name):
        return {"pin": ball, "bank": match.group(2), "functions": [match.group(1)]}
    match = XILINX_IO.fullmatch(name)
    if not match:
        return None
    fields = [field for field in match.group(3).split("_") if field]
    if fields and re.fullmatch(r"T\d", fields[0]):
        fields = fields[1:]  # the memory byte group
    functions = []
    for field in fields:
        # Active-low names keep their "_B": PUDC_B, FCS_B, CSI_B, CSO_B, RDWR_B.
        if field == "B" and functions:
            functions[-1] += "_B"
        else:
            functions.append(field)
    # The memory strobes and the analog inputs are ordinary user pins to a
    # design: only clock, reference, transceiver and configuration roles ship.
    functions = [f for f in functions if f != "DQS" and not re.fullmatch(r"AD\d+[PN]", f)]
    pin = {"pin": ball, "bank": match.group(4)}
    if functions:
        pin["functions"] = functions
    if match.group(1):
        pin["pair"] = f"L{match.group(1)}{match.group(2)}"
    return pin


def ecp5_pins(units):
    pins = []
    for unit in units:
        bank = unit_bank(unit, r"VCCIO(\d+)")
        pins += [{"pin": ball, "bank": bank} for name, ball in unit if re.fullmatch(r"P[TBLR]\d+[A-D]", name)]
    return pins


def gatemate_pin(name, ball):
    parts = [re.sub(r"~\{([^}]*)\}", r"\1", part) for part in name.split("/")]
    io = [part for part in parts if re.fullmatch(r"IO_[NSEW][A-C]_[AB]\d+", part)]
    if len(io) != 1:
        return None
    pin = {"pin": io[0], "bank": io[0].split("_")[1]}
    functions = [part for part in parts if part != io[0]]
    if functions:
        pin["functions"] = functions
    return pin


def kicad_pins(database):
    devices = {}
    for entry in database["devices"]:
        for package in entry.get("packages") or [None]:
            key = (entry["family"], entry["id"], package)
            if key not in SYMBOLS:
                continue
            units = symbol_units(*SYMBOLS[key])
            if entry["family"] == "ecp5":
                pins = ecp5_pins(units)
            else:
                make = xilinx_pin if entry["family"] == "xilinx7" else gatemate_pin
                pins = [pin for unit in units for name, ball in unit if (pin := make(name, ball))]
            unique = {pin["pin"]: pin for pin in pins}
            if len(unique) != len(pins):
                sys.exit(f"{SYMBOLS[key][1]} names a pin twice")
            name = package or SYMBOL_PACKAGE_NAMES[key]
            devices.setdefault(entry["id"], {})[name] = sorted(pins, key=lambda pin: natural_key(pin["pin"]))
    return devices


# ---- Output -----------------------------------------------------------------


def write(devices, path):
    # One pin a line, so that a change of the data reads as a change of lines.
    lines = ["{", ' "devices": {']
    device_ids = sorted(devices)
    for d, device in enumerate(device_ids):
        lines.append(f"  {json.dumps(device)}: {{")
        packages = sorted(devices[device])
        for p, package in enumerate(packages):
            lines.append(f"   {json.dumps(package)}: [")
            pins = devices[device][package]
            for i, pin in enumerate(pins):
                lines.append("    " + json.dumps(pin) + ("," if i + 1 < len(pins) else ""))
            lines.append("   ]" + ("," if p + 1 < len(packages) else ""))
        lines.append("  }" + ("," if d + 1 < len(device_ids) else ""))
    lines += [" }", "}"]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--output", default=os.path.join(HERE, "..", "PackagePins.json"))
    parser.add_argument("--devices", default=os.path.join(HERE, "..", "Devices.json"))
    arguments = parser.parse_args()
    with open(arguments.devices) as f:
        database = json.load(f)
    devices = ice40_pins(database)
    for device, packages in kicad_pins(database).items():
        devices.setdefault(device, {}).update(packages)
    write(devices, arguments.output)


if __name__ == "__main__":
    main()
