// The current land and the fixed set, their specks covered up to the current land's debris
// size: a gap that land fits through is never covered, however wide the grid step.
#include <algorithm>
#include "request.h"
#include "specks.h"

namespace anc {

namespace {

constexpr size_t kOtherCovers = 16;  // kept beside the one in use: lands of a few sizes alternate, each searched at three or more

// Brings the covered forms whose specks a cover at the current size would treat otherwise to
// that size: from the covers kept, or built; each indexed. A twin shares the cover of its red
// region, already brought to the size (a part given by a mesh has one outline for both: covered
// and indexed once), and keeps it as the others keep their covers.
void coverFor(const request& r, std::vector<fixedItem>& items, std::vector<fixedSource>& sources)
{
    for (size_t k = 0; k < items.size(); ++k) {
        fixedSource& s = sources[k];
        if (s.specks && s.debris != r.debris) {
            auto kept = std::find_if(s.others.begin(), s.others.end(), [&](const auto& o) { return o.first == r.debris; });
            fixedItem next;
            if (kept != s.others.end()) {
                next = std::move(kept->second);
                s.others.erase(kept);
            } else {
                next = s.twin != SIZE_MAX ? r.fixedReds[s.twin]
                                          : std::make_shared<indexedRegion>(coveredSpecks(*s.given, r.debris));
                if (s.others.size() == kOtherCovers) s.others.erase(s.others.begin());
            }
            s.others.emplace_back(s.debris, std::move(items[k]));
            items[k] = std::move(next);
            s.debris = r.debris;
        }
        items[k]->index();
    }
}

// Adds one region of the current land, placed, with its cover (built here unless the land
// stays where it was given, where its cover is the current one), indexed when next searched.
void add(const request& r, const std::shared_ptr<const region>& given, const region& covered,
         std::vector<fixedItem>& items, std::vector<fixedSource>& sources)
{
    if (given->empty()) return;
    const bool stays = r.place.angle == 0 && r.place.tx == 0 && r.place.ty == 0;
    const auto placed = stays ? given : std::make_shared<const region>(placedShape(r, *given, r.place));
    const double step = searchSettings::of(r.params).nxnDel;
    const bool specks = holdsSpecks(*placed, step);
    items.push_back(std::make_shared<indexedRegion>(
        indexedRegion::unindexed(stays ? covered : specks ? coveredSpecks(*placed, r.debris) : *placed)));
    sources.push_back({placed, specks, r.debris, {}});
}

} // namespace

void takeLand(request& r, region red, region green, bool same)
{
    r.debris = r.landDebris = debrisSize(red, same ? red : green, searchSettings::of(r.params).nxnDel);
    r.red = coveredSpecks(red, r.debris);
    r.green = same ? r.red : coveredSpecks(green, r.debris);
    r.givenRed = std::make_shared<const region>(std::move(red));
    // One outline for both is kept once: a cloud of specks is not copied for green.
    r.givenGreen = same ? r.givenRed : std::make_shared<const region>(std::move(green));
}

void coverFixedSet(request& r)
{
    coverFor(r, r.fixedReds, r.fixedRedSources);
    coverFor(r, r.fixedGreens, r.fixedGreenSources);
}

void addToFixedSet(request& r)
{
    // Indexed here; a search of a land of another debris size brings the covers to its size.
    add(r, r.givenRed, r.red, r.fixedReds, r.fixedRedSources);
    if (r.givenRed->empty() || (r.givenGreen != r.givenRed && r.givenGreen->paths != r.givenRed->paths)) {
        add(r, r.givenGreen, r.green, r.fixedGreens, r.fixedGreenSources);
        return;
    }
    // The same region as red, placed the same way: its cover is red's, at every size.
    r.fixedGreens.push_back(r.fixedReds.back());
    // It needs no region of its own: its covers are red's.
    const fixedSource& red = r.fixedRedSources.back();
    r.fixedGreenSources.push_back({std::make_shared<const region>(), red.specks, red.debris, {}, r.fixedReds.size() - 1});
}

} // namespace anc
