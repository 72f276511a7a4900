#!/usr/bin/python3
"""Checks that the module exports exactly its four entry points: `nm -D
--defined-only` must list those names and no other.

usage: check_exports.py NM MODULE
"""
import subprocess
import sys

ENTRY_POINTS = {
    "vokCreateVokFunction",
    "vokDestroyVokFunction",
    "vokFunctionAdapter",
    "vokfilerequiredapiversion",
}


def main():
    nm, module = sys.argv[1:3]
    listing = subprocess.run([nm, "-D", "--defined-only", module], check=True,
                             capture_output=True, text=True).stdout
    # Lines are "ADDRESS TYPE NAME"; a versioned name carries "@VERSION".
    exported = {line.split()[-1].split("@")[0] for line in listing.splitlines() if line.strip()}
    extra = sorted(exported - ENTRY_POINTS)
    missing = sorted(ENTRY_POINTS - exported)
    for name in extra:
        print("exported but not an entry point:", name)
    for name in missing:
        print("entry point not exported:", name)
    return 1 if extra or missing else 0


if __name__ == "__main__":
    sys.exit(main())
