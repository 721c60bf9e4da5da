/*
 * Prints each screw channel of a part to standard output: first a summary line, then one line per
 * cylinder, then up to two hints. The cylinders come from the channel's own accessors, the hints
 * from its named properties. A hint that is absent or holds another type is left out, and a part
 * without channels prints nothing.
 */
#include "channelReport.h"
#include <cstdio>
#include <string>
#include "factValues.h"
#include "outputText.h"
#include "qx/convert.h"

namespace calvora {

namespace {

const char* yesNo(bool b) { return b ? "yes" : "no"; }

} // namespace

void printScrewChannels(const qxdental::part& p) {
    for (const auto& c : p.screwChannels()) {
        std::printf("screw channel: %zu cylinders, angled %s, without cavity cylinder %s\n", c->nrOfCylinders(),
                    yesNo(c->isAngledScrewChannel()), yesNo(c->isAngledScrewChannelWithoutCavityCylinder()));
        for (size_t i = 0; i < c->nrOfCylinders(); ++i) {
            const qxGeo::cylinder y = c->cylinderAt(i, false);
            // Scaled to unit length, so the line gives direction only; the extent is printed as
            // height.
            const qxGeo::vector3d a = y.axis().normalized();
            std::printf("channel cylinder: base %s, axis %s, radius %s, height %s\n",
                        factPoint(y.centre()).c_str(), factVector(a).c_str(), factNumber(y.radius()).c_str(),
                        factNumber(y.height()).c_str());
        }
        // The local value must outlive the pointer taken from it below. Names "a" and "b" print as
        // "a | b".
        const qx::genericValue names = c->get(u"hint_name");
        if (const auto* list = names.ptr<std::vector<qx::string>>()) {
            std::string all;
            for (size_t k = 0; k < list->size(); ++k) all += (k ? " | " : "") + (*list)[k].toUtf8();
            printFact("hint_name", all);
        }
        const qx::genericValue position = c->get(u"hint_position");
        if (const auto* pos = position.ptr<std::pair<qxGeo::matrix3d, bool>>()) {
            qx::string m;
            qx::dtconvert(m, pos->first);
            std::printf("hint_position: %s, known %s\n", m.toUtf8().c_str(), yesNo(pos->second));
        }
    }
}

} // namespace calvora
