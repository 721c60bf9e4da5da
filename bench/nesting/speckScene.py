#!/usr/bin/env python3
"""Nesting scenes beside a mesh of scan debris, for timing `calvora nest` as a whole process.

    bench/nesting/speckScene.py DIR N [SEED] [--step STEP]

writes into DIR:
  specks-N.stl, specks-N.xml  a part in the blank (nest="0") given by one binary STL: a 4 x 4 x 5
                              box at x -6..-2, y -2..2 and N specks, each a prism 5 high over a
                              right triangle with legs of 0.02, its corner at random in
                              x 8..14, y 4..9 (Python's generator seeded with SEED, default 1);
  box.stl, box.xml            the same scene with one box over the whole speck area instead
                              (x 8..14.02, y 4..9.02): the anchor.
Both scenes place 200 squares of 1.5 in the nesting outline -15,-10 .. 15,10 with
partsecurityoffset 0, fre_max 0, off_osc 0, nxn_del STEP (default 0.5; at the plug-in's default
6.5 squares of 1.5 take specks up to 0.8125 as debris) and rot_typ 0. Time the two as whole
processes in turn, several rounds, and take the median of the ratios, e.g.
    bench/nesting/speckScene.py /tmp/s 1000
    for r in 1 2 3 4 5; do
      /usr/bin/time -f "specks %e" build/release/bin/calvora nest /tmp/s/specks-1000.xml >/dev/null
      /usr/bin/time -f "box %e" build/release/bin/calvora nest /tmp/s/box.xml >/dev/null
    done
"""
import argparse
import os
import random
import struct

HEIGHT = 5.0
LEG = 0.02
SQUARES = 200


def prism(corners):
    """The triangles of a closed prism from z 0 to HEIGHT over a convex counter-clockwise polygon."""
    n = len(corners)
    low = [(x, y, 0.0) for x, y in corners]
    high = [(x, y, HEIGHT) for x, y in corners]
    tris = []
    for k in range(1, n - 1):
        tris.append((low[0], low[k + 1], low[k]))  # bottom, facing down
        tris.append((high[0], high[k], high[k + 1]))  # top, facing up
    for k in range(n):
        j = (k + 1) % n
        tris.append((low[k], low[j], high[j]))
        tris.append((low[k], high[j], high[k]))
    return tris


def box(x0, y0, x1, y1):
    return prism([(x0, y0), (x1, y0), (x1, y1), (x0, y1)])


def write_stl(path, tris):
    with open(path, "wb") as f:
        f.write(b"speck scene".ljust(80, b" "))
        f.write(struct.pack("<I", len(tris)))
        for t in tris:
            f.write(struct.pack("<3f", 0, 0, 0))
            for p in t:
                f.write(struct.pack("<3f", *p))
            f.write(b"\0\0")


def scene_text(mesh, step):
    square = "0,0 1.5,0 1.5,1.5 0,1.5"
    parts = "".join(
        '    <part id="sq-%d" nest="1"><equator>%s</equator><milling>%s</milling></part>\n' % (k, square, square)
        for k in range(SQUARES))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<nestScene>\n'
            '  <setting name="partsecurityoffset" value="0"/>\n  <fixture>\n'
            '    <property name="fre_max" value="0"/>\n    <property name="off_osc" value="0"/>\n'
            '    <property name="nxn_del" value="%s"/>\n    <property name="rot_typ" value="0"/>\n  </fixture>\n'
            '  <blank id="specks" minZ="0" maxZ="10">\n'
            '    <outline>-16,-11 16,-11 16,11 -16,11</outline>\n'
            '    <nestingOutline>-15,-10 15,-10 15,10 -15,10</nestingOutline>\n'
            '    <part id="debris" nest="0" mesh="%s"/>\n%s  </blank>\n</nestScene>\n' % (step, mesh, parts))


def write_scene(folder, name, tris, step):
    write_stl(os.path.join(folder, name + ".stl"), tris)
    with open(os.path.join(folder, name + ".xml"), "w") as f:
        f.write(scene_text(name + ".stl", step))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folder")
    parser.add_argument("count", type=int)
    parser.add_argument("seed", type=int, nargs="?", default=1)
    parser.add_argument("--step", type=float, default=0.5)
    args = parser.parse_args()
    folder, count, step = args.folder, args.count, "%g" % args.step
    rng = random.Random(args.seed)
    os.makedirs(folder, exist_ok=True)
    tris = box(-6, -2, -2, 2)
    for _ in range(count):
        x, y = rng.uniform(8, 14), rng.uniform(4, 9)
        tris += prism([(x, y), (x + LEG, y), (x, y + LEG)])
    write_scene(folder, "specks-%d" % count, tris, step)
    write_scene(folder, "box", box(-6, -2, -2, 2) + box(8, 4, 14 + LEG, 9 + LEG), step)


if __name__ == "__main__":
    main()
