"""Seeded random scenes for `calvora nest`, by family, and the fixed cases that earlier rounds of
the speck work measured. A scene is written as the XML that `calvora nest` reads and a binary STL
per mesh beside it."""
import math
import os
import tempfile
from xml.sax.saxutils import quoteattr

from speckScene import prism, write_stl


# --- outlines, counter-clockwise, in the part's own coordinates ---------------------------------

def rect(w, h, x=0.0, y=0.0):
    return [(x, y), (x + w, y), (x + w, y + h), (x, y + h)]


def disc(r, n=24, x=0.0, y=0.0):
    return [(x + r * math.cos(2 * math.pi * k / n), y + r * math.sin(2 * math.pi * k / n)) for k in range(n)]


def oval(rx, ry, lobes, n=32):
    return [(rx * (1 + 0.08 * math.cos(lobes * a)) * math.cos(a), ry * (1 + 0.08 * math.cos(lobes * a)) * math.sin(a))
            for a in (2 * math.pi * k / n for k in range(n))]


def u_shape(w, h, t):
    return [(0, 0), (w, 0), (w, h), (w - t, h), (w - t, t), (t, t), (t, h), (0, h)]


def l_shape(w, h, t):
    return [(0, 0), (w, 0), (w, t), (t, t), (t, h), (0, h)]


def cross(w, t):
    a, b = (w - t) / 2, (w + t) / 2
    return [(a, 0), (b, 0), (b, a), (w, a), (w, b), (b, b), (b, w), (a, w), (a, b), (0, b), (0, a), (a, a)]


def comb(w, h, teeth, t):
    pts = [(0, 0), (w, 0)]
    step = (w - t) / (teeth - 1)
    for k in reversed(range(teeth)):
        x = k * step
        pts += [(x + t, h), (x, h)]
        if k:
            pts += [(x, t), (x - step + t, t)]
    return pts


def rotate(poly, angle, x=0.0, y=0.0):
    c, s = math.cos(angle), math.sin(angle)
    return [(x + c * px - s * py, y + s * px + c * py) for px, py in poly]


# --- meshes: prisms over convex outlines, and frames (rings) of four bars ------------------------

def frame(x, y, w, h, t):
    """A ring of four bars: one shell around a hole of (w - 2t) x (h - 2t)."""
    return (prism(rect(w, t, x, y)) + prism(rect(w, t, x, y + h - t)) +
            prism(rect(t, h - 2 * t, x, y + t)) + prism(rect(t, h - 2 * t, x + w - t, y + t)))


def speck(rng, x, y, lo, hi):
    a, b, turn = rng.uniform(lo, hi), rng.uniform(lo, hi), rng.uniform(0, 2 * math.pi)
    return prism(rotate([(0, 0), (a, 0), (0, b)], turn, x, y))


# --- the scene ------------------------------------------------------------------------------------

class Scene:
    def __init__(self, family, name, area, rot_typ=0, nxn_del=0.5, offset=0.0, off_osc=0.0):
        self.family, self.name, self.area = family, name, area
        self.props = {"fre_max": 0, "off_osc": off_osc, "nxn_del": nxn_del, "rot_typ": rot_typ}
        self.offset = offset
        self.debris = []  # triangles of one fixed mesh
        self.fixed = []  # (id, outline) or (id, triangles)
        self.parts = []  # (id, outline or triangles, angleRanges)

    def part(self, outline, ranges="0,360"):
        self.parts.append(("p%d" % len(self.parts), outline, ranges))

    def write(self, folder):
        meshes, lines = {}, []
        fixed = list(self.fixed) + ([("debris", self.debris)] if self.debris else [])
        for ident, shape in fixed:
            lines.append(self.part_xml(folder, ident, shape, None, meshes))
        for ident, shape, ranges in self.parts:
            lines.append(self.part_xml(folder, ident, shape, ranges, meshes))
        props = "".join('    <property name="%s" value="%s"/>\n' % (k, fmt(v)) for k, v in self.props.items())
        xs, ys = [p[0] for p in self.area], [p[1] for p in self.area]
        blank = rect(max(xs) - min(xs) + 2, max(ys) - min(ys) + 2, min(xs) - 1, min(ys) - 1)
        text = ('<?xml version="1.0" encoding="UTF-8"?>\n<nestScene>\n'
                '  <setting name="partsecurityoffset" value="%s"/>\n  <fixture>\n%s  </fixture>\n'
                '  <blank id="%s" minZ="0" maxZ="20">\n    <outline>%s</outline>\n'
                '    <nestingOutline>%s</nestingOutline>\n%s  </blank>\n</nestScene>\n'
                % (fmt(self.offset), props, self.name, points(blank), points(self.area), "".join(lines)))
        path = os.path.join(folder, self.name + ".xml")
        replace(path, lambda name: open(name, "w").write(text))
        return path

    def part_xml(self, folder, ident, shape, ranges, meshes):
        nest = '0' if ranges is None else '1'
        extra = '' if ranges is None else ' angleRanges="%s"' % ranges
        if isinstance(shape, RealMesh):
            margin = ' margin="%s"' % fmt(float(shape.margin)) if shape.margin else ''
            return '    <part id="%s" nest="%s"%s%s mesh=%s/>\n' % (ident, nest, extra, margin, quoteattr(shape.path))
        if isinstance(shape[0][0], tuple):
            mesh = "%s-%s.stl" % (self.name, ident)
            replace(os.path.join(folder, mesh), lambda name: write_stl(name, shape))
            return '    <part id="%s" nest="%s"%s mesh="%s"/>\n' % (ident, nest, extra, mesh)
        p = points(shape)
        return ('    <part id="%s" nest="%s"%s><equator>%s</equator><milling>%s</milling></part>\n'
                % (ident, nest, extra, p, p))


def replace(path, write):
    """Writes a file under a fresh name beside it, then puts it in its place: a link already
    standing under the name is replaced, never written through."""
    fd, name = tempfile.mkstemp(dir=os.path.dirname(path), prefix=".scene-")
    os.close(fd)
    try:
        write(name)
        os.replace(name, path)
    except BaseException:
        os.unlink(name)
        raise


def fmt(v):
    return ("%.6f" % v).rstrip("0").rstrip(".") if isinstance(v, float) else str(v)


def points(poly):
    return " ".join("%s,%s" % (fmt(float(x)), fmt(float(y))) for x, y in poly)


def centred(w, h):
    return rect(w, h, -w / 2, -h / 2)


# --- building blocks shared by the families ------------------------------------------------------

def settings(rng, rot_choices=(0, 1, 4)):
    return dict(rot_typ=rng.choice(rot_choices), nxn_del=rng.choice((0.5, 2.5, 3.0, 6.5)),
                offset=rng.choice((0.0, 0.0, 0.05, 0.1)), off_osc=rng.choice((0.0, 0.0, 0.5)))


def ranges(rng):
    return rng.choice(("0,360", "0,360", "0,90", "-30,30;150,210", "0,180"))


def box_of(poly):
    xs, ys = [p[0] for p in poly], [p[1] for p in poly]
    return min(xs), min(ys), max(xs), max(ys)


def scatter(s, rng, count, box, lo=0.02, hi=0.2):
    x0, y0, x1, y1 = box
    for _ in range(count):
        s.debris += speck(rng, rng.uniform(x0, x1), rng.uniform(y0, y1), lo, hi)


def some_part(rng, size):
    kind = rng.choice(("square", "bar", "disc", "oval"))
    if kind == "square":
        return rect(size, size)
    if kind == "bar":
        return rect(size * rng.uniform(2, 5), size * rng.uniform(0.25, 0.6))
    if kind == "disc":
        return disc(size / 2)
    return oval(size * 0.6, size * 0.5, rng.choice((3, 4, 5)))


def concave_part(rng, size):
    t = size * rng.uniform(0.1, 0.2)
    kind = rng.choice(("u", "comb", "l", "cross"))
    if kind == "u":
        return u_shape(size, size, t)
    if kind == "comb":
        return comb(size, size * 0.8, rng.choice((3, 4, 5)), t)
    if kind == "l":
        return l_shape(size, size * rng.uniform(0.6, 1.2), t)
    return cross(size, t * 1.5)


def mixed(s, rng, count, lo, hi, ranges_of=ranges):
    for _ in range(count):
        s.part(some_part(rng, rng.uniform(lo, hi)), ranges_of(rng))


# --- the families ---------------------------------------------------------------------------------

# Specks strewn over the whole area, then runs of mixed parts: (area, specks, [(parts, smallest,
# largest)]); the runs come in order, so large parts can follow small ones.
STREWN = {
    "sparse": ((30, 20), (50, 300), [((10, 30), 1, 4)]),
    "overfull": ((20, 15), (20, 150), [((15, 30), 2.5, 6)]),
    "large-after-small": ((30, 20), (100, 500), [((20, 40), 0.8, 2), ((4, 10), 6, 12)]),
}


def strewn(family):
    (w, h), specks, runs = STREWN[family]

    def make(rng, name):
        s = Scene(family, name, centred(w, h), **settings(rng))
        scatter(s, rng, rng.randint(*specks), box_of(s.area))
        for count, lo, hi in runs:
            mixed(s, rng, rng.randint(*count), lo, hi)
        return s
    return make


def dense(rng, name):
    s = Scene("dense", name, centred(30, 20), **settings(rng))
    x0 = rng.uniform(-15, 0)
    scatter(s, rng, rng.randint(500, 2000), (x0, -10, x0 + 12, 0), 0.01, 0.1)
    mixed(s, rng, rng.randint(15, 40), 0.8, 3)
    return s


def clustered(rng, name):
    s = Scene("clustered", name, centred(30, 20), **settings(rng))
    for _ in range(rng.randint(5, 15)):
        cx, cy, r = rng.uniform(-14, 14), rng.uniform(-9, 9), rng.uniform(0.3, 2)
        for _ in range(rng.randint(20, 80)):
            s.debris += speck(rng, rng.gauss(cx, r), rng.gauss(cy, r), 0.02, 0.15)
    mixed(s, rng, rng.randint(10, 30), 1, 4)
    return s


def rings(rng, name):
    s = Scene("rings", name, centred(30, 20), **settings(rng))
    for _ in range(rng.randint(2, 6)):
        cx, cy, r = rng.uniform(-10, 10), rng.uniform(-6, 6), rng.uniform(1.5, 6)
        n = rng.randint(30, 150)
        for k in range(n):
            a = 2 * math.pi * k / n + rng.uniform(-0.02, 0.02)
            s.debris += speck(rng, cx + r * math.cos(a), cy + r * math.sin(a), 0.02, 0.15)
    mixed(s, rng, rng.randint(8, 25), 1, 4)
    return s


def walls(rng, name, wider):
    """Walls of specks across the area; the gaps between them are a little wider (or narrower)
    than the parts that come after."""
    family = "walls-wide" if wider else "walls-narrow"
    s = Scene(family, name, centred(30, 20), **settings(rng, (0, 1)))
    w = rng.uniform(0.8, 3)
    gap = w * (rng.uniform(1.03, 1.15) if wider else rng.uniform(0.85, 0.97))
    x = -14.0
    while x < 8:
        y = -10.0
        while y < 10:
            s.debris += speck(rng, x, y, 0.02, 0.06)
            y += rng.uniform(0.05, 0.3)
        x += gap + 0.06
    for _ in range(rng.randint(6, 20)):
        s.part(rng.choice((rect(w, w), rect(w, w * rng.uniform(2, 6)))), "0,360")
    return s


def fixed_large(rng, name):
    s = Scene("fixed-large", name, centred(40, 30), **settings(rng))
    for k in range(rng.randint(2, 5)):
        shape = rng.choice((oval(6, 5, 4), rect(8, 5), disc(4)))
        s.fixed.append(("fixed%d" % k, rotate(shape, rng.uniform(0, 6.28), rng.uniform(-14, 14), rng.uniform(-9, 9))))
    scatter(s, rng, rng.randint(100, 600), box_of(s.area))
    mixed(s, rng, rng.randint(10, 30), 1.5, 5)
    return s


def concave(rng, name):
    s = Scene("concave", name, centred(30, 20), **settings(rng))
    scatter(s, rng, rng.randint(100, 500), box_of(s.area))
    for _ in range(rng.randint(6, 20)):
        s.part(concave_part(rng, rng.uniform(2, 6)), ranges(rng))
    return s


def holes(rng, name):
    """Frames (rings) already in the blank with specks in their holes, and frames to place."""
    s = Scene("holes", name, centred(40, 30), **settings(rng))
    for k in range(rng.randint(2, 4)):
        x, y, w = rng.uniform(-19, 8), rng.uniform(-14, 4), rng.uniform(5, 10)
        s.fixed.append(("frame%d" % k, frame(x, y, w, w, 0.6)))
        scatter(s, rng, rng.randint(3, 30), (x + 1, y + 1, x + w - 1, y + w - 1))
    scatter(s, rng, rng.randint(50, 300), box_of(s.area))
    for _ in range(rng.randint(2, 5)):
        w = rng.uniform(3, 6)
        s.part(frame(0, 0, w, w * rng.uniform(0.8, 1.2), 0.5), "0,360")
    mixed(s, rng, rng.randint(5, 20), 1, 3)
    return s


FAMILIES = [strewn("sparse"), dense, clustered, rings, lambda r, n: walls(r, n, True), lambda r, n: walls(r, n, False),
            fixed_large, concave, holes, strewn("overfull"), strewn("large-after-small")]
FAMILY_NAMES = ["sparse", "dense", "clustered", "rings", "walls-wide", "walls-narrow", "fixed-large",
                "concave", "holes", "overfull", "large-after-small"]


def random_scene(index, seed):
    import random
    rng = random.Random(seed * 1000003 + index)
    return FAMILIES[index % len(FAMILIES)](rng, "r%03d-%s" % (index, FAMILY_NAMES[index % len(FAMILIES)]))


# --- the fixed cases ------------------------------------------------------------------------------

def square_among_specks(name, count, step):
    import random
    rng = random.Random(count)
    s = Scene("named", name, centred(20, 20), rot_typ=4, nxn_del=step)
    scatter(s, rng, count, box_of(s.area))
    s.part(rect(3, 3))
    return s


def frames_and_shells(name):
    """2,000 specks with legs of 0.01 to 2 in five frames and eight shells; 102 parts."""
    import random
    rng = random.Random(2000)
    s = Scene("named", name, centred(80, 60), rot_typ=4, nxn_del=6.5)
    for k in range(5):
        s.fixed.append(("frame%d" % k, frame(-38 + 15 * k, 16, 12, 12, 0.8)))
    for k in range(8):
        s.fixed.append(("shell%d" % k, prism(rect(4, 3, -38 + 9.5 * k, -4))))
    for _ in range(2000):
        lo = rng.choice((0.01, 0.01, 0.01, 0.1))
        s.debris += speck(rng, rng.uniform(-40, 40), rng.uniform(-30, 30), lo, lo * rng.uniform(1, 20) if lo > 0.05 else 0.1)
    kinds = [rect(1.5, 1.5)] * 30 + [rect(0.5, 0.5)] * 30 + [rect(5, 5)] * 10 + [rect(10, 1)] * 10 + \
            [rect(6, 0.6)] * 12 + [disc(1.5)] * 10
    for shape in kinds:
        s.part(shape)
    return s


def specked(name, rot_typ, offset, build):
    import random
    rng = random.Random(len(name))
    s = Scene("named", name, centred(30, 20), rot_typ=rot_typ, nxn_del=6.5, offset=offset)
    build(s, rng)
    return s


def ring_specks(s, rng):
    for cx, cy, r in ((-8, 0, 5), (6, 2, 4), (10, -5, 2.5)):
        for k in range(120):
            a = 2 * math.pi * k / 120
            s.debris += speck(rng, cx + r * math.cos(a), cy + r * math.sin(a), 0.02, 0.1)
    mixed(s, rng, 15, 1, 3)


def thin_bars(s, rng):
    scatter(s, rng, 150, box_of(s.area))
    for k in range(12):
        s.part(rect(rng.uniform(6, 10), rng.uniform(0.4, 0.8)))


def speck_clusters(s, rng):
    for _ in range(10):
        cx, cy = rng.uniform(-13, 13), rng.uniform(-8, 8)
        for _ in range(50):
            s.debris += speck(rng, rng.gauss(cx, 1), rng.gauss(cy, 1), 0.02, 0.12)
    mixed(s, rng, 20, 1, 3.5)


def u_between_columns(name, step, cells=1):
    """A U of 6 x 6 with walls of 0.6 in a room of 7 x 6.05 whose only place for it puts its left
    wall between two columns of specks 0.9 apart (a gap of 0.85 beside the specks)."""
    import random
    rng = random.Random(94)
    cols, rows = (4, 3) if cells > 1 else (1, 1)
    s = Scene("named", name, rect(7 * cols, 6.05 * rows), rot_typ=0, nxn_del=step)
    dy = 0.1 if cells == 1 else 0.33
    for i in range(cols):
        for j in range(rows):
            for x in (0.1, 1.0):
                y = 0.7
                while y < 6.0:
                    s.debris += prism(rotate([(0, 0), (0.02, 0), (0, 0.02)], rng.uniform(0, 6.28), x + 7 * i, y + 6.05 * j))
                    y += dy
            s.part(u_shape(6, 6, 0.6))
    return s


def named_scenes():
    sq = lambda n, s: square_among_specks(n, int(n.split("-")[1]), s)
    scenes = [sq("square-300-d2.5", 2.5), sq("square-100-d2.5", 2.5), sq("square-300-d6.5", 6.5),
              frames_and_shells("specks2000-frames-shells"),
              specked("speck-rings", 4, 0.0, ring_specks), specked("thin-bars", 1, 0.05, thin_bars),
              specked("speck-clusters", 1, 0.0, speck_clusters),
              u_between_columns("u-columns-d2.5", 2.5), u_between_columns("u-columns-d6.5", 6.5),
              u_between_columns("twelve-u-columns", 2.5, 12)]
    four = Scene("named", "four-squares-12", centred(30, 20))
    for _ in range(4):
        four.part(rect(12, 12))
    six = Scene("named", "six-5-then-18", centred(30, 20))
    for _ in range(6):
        six.part(rect(5, 5))
    six.part(rect(18, 18))
    return scenes + [four, six]


# --- real crowns (read in place from the real data, never copied) --------------------------------

def real_scenes(realdata):
    folder = os.path.join(realdata, "stl")
    if not os.path.isdir(folder):
        return []
    crowns = sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.endswith("crown.stl"))
    preps = sorted(os.path.join(folder, f) for f in os.listdir(folder) if "pna" in f)
    if not crowns:
        return []
    scenes = []
    for count, with_preps in ((20, False), (45, False), (80, False), (30, True)):
        s = Scene("real", "real-%d%s" % (count, "-preps" if with_preps else ""), disc(46.5, 180),
                  rot_typ=1, nxn_del=3.0, offset=0.1)
        s.props.update({"nxn_thr": 2, "amo_thr": 2})
        s.props.pop("fre_max")
        s.props.pop("off_osc")
        if with_preps:
            for k, p in enumerate(preps):
                s.fixed.append(("prep%d" % k, RealMesh(p)))
        for k in range(count):
            s.parts.append(("crown%d" % k, RealMesh(crowns[k % len(crowns)], margin=1), "0,360"))
        scenes.append(s)
    return scenes


class RealMesh:
    def __init__(self, path, margin=0):
        self.path, self.margin = path, margin
