#!/usr/bin/env python3
"""Checks that every function returning Error is [[nodiscard]]: each
declaration in an engine header (out-of-line definitions take the attribute
from their declaration), and with --statics each file-static function in a
source file too. Exits 1 and lists every declaration without it otherwise."""
import os
import re
import sys

ROOTS = ["core", "drivers", "servers", "scene", "modules", "main", "platform"]
# A declaration that starts its line with (specifiers) Error name(.
DECLARATION = re.compile(r'^\s*((?:(?:virtual|static|inline|_FORCE_INLINE_|constexpr)\s+)*)Error\s+[A-Za-z_~][A-Za-z_0-9]*\s*\(')


def main():
    args = [a for a in sys.argv[1:] if a != "--statics"]
    statics = "--statics" in sys.argv[1:]
    root = args[0] if args else os.path.join(os.path.dirname(__file__), "..", "..")
    root = os.path.abspath(root)
    bad = []
    for top in ROOTS:
        for dirpath, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                header = name.endswith((".h", ".inc"))
                if not header and not (statics and name.endswith(".cpp")):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root)
                with open(path, encoding="utf-8", errors="replace") as f:
                    previous = ""
                    for number, line in enumerate(f, 1):
                        m = DECLARATION.match(line)
                        # The attribute may also stand alone on the line before.
                        marked = "[[nodiscard]]" in line or previous.strip().endswith("[[nodiscard]]")
                        previous = line
                        if not m or marked:
                            continue
                        if header or "static" in m.group(1).split():
                            bad.append(f"{rel}:{number}: {line.strip()}")
    for line in bad:
        print(line)
    if bad:
        print(f"{len(bad)} function(s) return Error without [[nodiscard]]")
        return 1
    print("every function returning Error is [[nodiscard]]")
    return 0


if __name__ == "__main__":
    sys.exit(main())
