/*
 * Writes the facts of one part to standard output as "key: value" lines in a fixed order, reading
 * the part and changing nothing in it. Plain text properties go through one helper, while meshes,
 * curves and the order are formatted in place and handed to printFact, which keeps a value with
 * line breaks on one line. A property that is missing or of another type gives no line, so a
 * reader must go by the keys and not by line positions.
 */
#include "partReport.h"
#include "channelReport.h"
#include <cstdio>
#include <string>
#include "factValues.h"
#include "outputText.h"
#include "qx/convert.h"

namespace calvora {

namespace {

void textField(const qxdental::part& p, const char16_t* field) {
    const qx::genericValue v = p.get(field);
    if (const qx::string* s = v.ptr<qx::string>())
        printFact(qx::string(field).toUtf8().c_str(), s->toUtf8());
}

} // namespace

void printPart(const qxdental::part& p) {
    textField(p, u"name");
    textField(p, u"modelfile");
    textField(p, u"reffile");
    // Held as a qx::directory and not as a string, so textField would print nothing for it.
    const qx::genericValue path = p.get(u"modelpath");
    if (const qx::directory* d = path.ptr<qx::directory>()) printFact("modelpath", d->fullName().toUtf8());
    printFact("points", std::to_string(p.mesh()->nrOfPoints()));
    printFact("triangles", std::to_string(p.mesh()->nrOfPatches()));
    const qx::genericValue type = p.get(u"parttype");
    if (const qxdental::partType* t = type.ptr<qxdental::partType>())
        printFact("parttype", std::to_string(t->code()) + " " + qx::string(t->typeCode().text()).toUtf8());
    for (const auto& a : p.additionalMeshes())
        printFact("additional mesh",
                  a->name.toUtf8() + " " + a->fileName.toUtf8() + " " + std::to_string(a->mesh->nrOfPatches()) +
                      " triangles");
    for (const qx::string& v : p.visibleAdditionalMeshes()) printFact("visible", v.toUtf8());
    for (const auto& pp : p.ponticPositions()) printFact("pontic", factPoint(pp->position()));
    textField(p, u"intendedcolor");
    textField(p, u"intendedblanktype");
    // Printed only when the property is there and getValue can give it as text.
    qx::genericValue fixed;
    qx::string fixedText;
    if (p.getOptionalProperty(u"fixedpos", fixed) && fixed.getValue(fixedText))
        printFact("fixedpos", fixedText.toUtf8());
    const qx::genericValue materials = p.get(u"intendedmaterial");
    if (const auto* m = materials.ptr<std::vector<qx::string>>()) {
        std::string all;
        // The separator goes before each entry but the first: "a" and "b" give "a | b". An empty
        // list still prints the key, with no value.
        for (size_t k = 0; k < m->size(); ++k) all += (k ? " | " : "") + (*m)[k].toUtf8();
        printFact("intendedmaterial", all);
    }
    for (const auto& l : p.prepLines()) {
        const auto poly = l->poly();
        // A line without a polyline counts as 0 points. The test of n below then skips both ends:
        // pointAt would have no polyline to ask, and n - 1 would wrap round, size_t being
        // unsigned.
        const size_t n = poly ? poly->nrOfPoints() : 0;
        printFact("prepline",
                  "type " + std::to_string(l->preparationType()) + ", " + std::to_string(n) + " points" +
                      (n ? ", first " + factPoint(poly->pointAt(0)) + ", last " + factPoint(poly->pointAt(n - 1)) : "") +
                      ", direction " + factVector(l->insertionDirection()) + ", undercut " +
                      (l->undercut() ? "yes" : "no"));
    }
    for (const auto& c : p.featureCurves()) {
        const auto poly = c->poly();
        const size_t n = poly ? poly->nrOfPoints() : 0;
        printFact("feature curve", "type " + std::to_string(c->featureCurveType()) + ", " + std::to_string(n) +
                                       " points" + (n ? ", first " + factPoint(poly->pointAt(0)) : ""));
    }
    printScrewChannels(p);
    printFact("occlusal", factVector(p.occlusalDirection()));
    qx::string base;
    qx::dtconvert(base, p.baseTransformation());
    printFact("base transformation", base.toUtf8());
    if (const auto& order = p.order()) {
        // The values are fetched once and looked up by field, so the lines follow the order of the
        // class's fields; a value that is no string is skipped.
        const qx::genericSet values = order->values(u"", 0);
        for (const auto& f : order->classInfo()->fields())
            if (const qx::genericValue* v = values.find(f.scName()))
                if (const qx::string* t = v->ptr<qx::string>())
                    printFact(("order " + f.name().toUtf8()).c_str(), t->toUtf8());
    }
}

} // namespace calvora
