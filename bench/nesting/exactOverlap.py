"""Exact overlap test of a `calvora nest` result: reads the scene, its meshes and the scene written
by --out, and finds every placed part whose outline meets another part, a fixed triangle or the
outside of the nesting outline.

Each coordinate is taken as the double (or the STL's float) the program reads, each transformed
point is computed exactly from it, and every test is an exact predicate over Python's Fraction,
so any overlap, however thin, is found. Its depth then tells an overlap from parts that touch
but for the rounding of the placement's doubles (no deeper than TOUCH, 1e-9 mm). A part given by an outline counts by
its milling outline (its equator without one); a part given by a mesh counts by the triangles of
its mesh seen from above. Exclude areas and slots are not checked.
"""
import math
import os
import struct
import xml.etree.ElementTree as ET
from fractions import Fraction

INSIDE, ON, OUTSIDE = 1, 0, -1


def parse_points(text):
    """Points as the doubles the program reads from the text."""
    pts = []
    for word in text.split():
        xyz = [float(v) for v in word.split(",")]
        pts.append((xyz[0], xyz[1], xyz[2] if len(xyz) > 2 else 0.0))
    return pts


def stl_triangles(path):
    """The triangles of a binary or text STL, their floats held exactly as doubles."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) >= 84:
        count = struct.unpack_from("<I", data, 80)[0]
        if 84 + 50 * count == len(data):
            tris = []
            for k in range(count):
                v = struct.unpack_from("<9f", data, 84 + 50 * k + 12)
                tris.append([v[i:i + 3] for i in (0, 3, 6)])
            return tris
    verts = [tuple(float(c) for c in line.split()[1:4]) for line in data.decode().splitlines()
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
    """How deep a piece of src's boundary runs into dst's region: 0 where it never does, the
    distance of the deepest piece's midpoint from dst's boundary, or infinity where it runs along
    dst's boundary with both regions on one side of it. Stops once past TOUCH."""
    near = [e for e in dst.edges if boxes_touch(edge_box(e), src.box)]
    deepest = 0.0
    for a, b in src.edges:
        if not dst.outside and not boxes_touch(edge_box((a, b)), dst.box):
            continue
        ts = split_params(a, b, near)
        for t0, t1 in zip(ts, ts[1:]):
            t = (t0 + t1) / 2
            m = (a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]))
            c = dst.classify(m)
            if c == INSIDE:
                deepest = max(deepest, depth(m, dst), 1e-300)
            elif c == ON and same_direction_edge(a, b, m, dst):
                deepest = math.inf
            if deepest > TOUCH:
                return deepest
    return deepest


def depth(m, region):
    x, y = float(m[0]), float(m[1])
    best = math.inf
    for a, b in region.edges:
        ax, ay, bx, by = float(a[0]), float(a[1]), float(b[0]), float(b[1])
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        best = min(best, math.hypot(x - ax - t * dx, y - ay - t * dy))
    return best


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
    """How deep two regions share inside points (0: none, see boundary_enters). At least one of
    them is bounded."""
    if not p.outside and not q.outside and not boxes_meet(p.box, q.box):
        return 0.0
    d = boundary_enters(p, q)
    return d if d > TOUCH else max(d, boundary_enters(q, p))


def transform(m, pts):
    return [(m[0] * x + m[1] * y + m[2] * z + m[3], m[4] * x + m[5] * y + m[6] * z + m[7]) for x, y, z in pts]


IDENTITY = [1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0]
SLACK = 1e-6  # beyond any rounding of the float boxes below, so they only ever rule out
TOUCH = 1e-9  # mm: deeper than the doubles of a placement round, so an overlap, not a touch


class Shape:
    """A polygon of a part in the blank: its float box at once, its exact region when asked. The
    points and the matrix are the doubles (or floats) the program read, exact as they stand."""
    __slots__ = ("pts", "m", "box", "_region")

    def __init__(self, pts, m):
        self.pts, self.m, self._region = pts, m, None
        self.box = float_box(pts, m)

    @property
    def region(self):
        if self._region is None:
            m = [Fraction(v) for v in self.m]
            self._region = Region(transform(m, [tuple(map(Fraction, p)) for p in self.pts]))
        return self._region


def float_box(pts, m):
    a, b, c, d, e, f, g, h = m[:8]
    xs = [a * x + b * y + c * z + d for x, y, z in pts]
    ys = [e * x + f * y + g * z + h for x, y, z in pts]
    return (min(xs) - SLACK, min(ys) - SLACK, max(xs) + SLACK, max(ys) + SLACK)


class Polygons:
    """A part's polygons in its own coordinates, bucketed once however many parts share them."""

    def __init__(self, polygons):
        self.polygons = polygons
        self.vertices = list({p for poly in polygons for p in poly})
        self.boxes = [float_box(p, IDENTITY) for p in polygons]
        self._grid = None

    def near(self, box):
        if self._grid is None:
            b = float_box(self.vertices, IDENTITY)
            span = max(b[2] - b[0], b[3] - b[1])
            self._grid = Grid([_Boxed(b, k) for k, b in enumerate(self.boxes)], max(0.05, min(8.0, span / 32)))
        return [item.index for item in self._grid.near(box)]


class Part:
    def __init__(self, ident, polygons, m, requested, placed):
        self.id, self.requested, self.placed = ident, requested, placed
        self.own, self.m, self._shapes = polygons, m, {}
        self.box = float_box(polygons.vertices, m) if polygons.polygons else None

    def shape(self, k):
        if k not in self._shapes:
            self._shapes[k] = Shape(self.own.polygons[k], self.m)
        return self._shapes[k]

    def near(self, box):
        """Its shapes whose boxes meet the given one: found in its own coordinates through the
        box's corners taken back, widened for the rounding of that."""
        a, b, d, e, f, h = self.m[0], self.m[1], self.m[3], self.m[4], self.m[5], self.m[7]
        det = a * f - b * e
        corners = [(x - d, y - h) for x in (box[0], box[2]) for y in (box[1], box[3])]
        own = [((f * x - b * y) / det, (a * y - e * x) / det, 0.0) for x, y in corners]
        widen = 1e-9 * (1 + max(abs(v) for v in box)) + SLACK
        ob = float_box(own, IDENTITY)
        ob = (ob[0] - widen, ob[1] - widen, ob[2] + widen, ob[3] + widen)
        found = (self.shape(k) for k in self.own.near(ob))
        return [s for s in found if float_boxes_meet(box, s.box)]

    def vertices(self):
        a, b, c, d, e, f, g, h = self.m[:8]
        return [(a * x + b * y + c * z + d, e * x + f * y + g * z + h) for x, y, z in self.own.vertices]


def flat(tri):
    """Does a triangle cover no area seen from above? In floats where that is sure, else exactly."""
    (ax, ay, _), (bx, by, _), (cx, cy, _) = tri
    o = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax)
    scale = max(abs(bx - ax), abs(cx - ax), abs(by - ay), abs(cy - ay)) ** 2
    if abs(o) > 1e-9 * scale:
        return False
    return orient(*[(Fraction(x), Fraction(y)) for x, y, _ in tri]) == 0


def mesh_polygons(path):
    """The triangles of a mesh that cover some area seen from above, each once."""
    seen, polys = set(), []
    for tri in stl_triangles(path):
        if flat(tri):
            continue
        key = frozenset((x, y) for x, y, _ in tri)
        if key not in seen:
            seen.add(key)
            polys.append([(x, y, 0.0) for x, y, _ in tri])
    return polys


def part_polygons(node, folder, m, cache):
    mesh = node.get("mesh")
    if mesh:
        path = mesh if os.path.isabs(mesh) else os.path.join(folder, mesh)
        if m[2] or m[6]:  # tilted: the mesh's own top view does not carry over
            fm = [Fraction(v) for v in m]
            return Polygons([t for t in stl_triangles(path)
                             if orient(*transform(fm, [tuple(map(Fraction, p)) for p in t])) != 0])
        if path not in cache:
            cache[path] = Polygons(mesh_polygons(path))
        return cache[path]
    outline = node.find("milling")
    if outline is None:
        outline = node.find("equator")
    return Polygons([parse_points(outline.text)] if outline is not None else [])


def read_result(scene_path, result_path):
    """The nesting outline and the parts of a result, placed or fixed."""
    folder = os.path.dirname(os.path.abspath(scene_path))
    blank = ET.parse(result_path).getroot().find("blank")
    nesting = blank.find("nestingOutline")
    if nesting is None:
        nesting = blank.find("outline")
    area = Region([(Fraction(x), Fraction(y)) for x, y, _ in parse_points(nesting.text)], outside=True)
    parts, cache = [], {}
    for node in blank.findall("part"):
        t = node.find("transform")
        m = [float(v) for v in t.text.split()] if t is not None else IDENTITY
        requested = node.get("nest", "1") != "0"
        placed = requested and node.get("placed") == "1"
        parts.append(Part(node.get("id"), part_polygons(node, folder, m, cache), m, requested, placed))
    return area, parts


class Outside:
    """The outside of the nesting outline. What stays clear of every edge's box lies wholly on
    one side, at least SLACK from the outline, where a float test cannot go wrong; the rest is
    tested exactly."""

    def __init__(self, region):
        self.region = region
        self.edges = [(tuple(map(float, a)), tuple(map(float, b))) for a, b in region.edges]
        boxes = [_Boxed((min(a[0], b[0]) - SLACK, min(a[1], b[1]) - SLACK, max(a[0], b[0]) + SLACK,
                         max(a[1], b[1]) + SLACK)) for a, b in self.edges]
        x0, y0, x1, y1 = (float(v) for v in region.box)
        self.grid = Grid(boxes, max(x1 - x0, y1 - y0, 1e-3) / 64)
        self.sides = {}

    def met_by(self, part):
        """How deep the part reaches out of the outline (0: not at all)."""
        if not self.grid.near(part.box):
            return math.inf if self.float_outside(centre(part.box)) else 0.0
        # A vertex clear of the outline's edges is placed safely in floats, and one outside has
        # inside points of its polygon beside it; a polygon near the outline is tested exactly;
        # the others lie wholly on the side of their vertices.
        for v in part.vertices():
            if not self.grid.near((v[0], v[1], v[0], v[1])) and self.cell_outside(v):
                return math.inf
        near = {id(s): s for e in self.grid.near(part.box) for s in part.near(e.box)}
        return deepest(regions_meet(s.region, self.region) for s in near.values())

    def cell_outside(self, v):
        key = self.grid.keys((v[0], v[1], v[0], v[1]))[0]
        if key in self.grid.buckets:
            return self.float_outside(v)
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


def centre(box):
    return ((box[0] + box[2]) / 2, (box[1] + box[3]) / 2)


class _Boxed:
    def __init__(self, box, index=None):
        self.box, self.index = box, index


class Grid:
    """Things with boxes, bucketed by them, for finding those whose boxes meet a given one."""

    def __init__(self, items, cell):
        self.cell, self.buckets, self.items = cell, {}, items
        for k, item in enumerate(items):
            for key in self.keys(item.box):
                self.buckets.setdefault(key, []).append(k)

    def keys(self, box):
        c = self.cell
        x0, y0, x1, y1 = (int(v // c) for v in box)
        return [(i, j) for i in range(x0, x1 + 1) for j in range(y0, y1 + 1)]

    def near(self, box):
        found = set()
        for key in self.keys(box):
            found.update(self.buckets.get(key, ()))
        return [self.items[k] for k in sorted(found) if float_boxes_meet(box, self.items[k].box)]


def float_boxes_meet(p, q):
    return p[0] <= q[2] and q[0] <= p[2] and p[1] <= q[3] and q[1] <= p[3]


def deepest(depths):
    d = 0.0
    for x in depths:
        d = max(d, x)
        if d > TOUCH:
            break
    return d


def parts_meet(p, q):
    if not float_boxes_meet(p.box, q.box):
        return 0.0
    both = (max(p.box[0], q.box[0]), max(p.box[1], q.box[1]), min(p.box[2], q.box[2]), min(p.box[3], q.box[3]))
    return deepest(regions_meet(s.region, o.region) for s in p.near(both) for o in q.near(s.box))


def overlaps(scene_path, result_path):
    """Every overlap of a placed part, as (part id, what it meets, how deep). One no deeper than
    TOUCH is a touch that the rounding of the placement's doubles made an overlap."""
    area, parts = read_result(scene_path, result_path)
    parts = [p for p in parts if p.box is not None and (p.placed or not p.requested)]
    outside, found = Outside(area), []
    for k, p in enumerate(parts):
        if not p.placed:
            continue
        d = outside.met_by(p)
        if d:
            found.append((p.id, "the outside of the nesting outline", d))
        # Two placed parts are looked at once, from the first of them.
        for j, q in enumerate(parts):
            if j != k and not (q.placed and j < k):
                d = parts_meet(p, q)
                if d:
                    found.append((p.id, q.id, d))
    return found
