#include "partReport.h"
#include <cstdio>
#include <string>

namespace calvora {

namespace {

std::string text(const qx::string& s) { return s.toUtf8(); }
std::string number(double d) { return text(qx::toString(d)); }
std::string point(const qxGeo::point3d& p) { return number(p.x()) + " " + number(p.y()) + " " + number(p.z()); }

void line(const char* key, const std::string& value) { std::printf("%s: %s\n", key, value.c_str()); }

void textField(const qxdental::part& p, const char16_t* field) {
    const qx::genericValue v = p.get(field);
    if (const qx::string* s = v.ptr<qx::string>()) line(qx::string(field).toUtf8().c_str(), text(*s));
}

} // namespace

void printPart(const qxdental::part& p) {
    textField(p, u"name");
    textField(p, u"modelfile");
    textField(p, u"reffile");
    const qx::genericValue path = p.get(u"modelpath");
    if (const qx::directory* d = path.ptr<qx::directory>()) line("modelpath", text(d->fullName()));
    line("points", std::to_string(p.mesh()->nrOfPoints()));
    line("triangles", std::to_string(p.mesh()->nrOfPatches()));
    const qx::genericValue type = p.get(u"parttype");
    if (const qxdental::partType* t = type.ptr<qxdental::partType>())
        line("parttype", std::to_string(t->code()));
    for (const auto& a : p.additionalMeshes())
        line("additional mesh", text(a->name) + " " + text(a->fileName) + " " + std::to_string(a->mesh->nrOfPatches()) +
                                    " triangles");
    for (const qx::string& v : p.visibleAdditionalMeshes()) line("visible", text(v));
    for (const auto& pp : p.ponticPositions()) line("pontic", point(pp->position()));
}

} // namespace calvora
