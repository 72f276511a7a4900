#!/usr/bin/python3
"""Checks that the project's own code includes its headers by their path from
the source root ("checkpoint/checkpoint_reader.h"), never by a name that only
the including file's own folder resolves. A quoted include must name a file
under the source root, a header of the host's SDK (host/*/include/) or a
generated schema header ("tensorflow/..."). The stand-ins for the host's
libraries (host/data, foundation, rq, vok) and the schema are not the
project's own code and keep their own layout.

usage: check_rooted_includes.py SOURCE_ROOT
"""
import os
import pathlib
import re
import sys

OWN_CODE_SUFFIXES = {".cpp", ".h", ".hpp"}
NOT_OWN = re.compile(r"^(host/(data|foundation|rq|vok)|schema)/")
QUOTED_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def source_files(root):
    """Every file under `root` but those of hidden and build folders."""
    for folder, subfolders, names in os.walk(root):
        subfolders[:] = sorted(s for s in subfolders if not s.startswith((".", "build")))
        for name in sorted(names):
            yield pathlib.Path(folder, name)


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    sdk_roots = sorted(root.glob("host/*/include"))
    bad = []
    for path in source_files(root):
        relative = path.relative_to(root).as_posix()
        if path.suffix not in OWN_CODE_SUFFIXES or NOT_OWN.match(relative):
            continue
        for number, line in enumerate(path.read_text().splitlines(), 1):
            match = QUOTED_INCLUDE.match(line)
            if not match:
                continue
            name = match.group(1)
            if name.startswith("tensorflow/") or (root / name).is_file():
                continue
            if any((sdk / name).is_file() for sdk in sdk_roots):
                continue
            bad.append(f"{relative}:{number}: \"{name}\" is not a path from the source root")
    for line in bad:
        print(line)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
