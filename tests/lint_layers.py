#!/usr/bin/env python3
"""Fails on any #include of the production tree that runs to a higher layer or
to another folder of the same layer, on any include circle between folders, and
on a Qt include outside the widget folders (widgets/ and every gui/). The layer
table is tests/layers.txt."""
import os
import re
import sys

SKIP = {"tests", "fuzz", "bench", "tools", "build", "cmake", "data", "docs", "scripts"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
QT_INCLUDE = re.compile(r"^\s*#\s*include\s*<Q", re.M)


def is_widget_folder(folder):
    return folder == "widgets" or folder.endswith("/gui")


def read_table(path):
    levels, allowed = {}, set()
    level = 0
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.split("#", 1)[0].split()
            if not line:
                continue
            if line[0] == "allow":
                allowed.add((line[1], line[2]))
                continue
            for folder in line:
                levels[folder] = level
            level += 1
    return levels, allowed


def folder_of(path, levels):
    parts = path.split("/")[:-1]
    while parts:
        name = "/".join(parts)
        if name in levels:
            return name
        parts.pop()
    return None


def main():
    root = sys.argv[1]
    table = sys.argv[2] if len(sys.argv) > 2 else os.path.join(root, "tests", "layers.txt")
    levels, allowed = read_table(table)
    errors = []
    edges = {}
    for top in sorted(os.listdir(root)):
        if top in SKIP or top.startswith(".") or not os.path.isdir(os.path.join(root, top)):
            continue
        for dirpath, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if not name.endswith((".h", ".cpp", ".cpp.in")):
                    continue
                path = os.path.relpath(os.path.join(dirpath, name), root)
                source = folder_of(path, levels)
                if source is None:
                    errors.append(f"{path}: its folder is in no layer of {table}")
                    continue
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                    text = f.read()
                if not is_widget_folder(source) and QT_INCLUDE.search(text):
                    errors.append(f"{path}: includes Qt outside a gui/ folder or widgets/")
                for target_path in INCLUDE.findall(text):
                    if not os.path.exists(os.path.join(root, target_path)):
                        continue  # a generated file or one next to the includer
                    target = folder_of(target_path, levels)
                    if target is None or target == source:
                        continue
                    if (path, target_path) in allowed:
                        continue
                    edges.setdefault(source, {}).setdefault(target, (path, target_path))
                    if levels[target] > levels[source]:
                        errors.append(f'{path}: includes "{target_path}" from the higher '
                                      f"layer {target}")
                    elif levels[target] == levels[source]:
                        errors.append(f'{path}: includes "{target_path}" from {target}, '
                                      f"which is on the same layer as {source}")
    errors.extend(find_circles(edges))
    for line in errors:
        print(line, file=sys.stderr)
    return 1 if errors else 0


def find_circles(edges):
    """Every circle of the folder graph, reported once by the include that closes it."""
    found, state = [], {}

    def visit(node, trail):
        state[node] = "open"
        trail.append(node)
        for nxt in sorted(edges.get(node, {})):
            if state.get(nxt) == "open":
                loop = trail[trail.index(nxt):] + [nxt]
                path, included = edges[node][nxt]
                found.append(f'{path}: includes "{included}", closing the circle '
                             + " -> ".join(loop))
            elif nxt not in state:
                visit(nxt, trail)
        trail.pop()
        state[node] = "done"

    for node in sorted(edges):
        if node not in state:
            visit(node, [])
    return found


if __name__ == "__main__":
    sys.exit(main())
