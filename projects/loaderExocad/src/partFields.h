// Reading and writing the part model's fields by name, through its field reflection.
#pragma once
#include <cstdint>
#include <vector>
#include "qxDentalpart/part.h"

namespace qxdental {

// Thrown when a typed read finds no such field or a value of another type. It is no
// qx::exception on purpose: the load then fails with the loader error without a cause.
struct fieldReadFailure {
    const char16_t* field;
};

partType readPartType(const domainObject& o);
qx::const_sharedPtr<qxGeo::polyline3d> readPoly(const domainObject& o);
// A text field ("name", "modelfile").
qx::string readTextField(const domainObject& o, const char16_t* name);

// Setters: the result of the part model is not looked at.
template <class T>
void setField(domainObject& o, const char16_t* name, const T& value) {
    o.set(name, qx::genericValue(value), 0, false);
}
inline void setPartType(part& p, const partType& t) { setField(p, u"parttype", t); }
inline void setBlankType(part& p, const qx::string& s) { setField(p, u"intendedblanktype", s); }
inline void setMaterials(part& p, const std::vector<qx::string>& m) { setField(p, u"intendedmaterial", m); }

// A field of the part's order object: written only when the part has one and its class has the field.
void writeOrderField(const part& p, const char16_t* field, const qx::string& value);

inline void setFlag(uint32_t& word, uint32_t mask, bool on) { word = on ? (word | mask) : (word & ~mask); }

} // namespace qxdental
