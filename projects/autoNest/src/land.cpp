/*
 * Converts polylines to owned point rings, exposes them to the kernel as a C record and writes
 * them as text. The record only borrows the points, so the landBuffer must outlive its use.
 */
#include "land.h"
#include "textFormat.h"
#include "qx/file.h"

namespace qxdental {

ringPoints toLandRing(const qxGeo::polyline2d& p)
{
    ringPoints r;
    r.reserve(p.nrOfPoints());
    for (const qxGeo::point2d& q : p) r.push_back({q.x(), q.y()});
    return r;
}

namespace {
void view(const std::vector<ringPoints>& rings, std::vector<landRing>& out, landRingList& list)
{
    out.clear();
    for (const ringPoints& r : rings)
        out.push_back({const_cast<landPoint*>(r.data()), static_cast<int32_t>(r.size())});
    // Taken after the loop, because push_back may move the array while it grows.
    list.rings = out.data();
    list.count = static_cast<int32_t>(out.size());
}

void appendBlock(std::string& s, const char* tag, const std::vector<ringPoints>& rings)
{
    // Numbering starts at 0 for each tag: two in rings and one ou ring give in_0, in_1 and ou_0.
    for (size_t k = 0; k < rings.size(); ++k) {
        s += '<';
        s += tag;
        s += '_';
        appendInt(s, static_cast<int32_t>(k));
        s += ">\n";
        for (const landPoint& p : rings[k]) {
            appendFixed(s, p.x);
            s += ' ';
            appendFixed(s, p.y);
            s += " 0.0\n";
        }
        s += "</";
        s += tag;
        s += '_';
        appendInt(s, static_cast<int32_t>(k));
        s += ">\n";
    }
}
} // namespace

// The views are rebuilt on each call, so after a change to the rings the record must be fetched
// again.
const nestLand* landBuffer::record() const
{
    view(mIn, mInView, mRecord.in);
    view(mOu, mOuView, mRecord.ou);
    return &mRecord;
}

void writeLandFile(const qx::string& path, const landBuffer& land)
{
    std::string text;
    appendBlock(text, "in", land.in());
    appendBlock(text, "ou", land.ou());
    std::string narrow;
    try {
        narrow = qx::file(path).utf8();
    } catch (...) {
        return;  // a name the system cannot take (a zero in it)
    }
    writeTextFile(narrow, text);
}

} // namespace qxdental
