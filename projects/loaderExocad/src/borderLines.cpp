// Border lines of full dentures: the longest element preparations, or the mesh's open boundary.
#include <algorithm>
#include <map>
#include <utility>
#include "partFields.h"
#include "partLoaderExocad.h"
#include "qx/logObject.h"
#include "qxGeo/logObjects.h"
#include "qxGeo/mesh3dManipulator.h"
#include "qxGeo/meshfactory.h"

namespace qxdental {

namespace {

using edge = std::pair<uint32_t, uint32_t>;

qx::string number(long long n) { return qx::toString(n); }

// One line per edge, each number preceded by a blank: edge (0, 1) gives " 0 1". Used for the debug
// dumps.
qx::string edgeLines(const std::vector<edge>& edges) {
    qx::string t;
    // Appended piece by piece: g++ 12 at -O3 warns wrongly about " " + text.
    for (const edge& e : edges) {
        t += u" ";
        t += number(e.first);
        t += u" ";
        t += number(e.second);
        t += u"\n";
    }
    return t;
}

// Edges used by an odd number of triangles, each (smaller, larger), ascending.
std::vector<edge> boundaryEdges(const qxGeo::mesh3d& mesh) {
    // Edges are compared by vertex index, not by position, so neighbouring triangles must share
    // their vertices in the point table; otherwise their common edge would count as open on both
    // sides.
    std::vector<edge> all;
    all.reserve(mesh.nrOfPatches() * 3);
    for (const auto& t : mesh.patches())
        for (const auto& [a, b] : {edge{t[0], t[1]}, edge{t[1], t[2]}, edge{t[0], t[2]}})
            all.push_back(a < b ? edge{a, b} : edge{b, a});
    // Brings equal edges next to each other, so that the loop below can count each edge as one
    // run. It also gives the ascending order simpleLoops relies on for its start edges.
    std::sort(all.begin(), all.end());
    std::vector<edge> odd;
    for (size_t k = 0; k < all.size();) {
        size_t run = k;
        while (run < all.size() && all[run] == all[k]) ++run;
        // Triangles (0,1,2) and (1,2,3) sort to 01, 02, 12, 12, 13, 23. The run of 12 has length 2
        // and drops out; 01, 02, 13 and 23 remain as the boundary.
        if ((run - k) % 2 == 1) odd.push_back(all[k]);
        k = run;
    }
    return odd;
}

// Splits the boundary into simple closed loops of oriented edges. Each walk starts at the
// smallest unused edge (a, b), goes from a to b and at every vertex leaves by the unused edge to
// the smallest neighbour; a walk that comes back to a vertex it passed closes the loop from
// there. For a boundary of one loop this is the loop from its smallest edge, a towards b.
std::vector<std::vector<edge>> simpleLoops(const std::vector<edge>& edges) {
    // Each edge is entered once per direction, and both entries carry the same id, its index in
    // edges. Marking that id used therefore blocks the edge both ways.
    struct halfEdge { uint32_t from, to; size_t id; };
    std::vector<halfEdge> adj;
    adj.reserve(edges.size() * 2);
    uint32_t top = 0;
    for (size_t k = 0; k < edges.size(); ++k) {
        adj.push_back({edges[k].first, edges[k].second, k});
        adj.push_back({edges[k].second, edges[k].first, k});
        // The second vertex of an edge is the larger one, so it alone decides the size of the
        // vertex tables.
        top = std::max(top, edges[k].second);
    }
    // Puts the half-edges of one vertex side by side with the smallest neighbour first, which is
    // what lets nextFrom simply take the first unused one.
    std::sort(adj.begin(), adj.end(), [](const halfEdge& x, const halfEdge& y) {
        return x.from != y.from ? x.from < y.from : x.to < y.to;
    });
    constexpr size_t none = size_t(-1);
    std::vector<size_t> cursor(size_t(top) + 1, none);  // vertex -> first of its half-edges not known used
    // Runs backwards so that the lowest index of each vertex is written last and remains.
    for (size_t k = adj.size(); k-- > 0;) cursor[adj[k].from] = k;
    std::vector<size_t> onPath(size_t(top) + 1, none);  // vertex -> index of the path edge leaving it
    std::vector<char> used(edges.size(), 0);

    // Gives the unused half-edge to the smallest neighbour, or null when the vertex has none left.
    // The cursor only moves forward, which is right because used is never reset, and keeps the
    // total work linear in the number of half-edges.
    auto nextFrom = [&](uint32_t v) -> const halfEdge* {
        size_t& c = cursor[v];
        if (c == none) return nullptr;
        while (c < adj.size() && adj[c].from == v && used[adj[c].id]) ++c;
        // The cursor may have run on into the next vertex's half-edges, hence the second check of
        // from.
        return c < adj.size() && adj[c].from == v ? &adj[c] : nullptr;
    };

    std::vector<std::vector<edge>> loops;
    std::vector<edge> path;
    // For the edges 01, 02, 13 and 23 the walk starts with 0 to 1, goes on to 3, 2 and back to 0,
    // and closes one loop of four edges. The remaining start edges are then used already and are
    // skipped.
    for (size_t start = 0; start < edges.size(); ++start) {
        if (used[start]) continue;
        path.assign(1, edges[start]);
        used[start] = 1;
        onPath[edges[start].first] = 0;
        uint32_t at = edges[start].second;
        while (!path.empty()) {
            // Reaching a vertex that a path edge leaves from closes a loop. With the path 0-1,
            // 1-2, 2-3, 3-1 the walk is at 1, whose entry is 1: the last three edges form the
            // loop, 0-1 stays, and the walk continues from 1.
            if (const size_t from = onPath[at]; from != none) {
                // Closed: the edges from the earlier visit on form one loop.
                std::vector<edge> loop(path.begin() + long(from), path.end());
                // Must be cleared before the walk goes on; a stale entry would point at edges no
                // longer on the path and close a false loop later.
                for (const edge& e : loop) onPath[e.first] = none;
                path.resize(from);
                loops.push_back(std::move(loop));
                // The walk is back at its start vertex; edges still unused there are picked up by
                // a later start.
                if (path.empty()) break;
            }
            const halfEdge* h = nextFrom(at);
            if (!h) break;  // an open end (odd boundary degree): the rest is no loop
            used[h->id] = 1;
            onPath[at] = path.size();
            path.push_back({h->from, h->to});
            at = h->to;
        }
        // Clears what an open walk left behind, since onPath is shared by all walks. After a
        // closed walk the path is empty and nothing is done.
        for (const edge& e : path) onPath[e.first] = none;
    }
    return loops;
}

// The loop's last edge leads back to its first vertex, so the sum is the full circumference
// without an extra closing piece.
double loopLength(const qxGeo::mesh3d& mesh, const std::vector<edge>& loop) {
    double l = 0;
    for (const edge& e : loop) l += mesh.pointAtTableOffset(e.first).distanceTo(mesh.pointAtTableOffset(e.second));
    return l;
}

void dump(qxlog::logger* log, const char* fn, const qx::sharedPtr<qxlog::logObject>& o) {
    qxlog::log_debug(log, u"", __FILE__, __LINE__, fn, o);
}

} // namespace

// Finds the longest open boundary loop of the mesh. False for a missing or empty mesh, for one
// without boundary edges and when no walk closes; out is written only on success.
bool partLoaderExocad::findBoundary(const qx::sharedPtr<qxGeo::mesh3d>& mesh, qxGeo::polyline3d& out) {
    qxlog::logger* log = qxlog::logManager::getLogger(u"partLoaderExocad::findBoundary");
    const bool debug = log->isLoggingAllowed(qxlog::debug);
    if (!mesh || mesh->nrOfPatches() == 0) return false;
    const std::vector<edge> edges = boundaryEdges(*mesh);
    if (debug)
        dump(log, "partLoaderExocad::findBoundary",
             qxlog::logStringToTxt::create(u"\\partLoaderExocad\\PatchTableIndizes.txt", edgeLines(edges), true));
    if (edges.empty()) return false;

    const std::vector<std::vector<edge>> loops = simpleLoops(edges);
    const std::vector<edge>* longest = nullptr;
    // Below any length, so that even a loop of length 0 is accepted. Of loops equally long the
    // first one found wins.
    double best = -1;
    for (const auto& loop : loops)
        if (const double l = loopLength(*mesh, loop); l > best) {
            best = l;
            longest = &loop;
        }
    if (!longest) return false;
    qxGeo::polyline3d poly;
    // A loop of n edges gives n + 1 points: the start of the first edge and then the end of each
    // edge, so the last point repeats the first and the polyline is closed.
    poly.reserve(longest->size() + 1);
    poly.addPoint(mesh->pointAtTableOffset(longest->front().first));
    for (const edge& e : *longest) poly.addPoint(mesh->pointAtTableOffset(e.second));
    if (debug) {
        dump(log, "partLoaderExocad::findBoundary",
             qxlog::logStringToTxt::create(u"\\partLoaderExocad\\PatchTableIndizesSorted.txt", edgeLines(*longest), true));
        dump(log, "partLoaderExocad::findBoundary",
             qxGeo::logPoly3dToBnd::create(u"\\partLoaderExocad\\borderPointsSorted.bnd", poly));
    }
    out = std::move(poly);
    return true;
}

// Acts on full dentures only, so the part type must be set before the call. A single element
// preparation is kept as it is, of several only the longest stays, and with none a line is made
// from the mesh's open boundary.
void partLoaderExocad::calcBorderLines(const qx::refPtr<part>& p) {
    const char* fn = "partLoaderExocad::calcBorderLines";
    qxlog::logger* log = qxlog::logManager::getLogger(u"partLoaderExocad::calcBorderLines");
    const bool debug = log->isLoggingAllowed(qxlog::debug);
    const uint16_t type = readPartType(*p).typeIndex();
    if (type != partTypes::lowerDenture.index() && type != partTypes::upperDenture.index()) return;
    const size_t n = p->countElementPreps();
    if (n == 1) return;

    if (n >= 2) {
        // Keyed by length, so the last entry is the longest. Of equally long lines only the first
        // position is kept, which affects just the debug list, not which lines are deleted.
        std::map<double, uint32_t> lengths;
        uint32_t pos = 0;
        for (const qx::refPtr<prepLine>& l : p->prepLines()) {
            // Counts lines of every type from 1, so the number in the dump is the position among
            // all preparation lines.
            ++pos;
            if (l->preparationType() == 1) lengths.emplace(readPoly(*l)->length(), pos);
        }
        if (debug) {
            qx::string t;
            for (const auto& [len, at] : lengths) {
                t += u" ";
                t += number(at);
                t += u"  ";
                t += qx::toString(len);
                t += u"\n";
            }
            dump(log, fn, qxlog::logStringToTxt::create(u"\\partLoaderExocad\\calcBorderLines\\PreplinesLength.txt", t,
                                                        false));
        }
        // The very value length() returned, not a rounded one, so the exact comparison below
        // recognises the longest line again. Several lines of exactly this length all stay.
        const double longest = lengths.empty() ? 0.0 : lengths.rbegin()->first;
        // Collected first and deleted afterwards, so that the part's lines are not changed while
        // they are being walked.
        std::vector<qx::refPtr<prepLine>> shorter;
        for (const qx::refPtr<prepLine>& l : p->prepLines())
            if (l->preparationType() == 1 && readPoly(*l)->length() != longest) shorter.push_back(l);
        for (const qx::refPtr<prepLine>& l : shorter) p->deletePrepLine(l);
        return;
    }

    qx::sharedPtr<qxGeo::mesh3d> mesh;
    qxGeo::meshfactory::readMeshFromFile(m_file, 0.01, mesh, true, 0x3E00);
    if (debug) {
        qxGeo::mesh3d copy;
        qxGeo::mesh3dManipulator m(copy);
        m.reserve(mesh->nrOfPoints(), mesh->nrOfPatches());
        for (const auto& pt : mesh->points()) m.addPoint(pt);
        for (const auto& t : mesh->patches()) m.addPatch(t);
        dump(log, fn, qxGeo::logMeshToStl::create(u"\\partLoaderExocad\\mesh.stl", copy));
    }
    qxGeo::polyline3d border;
    // When no boundary is found the part simply gets no border line; this is not treated as an
    // error.
    if (findBoundary(mesh, border)) {
        auto line = prepLine::create(qx::const_sharedPtr<qxGeo::polyline3d>(qx::makeShared<qxGeo::polyline3d>(border)),
                                     false);
        // The same type that the branch above selects as an element preparation.
        line->setPreparationType(1);
        p->addPrepLine(line);
    }
    if (debug) {
        long long i = 0;
        for (const qx::refPtr<prepLine>& l : p->prepLines())
            dump(log, fn,
                 qxGeo::logPoly3dToBnd::create(u"\\partLoaderExocad\\calcBorderLines\\" + number(i++) + u"_prep.bnd",
                                               *readPoly(*l)));
    }
}

} // namespace qxdental
