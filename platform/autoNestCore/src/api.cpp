// The flat interface: one request in process state, every call under one lock, nothing thrown.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include "request.h"

namespace {

// Guards the request and the journal strings below. It is not recursive, so a body run by guarded
// must not call an exported function or withRequest: it would wait on its own lock.
std::mutex gLock;
anc::request gRequest;
bool gJournalOn = false;
// The caller is handed a pointer into the copy, so entries added to gJournal later cannot move the
// text it is reading.
std::string gJournal, gJournalCopy;

// Expects gLock to be held. The calls note themselves before any check, so refused calls appear in
// the journal too.
void note(const std::string& entry)
{
    if (gJournalOn) gJournal += entry + "\n";
}

// Six significant digits, for the journal alone: 0.123456789 is written 0.123457, while SetAngle
// stores the full value.
std::string num(double v)
{
    char b[64];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

std::string landText(const nestLand* l)
{
    if (!l) return "null";
    return "in:" + std::to_string(l->in.count) + ",ou:" + std::to_string(l->ou.count);
}

// Runs body under the lock; any exception becomes -2.
template <class F> int32_t guarded(F body)
{
    try {
        // Taken inside the try, so that a failure to lock also comes out as -2.
        std::lock_guard<std::mutex> g(gLock);
        return body(gRequest);
    } catch (...) {
        // Nothing is rolled back: what the body had already changed in the request stays changed.
        return -2;
    }
}

bool open(const anc::request& r) { return r.params != nullptr; }

} // namespace

extern "C" {

int32_t SetParam(nestParameters* parameters)
{
    return guarded([&](anc::request& r) {
        note("SetParam()");
        r = anc::request();  // a null record ends the open request
        // The reset comes before this check, so a null record returns -1 and has still closed the
        // request.
        if (!parameters) return -1;
        // Only the address is kept: the caller's record must live as long as the request, since
        // each search passes it to searchSettings::of again.
        r.params = parameters;
        return 0;
    });
}

int32_t SetRonde(const nestLand* red, const nestLand* green)
{
    return guarded([&](anc::request& r) {
        note("SetRonde(" + landText(red) + ";" + landText(green) + ")");
        if (!open(r)) return -1;
        // One flag goes through both regionOf calls. If it ends false the call returns -3, but the
        // blank is stored all the same, unlike after -1.
        bool whole = true;
        r.blankRed = anc::indexedRegion(anc::regionOf(red, whole));
        r.blankGreen = anc::indexedRegion(anc::regionOf(green, whole));
        r.blankWhole = whole;
        r.blankRedMeetsGreen = anc::intersectionArea(r.blankRed.shape, r.blankGreen.shape.paths) > 0;
        r.nofits.clear();
        return whole ? 0 : -3;
    });
}

int32_t SetLands(const nestLand* red, const nestLand* green)
{
    return guarded([&](anc::request& r) {
        note("SetLands(" + landText(red) + ";" + landText(green) + ")");
        if (!open(r)) return -1;
        bool whole = true;
        // A part given by a mesh has one outline for both: it is united and its specks are
        // covered once.
        const bool same = anc::sameLand(red, green);
        anc::region given = anc::regionOf(red, whole);
        // With one outline for both, green is left empty and the flag tells takeLand so; an empty
        // green alone would look like a part without one.
        anc::region other = same ? anc::region{} : anc::regionOf(green, whole);
        anc::takeLand(r, std::move(given), std::move(other), same);
        r.landWhole = whole;
        r.haveLand = true;
        return whole ? 0 : -3;
    });
}

int32_t SetIdent(void)
{
    return guarded([&](anc::request& r) {
        note("SetIdent()");
        if (!open(r)) return -1;
        // The box of both, read in place: a land of thousands of specks is not copied for it.
        anc::box all;
        for (const anc::region* g : {&r.red, &r.green})
            for (const ClipperLib::Path& p : g->paths)
                for (const ClipperLib::IntPoint& q : p) all.add(q.X / anc::kScale, q.Y / anc::kScale);
        // The pivot of the placement, in the caller's units: a box from 10 to 30 gives 20. It is
        // read from the land as it stands, so SetLands has to come first; with no points it is 0.
        r.px = all.empty() ? 0 : (all.x0 + all.x1) / 2;
        r.py = all.empty() ? 0 : (all.y0 + all.y1) / 2;
        r.place = anc::placement{};
        r.placed = anc::whole(r);
        r.localLimit = -1;
        return 0;
    });
}

// Changes nothing in the request and only tells whether one is open.
int32_t SetMagnet(void)
{
    return guarded([&](anc::request& r) {
        note("SetMagnet()");
        return open(r) ? 0 : -1;
    });
}

int32_t AddLands(void)
{
    return guarded([&](anc::request& r) {
        note("AddLands()");
        if (!open(r) || !r.haveLand) return -1;
        anc::addToFixedSet(r);
        return 0;
    });
}

int32_t SetAngIv(const double* left, const double* right, int32_t count)
{
    return guarded([&](anc::request& r) {
        note("SetAngIv(" + std::to_string(count) + ")");
        if (!open(r)) return -1;
        // Emptied before the arrays are checked, so a count of 0 clears the list and a refused
        // call does too.
        r.intervals.clear();
        if (count > 0 && (!left || !right)) return -1;
        // Unusable pairs are dropped without an error: (0, 0), (90, 45), (10, 20) leaves (0, 0)
        // and (10, 20), as equal ends are kept.
        for (int32_t k = 0; k < count; ++k)
            if (std::isfinite(left[k]) && std::isfinite(right[k]) && left[k] <= right[k])
                r.intervals.emplace_back(left[k], right[k]);
        return 0;
    });
}

int32_t SetRotat(const int32_t* mode)
{
    return guarded([&](anc::request& r) {
        note("SetRotat(" + (mode ? std::to_string(*mode) : std::string("null")) + ")");
        if (!open(r) || !mode) return -1;
        r.mode = *mode;
        return 0;
    });
}

int32_t GetAngle(double* angle)
{
    return guarded([&](anc::request& r) {
        note("GetAngle()");
        if (!open(r) || !angle) return -1;
        double a = 0;
        // On 1 the caller's angle is left untouched.
        if (!anc::smallestBoxAngle(r, anc::searchSettings::of(r.params), a)) return 1;
        *angle = a;
        return 0;
    });
}

int32_t SetAngle(const double* angle)
{
    return guarded([&](anc::request& r) {
        note("SetAngle(" + (angle ? num(*angle) : std::string("null")) + ")");
        if (!open(r) || !angle) return -1;
        // An infinite or NaN angle becomes 0 and the call still succeeds.
        r.startAngle = std::isfinite(*angle) ? *angle : 0;
        return 0;
    });
}

int32_t Set_NxN(void)
{
    return guarded([&](anc::request& r) {
        note("Set_NxN()");
        if (!open(r)) return -1;
        // Done before anything is measured against the fixed set; the other searches and the
        // overlap queries keep the same order.
        anc::coverFixedSet(r);
        return anc::localSearch(r, anc::searchSettings::of(r.params)) ? 0 : 1;
    });
}

// The argument reaches only the journal, as in the other calls that take a reserved one.
int32_t Fit_NxN(int32_t reserved)
{
    return guarded([&](anc::request& r) {
        note("Fit_NxN(" + std::to_string(reserved) + ")");
        if (!open(r)) return -1;
        anc::coverFixedSet(r);
        return anc::gridSearch(r, anc::searchSettings::of(r.params)) ? 0 : 1;
    });
}

int32_t Fit_Amo(int32_t reserved)
{
    return guarded([&](anc::request& r) {
        note("Fit_Amo(" + std::to_string(reserved) + ")");
        if (!open(r)) return -1;
        anc::coverFixedSet(r);
        anc::patternSearch(r, anc::searchSettings::of(r.params));
        // Here 0 means that the search ran, not that it found a place as in Fit_NxN; GetOverl
        // tells how the part lies.
        return 0;
    });
}

namespace {
// What the searches count as none is none to the caller too: a place found free can touch a
// cover's film by a square unit of the grid, and a caller that accepts no overlap at all would
// reject it.
double currentOverlap(const anc::request& r)
{
    // Without a land or a placement the answer is larger than any limit a caller may compare it
    // with, so it cannot pass for a free place.
    if (!r.haveLand || !r.placed) return DBL_MAX;
    const double o = anc::overlapAt(r, r.place);
    // The limit itself still counts as none; anything above it is returned in full, not reduced by
    // it.
    return o <= anc::kNoOverlap ? 0 : o;
}
} // namespace

int32_t GetOverl(double* overlap)
{
    return guarded([&](anc::request& r) {
        note("GetOverl()");
        if (!open(r) || !overlap) return -1;
        anc::coverFixedSet(r);
        *overlap = currentOverlap(r);
        return 0;
    });
}

int32_t Fit_Fre(int32_t reserved)
{
    return guarded([&](anc::request& r) {
        note("Fit_Fre(" + std::to_string(reserved) + ")");
        if (!open(r)) return -1;
        anc::coverFixedSet(r);
        anc::overlapReduction(r, anc::searchSettings::of(r.params));
        return 0;
    });
}

int32_t Fit_Fre_(int32_t reserved)
{
    return guarded([&](anc::request& r) {
        note("Fit_Fre_(" + std::to_string(reserved) + ")");
        if (!open(r)) return -1;
        anc::coverFixedSet(r);
        anc::overlapReduction(r, anc::searchSettings::of(r.params));
        return 0;
    });
}

int32_t DetOverl(double* overlap, int32_t reserved)
{
    return guarded([&](anc::request& r) {
        note("DetOverl(" + std::to_string(reserved) + ")");
        if (!open(r) || !overlap) return -1;
        anc::coverFixedSet(r);
        *overlap = currentOverlap(r);
        return 0;
    });
}

int32_t GetTrafo(double* m)
{
    return guarded([&](anc::request& r) {
        note("GetTrafo()");
        if (!open(r) || !m) return -1;
        const anc::motion mo = anc::motion::of(r.place, r.px, r.py);
        // Row by row, with the shift in the last column. For c = 0, s = 1, ox = 5, oy = 7 the
        // point (2, 0) goes to (5, 9). The caller's array must hold 16 values.
        const double t[16] = {mo.c, -mo.s, 0, mo.ox, mo.s, mo.c, 0, mo.oy, 0, 0, 1, 0, 0, 0, 0, 1};
        for (int k = 0; k < 16; ++k) m[k] = t[k];
        return 0;
    });
}

void anc_setJournal(int32_t on)
{
    std::lock_guard<std::mutex> g(gLock);
    gJournalOn = on != 0;
    // Cleared when switching off as well, so the journal has to be read before that.
    gJournal.clear();
}

const char* anc_journal(void)
{
    std::lock_guard<std::mutex> g(gLock);
    gJournalCopy = gJournal;
    // Valid until the next call of anc_journal, which overwrites the copy.
    return gJournalCopy.c_str();
}

} // extern "C"

// The debug dumps need the state too.
namespace anc {
// The body works on the live request under the lock; an empty function throws when called and so
// gives -2.
int32_t withRequest(const std::function<int32_t(request&)>& body) { return guarded(body); }
// Takes no lock, so that a body run by withRequest can call it while gLock is held.
void journal(const std::string& entry)
{
    if (gJournalOn) gJournal += entry + "\n";
}
} // namespace anc
