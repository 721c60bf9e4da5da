// The state of the one request the kernel serves, and the measures and searches over it.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "contact.h"
#include "crew.h"
#include "nofit.h"

namespace anc {

// A region of the fixed set as it was added, placed, its specks not covered.
struct fixedSource {
    // Shared with the current land's given form while that stays where it was given: a cloud
    // of specks is held once.
    std::shared_ptr<const region> given;
    bool specks = false;  // it holds specks a cover may join, so its cover depends on the size
    double debris = 0;    // the debris size its covered form in the fixed set was built for
    std::vector<std::pair<double, fixedItem>> others;  // its covers for other sizes, lately used
    size_t twin = SIZE_MAX;  // a green region that is a red one (its index): it takes that one's covers
};

struct request {
    nestParameters* params = nullptr;  // the caller's record, in place until the request ends
    indexedRegion blankRed, blankGreen;
    bool blankRedMeetsGreen = false;  // the fixture area covers some of the area parts may use
    bool blankWhole = true;           // every ring of the blank lies on the grid
    // The fixed set with its specks covered for the current land, and each region as added.
    std::vector<fixedItem> fixedReds, fixedGreens;
    std::vector<fixedSource> fixedRedSources, fixedGreenSources;
    // The current land with its specks covered, and as given; its pivot (box centre at
    // SetIdent) and placement.
    region red, green;
    std::shared_ptr<const region> givenRed, givenGreen;  // green is red where both are one outline
    double debris = 0;  // the current land's debris size: specks are covered up to it
    double landDebris = 0;  // the size the land sets; a grid deciding alone covers finer
    bool haveLand = false;
    bool landWhole = true;    // every ring of the current land lies on the grid
    double px = 0, py = 0;
    placement place;
    bool placed = true;       // false after a search that found no place
    int32_t mode = 0;
    std::vector<std::pair<double, double>> intervals;  // degrees
    double startAngle = 0;
    double localLimit = -1;   // moves from the identity limited to this when >= 0
    std::vector<nofitUnion> nofits;  // for the turned lands searched lately
    // The outer contours of the fixed set's red regions as given, counted over its first sources.
    size_t givenOuters = 0, givenOutersOf = 0;
};

// Takes the current land's regions as given (SetLands): its debris size, and its regions with
// their specks covered up to it. With same, green is red's outline and the one given is not read.
void takeLand(request& r, region red, region green, bool same);
// Adds the current land, moved by its placement, to the fixed set (AddLands).
void addToFixedSet(request& r);
// Brings the fixed set's covers to the current land's debris size, before it is searched or
// measured. Lands that are only added to the fixed set are never searched: the fixed set keeps
// the covers of the last land that was.
void coverFixedSet(request& r);

// Whether the blank and the current land reached the grid whole. A ring left out would be
// missing from every measure, and a land placed without it could lie anywhere.
inline bool whole(const request& r) { return r.blankWhole && r.landWhole; }

// The overlap measure of the current land at p (see the interface header).
double overlapAt(const request& r, const placement& p);
// The same for the land's regions turned, then shifted by (dx, dy) grid steps: 0 at once where
// no outline meets another, else Clipper's areas.
double measureAt(const request& r, const movingRegion& green, const movingRegion& red, ClipperLib::cInt dx,
                 ClipperLib::cInt dy);
// The measure there, or -1 when its floor (written to floor) is above limit.
double measureAbove(const request& r, const movingRegion& green, const movingRegion& red, ClipperLib::cInt dx,
                    ClipperLib::cInt dy, double limit, double& floor);
// True when a solid contour of a red fixed region lies wholly inside the green region shifted by
// (dx, dy), with no outline near it: the measure there counts all of its area, far above none.
bool solidInside(const request& r, const movingRegion& green, ClipperLib::cInt dx, ClipperLib::cInt dy);
// A value the measure there is sure to reach (0 when nothing is known), without Clipper.
double measureFloor(const request& r, const movingRegion& green, const movingRegion& red, ClipperLib::cInt dx,
                    ClipperLib::cInt dy);
// A shape of the land turned about the pivot; then shifted by the placement's translation in
// whole grid steps. Every search, measure and the fixed set place the land this way, so that a
// place found free is free when measured again and when added.
region turnedShape(const request& r, const region& shape, double angle);
region placedShape(const request& r, const region& shape, const placement& p);
// The land turned about its pivot and moved by p, ready for measureAt with no shift.
struct movedLand {
    movingRegion green, red;
};
movedLand landAt(const request& r, const placement& p);

// Overlaps at or below this (a square unit of the grid is 1e-12) count as none.
constexpr double kNoOverlap = 1e-9;

// Parameters with their guards applied.
struct searchSettings {
    double nxnDel, amoDel, amoEps, freDel, freEps, locDel, locLen, rotDwi;
    int amoCount, freCount, nxnThreads, amoThreads;
    double coX, coY, ciX, ciY;
    double bx0, by0, bx1, by1;
    bool overlapAccepted;  // the caller takes a part with some overlap (fre_max > 0)
    static searchSettings of(const nestParameters* p);
};

// The angles a search tries in the current mode.
std::vector<double> modeAngles(const request& r, const searchSettings& s);

// False when the grid cannot be searched (no land, a bad box, too many cells).
bool gridSearch(request& r, const searchSettings& s);
bool localSearch(request& r, const searchSettings& s);
void patternSearch(request& r, const searchSettings& s);
void overlapReduction(request& r, const searchSettings& s);
// The angle of the smallest box among the mode's angles.
bool smallestBoxAngle(const request& r, const searchSettings& s, double& angle);

} // namespace anc

namespace anc {
// Runs body on the request under the kernel's lock; an exception becomes -2.
int32_t withRequest(const std::function<int32_t(request&)>& body);
// Adds a line to the call journal when it is on (under the lock).
void journal(const std::string& entry);
} // namespace anc
