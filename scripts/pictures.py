"""The guide's pictures and what each shows, for scripts/screenshots, which
records them, and check-docs, which holds them to the window.

docs/guide/images/pictures.json has an entry per picture: the digest of the
picture, the view sources it shows (patterns under the checkout) with a
digest of their text when it was made, and the paths the window showed in
it. A picture is current while it is the one recorded and its sources read
as they did; the paths it shows lie on the stage the script sets up, never
in the folders of the machine it ran on.

    python3 pictures.py record ROOT NAME [--shows PATH...] -- SOURCE-PATTERN...
"""
import hashlib
import json
import pathlib
import sys

manifest_name = "docs/guide/images/pictures.json"
# The stage of scripts/screenshots: its home and the folder of its programs.
stage = ("/home/you/", "/usr/local/bin/")


def sources_digest(root, patterns):
    """One digest of the named files' paths and text, or None when a pattern matches nothing."""
    files = set()
    for pattern in patterns:
        found = [path for path in root.glob(pattern) if path.is_file()]
        if not found:
            return None
        files.update(found)
    digest = hashlib.sha256()
    for path in sorted(files):
        digest.update(path.relative_to(root).as_posix().encode() + b"\0" + path.read_bytes() + b"\0")
    return digest.hexdigest()


def file_digest(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


def read_manifest(root):
    path = root / manifest_name
    return json.loads(path.read_text(encoding="utf-8")) if path.is_file() else {}


def faults(root):
    images = root / "docs" / "guide" / "images"
    if not images.is_dir():
        return
    manifest = read_manifest(root)
    for picture in sorted(images.glob("*.png")):
        where = picture.relative_to(root).as_posix()
        entry = manifest.get(picture.stem)
        if entry is None:
            yield f"{where} wasn't made by scripts/screenshots (it isn't in {manifest_name})"
            continue
        if entry.get("picture") != file_digest(picture):
            yield f"{where} isn't the picture scripts/screenshots made: run it again"
        if entry.get("sourcesDigest") != sources_digest(root, entry.get("sources", [])):
            yield (f"{where} is older than the view it shows ({', '.join(entry.get('sources', []))}): "
                   "run scripts/screenshots again")
        for shown in entry.get("shows", []):
            if not shown.startswith(stage):
                yield f"{where} shows {shown}, a path of the machine it was made on"


def record(root, name, shows, patterns):
    for shown in shows:
        if not shown.startswith(stage):
            sys.exit(f"screenshots: {name}.png would show {shown}, which isn't on the stage ({', '.join(stage)})")
    digest = sources_digest(root, patterns)
    if digest is None:
        sys.exit(f"screenshots: a source of {name}.png matches no file: {' '.join(patterns)}")
    manifest = read_manifest(root)
    manifest[name] = {
        "picture": file_digest(root / "docs" / "guide" / "images" / f"{name}.png"),
        "shows": shows,
        "sources": patterns,
        "sourcesDigest": digest,
    }
    text = json.dumps(dict(sorted(manifest.items())), indent=2, sort_keys=True) + "\n"
    (root / manifest_name).write_text(text, encoding="utf-8")


if __name__ == "__main__":
    sys.dont_write_bytecode = True
    arguments = sys.argv[1:]
    if len(arguments) < 4 or arguments[0] != "record" or "--" not in arguments:
        sys.exit(__doc__)
    split = arguments.index("--")
    root, name, rest = pathlib.Path(arguments[1]), arguments[2], arguments[3:split]
    shows = rest[1:] if rest[:1] == ["--shows"] else []
    record(root, name, shows, arguments[split + 1:])
