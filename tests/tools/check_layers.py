#!/usr/bin/env python3
"""Checks that every source file includes only headers of its own layer or of
the layers below it (docs/ARCHITECTURE.md, "Layers"). Exits 1 and lists every
offending include otherwise."""
import os
import re
import sys

# Layer order, lowest first. A file may include headers of its own layer and
# of every layer before it in this list.
LAYERS = ["core", "drivers", "servers", "scene", "modules", "main", "platform"]
# Where each layer's sources live.
ROOTS = {
    "core": ["core"],
    "drivers": ["drivers"],
    "servers": ["servers"],
    "scene": ["scene"],
    "modules": ["modules"],
    "main": ["main"],
    "platform": ["platform"],
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(path):
    top = path.split("/", 1)[0]
    for layer, roots in ROOTS.items():
        if top in roots:
            return layer
    return None


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    root = os.path.abspath(root)
    bad = []
    for layer in LAYERS:
        allowed = set(LAYERS[: LAYERS.index(layer) + 1])
        for top in ROOTS[layer]:
            for dirpath, _, files in os.walk(os.path.join(root, top)):
                for name in files:
                    if not name.endswith((".h", ".cpp", ".c", ".inc")):
                        continue
                    path = os.path.join(dirpath, name)
                    rel = os.path.relpath(path, root)
                    with open(path, encoding="utf-8", errors="replace") as f:
                        for number, line in enumerate(f, 1):
                            m = INCLUDE.match(line)
                            if not m:
                                continue
                            target = m.group(1)
                            target_layer = layer_of(target)
                            if target_layer is None:
                                bad.append(f"{rel}:{number}: includes \"{target}\", which is not a path from the repository root")
                            elif target_layer not in allowed:
                                bad.append(f"{rel}:{number}: {layer} includes {target_layer} header \"{target}\"")
                            elif not os.path.exists(os.path.join(root, target)):
                                bad.append(f"{rel}:{number}: includes missing \"{target}\"")
    for line in bad:
        print(line)
    if bad:
        print(f"{len(bad)} include(s) break the layer rules")
        return 1
    print("layer rules hold")
    return 0


if __name__ == "__main__":
    sys.exit(main())
