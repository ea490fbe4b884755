#!/usr/bin/env python3
"""Checks the pins of the boards Quarnel ships against the chip database.

Every clock and signal of every board in ../packs/quarnel.boards/boards must
name a pin of the board's package in the ".pins <package>" section of the
fpga-icestorm chip database (/usr/share/fpga-icestorm/chipdb/chipdb-*.txt),
and no pin may serve two names. Only iCE40 boards can be checked so, and
only they ship: a board of another family is an error.

Where each pin comes from is written in the board's "sources" (and, for a
maker's own table, its "documentation"); this script checks that the pins
exist, not that the tables are right.

    python3 check_pins.py [boards folder] [chip database folder]

Prints one line per board; exits with 1 after naming every problem.
"""

import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
BOARDS = os.path.join(HERE, "..", "packs", "quarnel.boards", "boards")
CHIPDB = "/usr/share/fpga-icestorm/chipdb"

# device -> (chip database die, package suffix of variants cut from a larger die)
DIES = {
    "lp384": ("384", ""), "lp1k": ("1k", ""), "hx1k": ("1k", ""),
    "lp4k": ("8k", ":4k"), "hx4k": ("8k", ":4k"), "lp8k": ("8k", ""), "hx8k": ("8k", ""),
    "up5k": ("5k", ""), "u4k": ("u4k", ""),
}


def package_pins(chipdb, die, package):
    """The pin names of one ".pins" section, or None without that section."""
    path = os.path.join(chipdb, "chipdb-%s.txt" % die)
    pins, inside = None, False
    with open(path) as lines:
        for line in lines:
            words = line.split()
            if not words:
                continue
            if words[0].startswith("."):
                inside = words[:2] == [".pins", package]
                if inside:
                    pins = set()
                continue
            if inside:
                pins.add(words[0])
    return pins


def check(board, chipdb):
    target = board["target"]
    if target.get("family") != "ice40":
        return ["its family %s has no chip database here" % target.get("family")]
    die, suffix = DIES.get(target.get("device"), (None, ""))
    if die is None:
        return ["the device %s has no chip database" % target.get("device")]
    pins = package_pins(chipdb, die, target.get("package", "") + suffix)
    if pins is None:
        return ["the package %s is not in chipdb-%s.txt" % (target.get("package"), die)]
    problems, used = [], {}
    for entry in board.get("clocks", []) + board.get("signals", []):
        name, pin = entry["name"], entry["pin"]
        if pin not in pins:
            problems.append("%s is on pin %s, which the package doesn't have" % (name, pin))
        if pin in used:
            problems.append("%s and %s share pin %s" % (used[pin], name, pin))
        used.setdefault(pin, name)
    return problems


def main():
    boards = sys.argv[1] if len(sys.argv) > 1 else BOARDS
    chipdb = sys.argv[2] if len(sys.argv) > 2 else CHIPDB
    failed = False
    for name in sorted(os.listdir(boards)):
        if not name.endswith(".fpgaboard"):
            continue
        with open(os.path.join(boards, name)) as file:
            board = json.load(file)
        problems = check(board, chipdb)
        pins = len(board.get("clocks", [])) + len(board.get("signals", []))
        if problems:
            failed = True
            for problem in problems:
                print("%s: %s" % (name, problem))
        else:
            print("%s: %d pins checked" % (name, pins))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
