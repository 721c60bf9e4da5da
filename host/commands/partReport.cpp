#include "partReport.h"
#include "channelReport.h"
#include <cstdio>
#include <string>
#include "outputText.h"
#include "qx/convert.h"

namespace calvora {

namespace {

std::string text(const qx::string& s) { return s.toUtf8(); }
std::string number(double d) { return text(qx::toString(d)); }
std::string point(const qxGeo::point3d& p) { return number(p.x()) + " " + number(p.y()) + " " + number(p.z()); }
std::string vector(const qxGeo::vector3d& v) { return number(v.x()) + " " + number(v.y()) + " " + number(v.z()); }

void textField(const qxdental::part& p, const char16_t* field) {
    const qx::genericValue v = p.get(field);
    if (const qx::string* s = v.ptr<qx::string>())
        printFact(qx::string(field).toUtf8().c_str(), text(*s));
}

} // namespace

void printPart(const qxdental::part& p) {
    textField(p, u"name");
    textField(p, u"modelfile");
    textField(p, u"reffile");
    const qx::genericValue path = p.get(u"modelpath");
    if (const qx::directory* d = path.ptr<qx::directory>()) printFact("modelpath", text(d->fullName()));
    printFact("points", std::to_string(p.mesh()->nrOfPoints()));
    printFact("triangles", std::to_string(p.mesh()->nrOfPatches()));
    const qx::genericValue type = p.get(u"parttype");
    if (const qxdental::partType* t = type.ptr<qxdental::partType>())
        printFact("parttype", std::to_string(t->code()) + " " + text(qx::string(t->typeCode().text())));
    for (const auto& a : p.additionalMeshes())
        printFact("additional mesh",
                  text(a->name) + " " + text(a->fileName) + " " + std::to_string(a->mesh->nrOfPatches()) +
                      " triangles");
    for (const qx::string& v : p.visibleAdditionalMeshes()) printFact("visible", text(v));
    for (const auto& pp : p.ponticPositions()) printFact("pontic", point(pp->position()));
    textField(p, u"intendedcolor");
    textField(p, u"intendedblanktype");
    qx::genericValue fixed;
    qx::string fixedText;
    if (p.getOptionalProperty(u"fixedpos", fixed) && fixed.getValue(fixedText))
        printFact("fixedpos", text(fixedText));
    const qx::genericValue materials = p.get(u"intendedmaterial");
    if (const auto* m = materials.ptr<std::vector<qx::string>>()) {
        std::string all;
        for (size_t k = 0; k < m->size(); ++k) all += (k ? " | " : "") + text((*m)[k]);
        printFact("intendedmaterial", all);
    }
    for (const auto& l : p.prepLines()) {
        const auto poly = l->poly();
        const size_t n = poly ? poly->nrOfPoints() : 0;
        printFact("prepline",
                  "type " + std::to_string(l->preparationType()) + ", " + std::to_string(n) + " points" +
                      (n ? ", first " + point(poly->pointAt(0)) + ", last " + point(poly->pointAt(n - 1)) : "") +
                      ", direction " + vector(l->insertionDirection()) + ", undercut " +
                      (l->undercut() ? "yes" : "no"));
    }
    for (const auto& c : p.featureCurves()) {
        const auto poly = c->poly();
        const size_t n = poly ? poly->nrOfPoints() : 0;
        printFact("feature curve", "type " + std::to_string(c->featureCurveType()) + ", " + std::to_string(n) +
                                       " points" + (n ? ", first " + point(poly->pointAt(0)) : ""));
    }
    printScrewChannels(p);
    printFact("occlusal", vector(p.occlusalDirection()));
    qx::string base;
    qx::dtconvert(base, p.baseTransformation());
    printFact("base transformation", text(base));
    if (const auto& order = p.order()) {
        const qx::genericSet values = order->values(u"", 0);
        for (const auto& f : order->classInfo()->fields())
            if (const qx::genericValue* v = values.find(f.scName()))
                if (const qx::string* t = v->ptr<qx::string>())
                    printFact(("order " + text(f.name())).c_str(), text(*t));
    }
}

} // namespace calvora
