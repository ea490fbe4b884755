"""The libraries of core/ as their CMakeLists.txt declare them, for the checks
that hold the tree to its layers (check-includes) and the documentation to
the tree (check-docs)."""
import re

area_call = re.compile(r"quarnel_area\(\s*(\w+)(.*?)\)\s*$", re.S | re.M)
keywords = {"SOURCES", "DEPENDS", "LIBS", "TESTS", "TEST_DIR", "TEST_LIBS", "TEST_LABELS"}


def declared_areas(core):
    """{folder: [(library, [DEPENDS...]), ...]} for each core/<folder>/CMakeLists.txt."""
    folders = {}
    for cmake in sorted(core.glob("*/CMakeLists.txt")):
        text = re.sub(r"#.*", "", cmake.read_text())
        areas = []
        for match in area_call.finditer(text):
            deps, taking = [], False
            for word in match.group(2).split():
                if word in keywords:
                    taking = word == "DEPENDS"
                elif taking:
                    deps.append(word)
            areas.append((match.group(1), deps))
        folders[cmake.parent.name] = areas
    return folders
