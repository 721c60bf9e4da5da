#!/usr/bin/env python3
"""A standing comparison of nesting builds: seeded random scenes by family, and the fixed cases
of earlier rounds, each run through `calvora nest` of every build given.

    bench/nesting/nestCompare.py NEW --vs TIME_ANCHOR [PARTS_ANCHOR] [--scenes N] [--seed S]
                                 [--timeout SEC] [--rounds R] [--jobs J] [--family F] [--keep DIR]
                                 [--cache DIR] [--realdata DIR] [--no-named]

NEW and the anchors are `calvora` programs (Release builds), each PATH or NAME=PATH. For each
scene it prints the parts each build placed, its overlaps (checked exactly: every placed part
against every fixed triangle, every other part and the nesting outline, see exactOverlap.py),
and its time. NEW does worse in a scene when
  - it places fewer parts than the better anchor (from 20 parts up, 5% fewer is allowed),
  - it takes more than 2 x TIME_ANCHOR's time + 0.5 s (the median of R rounds, run in turn;
    a scene over the limit is run twice more before it counts),
  - any of its parts overlaps, or it fails or runs past the time-out (default 120 s).
With the real data (--realdata, $CALVORA_REALDATA or ../shared/realdata beside the checkout),
scenes of 20 to 80 real crowns are added; there NEW must also give TIME_ANCHOR's result or place
more. PARTS_ANCHOR's results can be kept with --cache DIR and are reused while that build and the
scene stay the same (their times are marked *). It ends with every scene where NEW does worse,
the worst time ratio, a summary per family, and exits 1 when there is such a scene. E.g.
    bench/nesting/nestCompare.py build/release/bin/calvora --vs 60fdf1a=/x/calvora --scenes 150
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import exactOverlap  # noqa: E402
import sceneFamilies  # noqa: E402


REALDATA = os.environ.get("CALVORA_REALDATA") or \
    os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../shared/realdata"))


class Build:
    def __init__(self, spec):
        name, _, path = spec.rpartition("=")
        self.path = os.path.abspath(path)
        self.name = name or self.guess_name()
        folder = os.path.dirname(self.path)
        h = hashlib.sha256(self.path.encode())
        for f in sorted(os.listdir(folder)):
            st = os.stat(os.path.join(folder, f))
            h.update(b"%s %d %d" % (f.encode(), st.st_size, st.st_mtime_ns))
        self.key = h.hexdigest()[:16]

    def guess_name(self):
        parts = self.path.split(os.sep)
        return parts[parts.index("build") - 1] if "build" in parts[1:] else self.path


class Run:
    """One build's result on one scene."""

    def __init__(self):
        self.times, self.placed, self.overlaps, self.error, self.result = [], None, [], None, None
        self.cached, self.touches = False, 0

    @property
    def time(self):
        return statistics.median(self.times) if self.times else float("nan")


def run_once(build, scene_path, out_path, timeout, env):
    start = time.monotonic()
    try:
        p = subprocess.run([build.path, "nest", scene_path, "--out", out_path, "--quiet"], env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=timeout)
    except subprocess.TimeoutExpired:
        return timeout, "timed out"
    elapsed = time.monotonic() - start
    if p.returncode not in (0, 1):
        return elapsed, "exit %d: %s" % (p.returncode, p.stderr.decode(errors="replace").strip()[:200])
    return elapsed, None


def check(run, scene_path, out_path):
    with open(out_path, "rb") as f:
        run.result = f.read()
    area, parts = exactOverlap.read_result(scene_path, out_path)
    run.placed = sum(p.placed for p in parts)
    found = exactOverlap.overlaps(scene_path, out_path)
    deep = {frozenset((a, b)) for a, b, d in found if d > exactOverlap.TOUCH}
    run.overlaps = sorted(" / ".join(sorted(p)) for p in deep)
    run.touches = len({frozenset((a, b)) for a, b, d in found} - deep)


def scene_key(scene_path):
    """The scene's text and every mesh it names, as a key for results kept across runs."""
    h = hashlib.sha256()
    with open(scene_path, "rb") as f:
        text = f.read()
    h.update(text)
    folder = os.path.dirname(scene_path)
    for mesh in sorted(set(re.findall(rb'mesh="([^"]*)"', text))):
        path = os.path.join(folder, mesh.decode())
        st = os.stat(path)
        if os.path.isabs(mesh.decode()):
            h.update(b"%s %d %d" % (mesh, st.st_size, st.st_mtime_ns))
        else:
            with open(path, "rb") as f:
                h.update(f.read())
    return h.hexdigest()


class Cache:
    """Results of the parts-only anchors (the third build on), which never change for a build."""

    def __init__(self, folder):
        self.folder = folder
        if folder:
            os.makedirs(folder, exist_ok=True)

    def path(self, build, scene_path):
        return os.path.join(self.folder, "%s-%s.json" % (build.key, scene_key(scene_path)))

    def load(self, build, scene_path):
        if not self.folder or not os.path.exists(self.path(build, scene_path)):
            return None
        with open(self.path(build, scene_path)) as f:
            d = json.load(f)
        run = Run()
        run.times, run.placed, run.overlaps, run.error = d["times"], d["placed"], d["overlaps"], d["error"]
        run.touches = d.get("touches", 0)
        run.result = d["result"].encode() if d["result"] is not None else None
        run.cached = True
        return run

    def store(self, build, scene_path, run):
        if self.folder:
            d = dict(times=run.times, placed=run.placed, overlaps=run.overlaps, error=run.error, touches=run.touches,
                     result=run.result.decode() if run.result is not None else None)
            with open(self.path(build, scene_path), "w") as f:
                json.dump(d, f)


def measure(builds, scene_path, folder, args, cache):
    env = dict(os.environ, XDG_DATA_HOME=folder)
    env.pop("CALVORA_NEST_JOURNAL", None)
    runs = [Run() for _ in builds]
    for k in range(2, len(builds)):
        runs[k] = cache.load(builds[k], scene_path) or runs[k]
    base = scene_path[:-4]

    twins = [k for k in range(2, len(builds)) if builds[k].key == builds[0].key]
    for k in twins:
        if runs[k].cached:
            runs[0] = runs[k]

    def round_of(indices):
        for k in indices:
            if runs[k].error or runs[k].cached or k in twins:
                continue
            out = "%s.out%d.xml" % (base, k)
            elapsed, error = run_once(builds[k], scene_path, out, args.timeout, env)
            runs[k].times.append(elapsed)
            if error:
                runs[k].error = error
            elif runs[k].placed is None:
                try:
                    check(runs[k], scene_path, out)
                except Exception as e:  # whatever the build under test wrote, the comparison goes on
                    runs[k].error = "unreadable result %s: %s: %s" % (out, type(e).__name__, e)

    for _ in range(args.rounds):
        round_of(range(len(builds)))
    for _ in range(2):
        if not over_time(runs[0], runs[1]):
            break
        round_of((1, 0))
    for k in twins:
        if not runs[k].cached:
            runs[k] = runs[0]
    for k in range(2, len(builds)):
        if not runs[k].cached:
            cache.store(builds[k], scene_path, runs[k])
    return runs


def over_time(new, anchor):
    return anchor.error != "timed out" and new.time > 2 * anchor.time + 0.5


def verdict(scene, runs):
    """What NEW (runs[0]) does worse than the anchors (runs[1:]) in one scene."""
    new, worse = runs[0], []
    if new.error:
        return ["fails: " + new.error]
    anchor = runs[1]
    if scene.family == "real" and anchor.placed is not None and new.result != anchor.result \
            and new.placed <= anchor.placed:
        worse.append("another result than %d parts placed, and not more" % anchor.placed)
    done = [r.placed for r in runs[1:] if r.placed is not None]
    if done:
        best = max(done)
        allowed = best - (best * 5 // 100 if best >= 20 else 0)
        if new.placed < allowed:
            worse.append("places %d, the better anchor %d" % (new.placed, best))
    if over_time(new, runs[1]):
        worse.append("takes %.2f s, over 2 x %.2f s + 0.5 s" % (new.time, runs[1].time))
    if new.overlaps:
        worse.append("overlaps: " + "; ".join(new.overlaps[:5]))
    return worse


def cell(run):
    if run.error == "timed out" and run.cached:
        return "%6s %8s %3s" % ("-", "timeout*", "")
    if run.error == "timed out":
        return "%6s %8s %3s" % ("-", "timeout", "")
    if run.error:
        return "%6s %8s %3s" % ("-", "error", "")
    return "%6d %7.2f%1s %3s" % (run.placed, run.time, "*" if run.cached else "", len(run.overlaps) or "")


def ratio(runs):
    a = runs[1]
    return runs[0].time / a.time if a.placed is not None and a.time > 0 else float("nan")


def print_scene(scene, runs, worse):
    same = "same" if runs[0].result is not None and runs[0].result == runs[1].result else ""
    print("%-28s %-18s %s %6.2f %4s %s" % (scene.name, scene.family, " | ".join(cell(r) for r in runs), ratio(runs),
                                           same, "WORSE" if worse else ""), flush=True)
    for w in worse:
        print("    " + w, flush=True)
    for b, r in enumerate(runs):
        if r.touches:
            print("    build %d: %d touches no deeper than %g mm (rounding, not counted)" % (b, r.touches, exactOverlap.TOUCH))
        if r.error and r.error != "timed out":
            print("    build %d: %s" % (b, r.error), flush=True)


def summary(builds, results):
    print("\nper family (scenes; for each build: parts placed, seconds, scenes with overlaps; "
          "worst and median time ratio NEW/%s; scenes where NEW places more/fewer than each anchor; "
          "scenes worse)" % builds[1].name)
    head = "%-18s %4s " % ("family", "n") + " | ".join("%23s" % b.name[:23] for b in builds)
    head += " %7s %6s " % ("worst", "median") + " ".join("%9s" % ("+/- " + b.name[:5]) for b in builds[1:]) + " worse"
    print(head)
    families = sorted({s.family for s, _, _ in results})
    for fam in families + ["all"]:
        rows = [(s, r, w) for s, r, w in results if fam in ("all", s.family)]
        cols = []
        for b in range(len(builds)):
            done = [r[b] for _, r, _ in rows if r[b].placed is not None]
            cols.append("%7d %9.1f %5d" % (sum(r.placed for r in done), sum(r.time for r in done),
                                           sum(1 for r in done if r.overlaps)))
        ratios = [ratio(r) for _, r, _ in rows if r[0].placed is not None and ratio(r) == ratio(r)]
        line = "%-18s %4d " % (fam, len(rows)) + " | ".join("%23s" % c for c in cols)
        line += " %7.2f %6.2f " % (max(ratios, default=float("nan")), statistics.median(ratios) if ratios else float("nan"))
        for b in range(1, len(builds)):
            both = [(r[0].placed, r[b].placed) for _, r, _ in rows if r[0].placed is not None and r[b].placed is not None]
            line += "%9s " % ("%d/%d" % (sum(n > a for n, a in both), sum(n < a for n, a in both)))
        print(line + "%5d" % sum(1 for _, _, w in rows if w))


def scenes_of(args):
    scenes = [] if args.no_named else sceneFamilies.named_scenes()
    scenes += [sceneFamilies.random_scene(k, args.seed) for k in range(args.scenes)]
    if args.realdata:
        scenes += sceneFamilies.real_scenes(args.realdata)
    if args.family:
        scenes = [s for s in scenes if s.family in args.family]
    return scenes


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("new")
    parser.add_argument("--vs", nargs="+", required=True, metavar="ANCHOR")
    parser.add_argument("--scenes", type=int, default=150, help="random scenes (default 150)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--timeout", type=float, default=120)
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=1, help="scenes run at once (times are noisier)")
    parser.add_argument("--family", action="append", help="only this family (named: the fixed cases)")
    parser.add_argument("--no-named", action="store_true", help="leave out the fixed cases")
    parser.add_argument("--realdata", default=REALDATA if os.path.isdir(REALDATA) else None,
                        help="the real data folder, for scenes of real crowns (default: %s when there)" % REALDATA)
    parser.add_argument("--cache", help="keep the results of the parts-only anchors here, and reuse them")
    parser.add_argument("--keep", help="write the scenes and results here and keep them")
    args = parser.parse_args()
    builds = [Build(args.new)] + [Build(v) for v in args.vs]
    for b in builds:
        if not os.access(b.path, os.X_OK):
            parser.error("not a program: " + b.path)
    folder = args.keep or tempfile.mkdtemp(prefix="nestCompare-")
    os.makedirs(folder, exist_ok=True)
    print("builds: " + "; ".join("%d %s = %s" % (k, b.name, b.path) for k, b in enumerate(builds)))
    print("%-28s %-18s %s %6s" % ("scene", "family", " | ".join("%6s %8s %3s" % ("placed", "seconds", "ovl")
                                                                for _ in builds), "ratio"))
    scenes = scenes_of(args)
    cache = Cache(args.cache)

    def one(scene):
        path = scene.write(folder)
        runs = measure(builds, path, folder, args, cache)
        return scene, runs, verdict(scene, runs)

    results = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for scene, runs, worse in pool.map(one, scenes):
            print_scene(scene, runs, worse)
            results.append((scene, runs, worse))
    bad = [(s, w) for s, _, w in results if w]
    ratios = [(ratio(r), s.name) for s, r, _ in results if ratio(r) == ratio(r)]
    slow = [(ratio(r), s.name) for s, r, _ in results if ratio(r) == ratio(r) and r[1].time >= 1]
    names = (builds[0].name, builds[1].name)
    print("\nworst time ratio %s/%s: %.2f (%s)" % (names + max(ratios, default=(float("nan"), "-"))))
    print("worst where %s took 1 s or more: %.2f (%s)" % ((names[1],) + max(slow, default=(float("nan"), "-"))))
    print("scenes where %s does worse: %d of %d" % (builds[0].name, len(bad), len(results)))
    for s, w in bad:
        print("  %s (%s): %s" % (s.name, s.family, "; ".join(w)))
    summary(builds, results)
    if not args.keep:
        import shutil
        shutil.rmtree(folder, ignore_errors=True)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
