"""Exact overlap test of a `calvora nest` result: reads the scene, its meshes and the scene written
by --out, and finds every placed part whose outline meets another part, a fixed triangle or the
outside of the nesting outline.

Each coordinate is taken as the double (or the STL's float) the program reads, each transformed
point is computed exactly from it, and every test is an exact predicate over Python's Fraction,
so a touch is a touch and any overlap, however thin, counts. A part given by an outline counts by
its milling outline (its equator without one); a part given by a mesh counts by the triangles of
its mesh seen from above. Exclude areas and slots are not checked.
"""
import os
import struct
import xml.etree.ElementTree as ET
from fractions import Fraction

INSIDE, ON, OUTSIDE = 1, 0, -1


def exact(text):
    return Fraction(float(text))


def parse_points(text):
    pts = []
    for word in text.split():
        xyz = [exact(v) for v in word.split(",")]
        pts.append((xyz[0], xyz[1], xyz[2] if len(xyz) > 2 else Fraction(0)))
    return pts


def stl_triangles(path):
    """The triangles of a binary or text STL as 3D points of Fractions."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) >= 84:
        count = struct.unpack_from("<I", data, 80)[0]
        if 84 + 50 * count == len(data):
            tris = []
            for k in range(count):
                v = struct.unpack_from("<9f", data, 84 + 50 * k + 12)
                tris.append([tuple(Fraction(c) for c in v[i:i + 3]) for i in (0, 3, 6)])
            return tris
    verts = [tuple(exact(c) for c in line.split()[1:4]) for line in data.decode().splitlines()
             if line.strip().startswith("vertex")]
    return [verts[i:i + 3] for i in range(0, len(verts) - 2, 3)]


def orient(a, b, c):
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])


def signed_area2(poly):
    return sum(poly[i][0] * poly[i - 1][1] - poly[i - 1][0] * poly[i][1] for i in range(len(poly)))


class Region:
    """A simple polygon's inside (or, with outside=True, everything but its closure), its edges
    oriented so that the region lies on their left."""

    def __init__(self, poly, outside=False):
        poly = [p for k, p in enumerate(poly) if p != poly[k - 1]]
        if signed_area2(poly) < 0:
            poly.reverse()
        if outside:
            poly.reverse()
        self.poly, self.outside = poly, outside
        self.edges = [(poly[k - 1], poly[k]) for k in range(len(poly))]
        xs, ys = [p[0] for p in poly], [p[1] for p in poly]
        self.box = (min(xs), min(ys), max(xs), max(ys))

    def classify(self, m):
        crossings = 0
        for a, b in self.edges:
            if (a[1] > m[1]) != (b[1] > m[1]):
                o = orient(a, b, m)
                if o == 0:
                    return ON
                if (o > 0) == (b[1] > a[1]):
                    crossings += 1
            elif a[1] == m[1] == b[1] and min(a[0], b[0]) <= m[0] <= max(a[0], b[0]):
                return ON
            elif m == a or m == b:
                return ON
        inside = crossings % 2 == 1
        return INSIDE if inside != self.outside else OUTSIDE


def boxes_meet(p, q):
    """Open boxes meet: regions that only touch along a box side cannot share inside points."""
    return p[0] < q[2] and q[0] < p[2] and p[1] < q[3] and q[1] < p[3]


def split_params(a, b, edges):
    """Where along a->b (0..1) the given edges touch it."""
    ts = {Fraction(0), Fraction(1)}
    d = (b[0] - a[0], b[1] - a[1])
    dd = d[0] * d[0] + d[1] * d[1]
    for c, e in edges:
        oc, oe = orient(a, b, c), orient(a, b, e)
        if oc == 0 and oe == 0:
            for p in (c, e):
                t = ((p[0] - a[0]) * d[0] + (p[1] - a[1]) * d[1]) / dd
                if 0 < t < 1:
                    ts.add(t)
            continue
        if (oc > 0 and oe > 0) or (oc < 0 and oe < 0):
            continue
        oa, ob = orient(c, e, a), orient(c, e, b)
        if (oa > 0 and ob > 0) or (oa < 0 and ob < 0):
            continue
        t = Fraction(oa) / (oa - ob)
        if 0 < t < 1:
            ts.add(t)
    return sorted(ts)


def boundary_enters(src, dst):
    """Does a piece of src's boundary run through dst's region, or along dst's boundary with both
    regions on one side of it?"""
    near = [e for e in dst.edges if boxes_touch(edge_box(e), src.box)]
    for a, b in src.edges:
        if not dst.outside and not boxes_touch(edge_box((a, b)), dst.box):
            continue
        ts = split_params(a, b, near)
        for t0, t1 in zip(ts, ts[1:]):
            t = (t0 + t1) / 2
            m = (a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]))
            c = dst.classify(m)
            if c == INSIDE:
                return True
            if c == ON and same_direction_edge(a, b, m, dst):
                return True
    return False


def same_direction_edge(a, b, m, region):
    for c, e in region.edges:
        if orient(c, e, m) == 0 and min(c[0], e[0]) <= m[0] <= max(c[0], e[0]) \
                and min(c[1], e[1]) <= m[1] <= max(c[1], e[1]):
            return (e[0] - c[0]) * (b[0] - a[0]) + (e[1] - c[1]) * (b[1] - a[1]) > 0
    return False


def edge_box(e):
    (a, b) = e
    return (min(a[0], b[0]), min(a[1], b[1]), max(a[0], b[0]), max(a[1], b[1]))


def boxes_touch(p, q):
    return p[0] <= q[2] and q[0] <= p[2] and p[1] <= q[3] and q[1] <= p[3]


def regions_meet(p, q):
    """Do two regions share a point of their insides? At least one of them is bounded."""
    if not p.outside and not q.outside and not boxes_meet(p.box, q.box):
        return False
    return boundary_enters(p, q) or boundary_enters(q, p)


def transform(m, pts):
    return [(m[0] * x + m[1] * y + m[2] * z + m[3], m[4] * x + m[5] * y + m[6] * z + m[7]) for x, y, z in pts]


IDENTITY = [Fraction(v) for v in (1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)]
SLACK = 1e-6  # beyond any rounding of the float boxes below, so they only ever rule out


class Shape:
    """A polygon of a part in the blank: its float box at once, its exact region when asked."""

    def __init__(self, pts, m):
        self.pts, self.m, self._region = pts, m, None
        fm = [float(v) for v in m]
        xs = [fm[0] * float(x) + fm[1] * float(y) + fm[2] * float(z) + fm[3] for x, y, z in pts]
        ys = [fm[4] * float(x) + fm[5] * float(y) + fm[6] * float(z) + fm[7] for x, y, z in pts]
        self.box = (min(xs) - SLACK, min(ys) - SLACK, max(xs) + SLACK, max(ys) + SLACK)

    @property
    def region(self):
        if self._region is None:
            self._region = Region(transform(self.m, self.pts))
        return self._region


class Part:
    def __init__(self, ident, shapes, requested, placed):
        self.id, self.shapes, self.requested, self.placed = ident, shapes, requested, placed


def mesh_polygons(path):
    """The triangles of a mesh that cover some area seen from above, each once."""
    seen, polys = set(), []
    for tri in stl_triangles(path):
        flat = [(x, y) for x, y, _ in tri]
        if orient(*flat) == 0:
            continue
        key = frozenset(flat)
        if key not in seen:
            seen.add(key)
            polys.append([(x, y, Fraction(0)) for x, y in flat])
    return polys


def part_shapes(node, folder, m, cache):
    mesh = node.get("mesh")
    if mesh:
        path = mesh if os.path.isabs(mesh) else os.path.join(folder, mesh)
        if m[2] or m[6]:  # tilted: the mesh's own top view does not carry over
            return [Shape(t, m) for t in stl_triangles(path) if orient(*transform(m, t)) != 0]
        if path not in cache:
            cache[path] = mesh_polygons(path)
        return [Shape(t, m) for t in cache[path]]
    outline = node.find("milling")
    if outline is None:
        outline = node.find("equator")
    return [Shape(parse_points(outline.text), m)] if outline is not None else []


def read_result(scene_path, result_path):
    """The nesting outline and the parts of a result, placed or fixed."""
    folder = os.path.dirname(os.path.abspath(scene_path))
    blank = ET.parse(result_path).getroot().find("blank")
    nesting = blank.find("nestingOutline")
    if nesting is None:
        nesting = blank.find("outline")
    area = Region([(x, y) for x, y, _ in parse_points(nesting.text)], outside=True)
    parts, cache = [], {}
    for node in blank.findall("part"):
        t = node.find("transform")
        m = [exact(v) for v in t.text.split()] if t is not None else IDENTITY
        requested = node.get("nest", "1") != "0"
        placed = requested and node.get("placed") == "1"
        parts.append(Part(node.get("id"), part_shapes(node, folder, m, cache), requested, placed))
    return area, parts


class Outside:
    """The outside of the nesting outline. A shape whose box stays clear of every edge's box lies
    wholly on one side, at least SLACK from the outline, where a float test cannot go wrong; the
    others are tested exactly."""

    def __init__(self, region):
        self.region = region
        self.edges = [(tuple(map(float, a)), tuple(map(float, b))) for a, b in region.edges]
        boxes = [(min(a[0], b[0]) - SLACK, min(a[1], b[1]) - SLACK, max(a[0], b[0]) + SLACK, max(a[1], b[1]) + SLACK)
                 for a, b in self.edges]
        x0, y0, x1, y1 = (float(v) for v in region.box)
        self.grid = Grid([(None, _Boxed(b)) for b in boxes], max(x1 - x0, y1 - y0, 1e-3) / 64)
        self.sides = {}

    def met_by(self, shape):
        if self.grid.near(shape.box):
            return regions_meet(shape.region, self.region)
        keys = self.grid.keys(shape.box)
        if all(k not in self.grid.buckets for k in keys):
            return self.cell_outside(keys[0])
        b = shape.box
        return self.float_outside(((b[0] + b[2]) / 2, (b[1] + b[3]) / 2))

    def cell_outside(self, key):
        if key not in self.sides:
            c = self.grid.cell
            self.sides[key] = self.float_outside(((key[0] + 0.5) * c, (key[1] + 0.5) * c))
        return self.sides[key]

    def float_outside(self, m):
        inside = False
        for a, b in self.edges:
            if (a[1] > m[1]) != (b[1] > m[1]) and m[0] < a[0] + (m[1] - a[1]) * (b[0] - a[0]) / (b[1] - a[1]):
                inside = not inside
        return not inside


class _Boxed:
    def __init__(self, box):
        self.box = box


class Grid:
    """Shapes bucketed by their boxes, for finding those near a placed one."""

    def __init__(self, items, cell):
        self.cell, self.buckets, self.items = cell, {}, items
        for k, (_, shape) in enumerate(items):
            for key in self.keys(shape.box):
                self.buckets.setdefault(key, []).append(k)

    def keys(self, box):
        c = self.cell
        x0, y0, x1, y1 = (int(v // c) for v in box)
        return [(i, j) for i in range(x0, x1 + 1) for j in range(y0, y1 + 1)]

    def near(self, box):
        found = set()
        for key in self.keys(box):
            found.update(self.buckets.get(key, ()))
        return [self.items[k] for k in sorted(found) if float_boxes_meet(box, self.items[k][1].box)]


def float_boxes_meet(p, q):
    return p[0] <= q[2] and q[0] <= p[2] and p[1] <= q[3] and q[1] <= p[3]


def overlaps(scene_path, result_path):
    """Every overlap of a placed part, as (part id, what it meets)."""
    area, parts = read_result(scene_path, result_path)
    placed = [p for p in parts if p.placed]
    items = [(p.id, s) for p in parts if p.placed or not p.requested for s in p.shapes]
    found = []
    if not items:
        return found
    span = max(max(s.box[2] - s.box[0], s.box[3] - s.box[1]) for _, s in items)
    grid = Grid(items, max(0.25, min(span, 8.0)))
    outside = Outside(area)
    for p in placed:
        if any(outside.met_by(s) for s in p.shapes):
            found.append((p.id, "the outside of the nesting outline"))
        hits = set()
        for s in p.shapes:
            for owner, other in grid.near(s.box):
                if owner != p.id and owner not in hits and regions_meet(s.region, other.region):
                    hits.add(owner)
        found += [(p.id, h) for h in sorted(hits)]
    return found
