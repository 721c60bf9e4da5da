// The job file of "calvora geometry pins" and the twelve arguments the host
// builds from it for the pin generator.
//
// <pinjob>
//   <part kind="0" fixed="0" pinCount="4" pinAngle="90" supportsArePins="0">
//     <contour>x y x y ...</contour>          closed, one per part
//     <outline>x y x y ...</outline>          closed, one per part
//     <zone>x y x y ...</zone>                any number
//     <segment>ax ay bx by</segment>          any number
//     <pin ax="" ay="" bx="" by="" flag="0"/> given pins, any number
//   </part>
//   <extraOutline>x y x y ...</extraOutline>  optional, at most one
// </pinjob>
// A closed shape (contour, outline, extra outline) may repeat its first point at its end; the
// repeat is dropped, as the generator takes closed shapes without it.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>
#include "qx/file.h"
#include "qxMillPinGenerator/pinGenerator.h"
#include "inputError.h"

namespace calvora {

struct pinPart {
    int32_t kind = 0;
    bool fixed = false;
    TPinPartSet set{};
    std::vector<T2DVECF> contour, outline;
    std::vector<std::vector<T2DVECF>> zones;
    std::vector<T2DSEG> segments;
    std::vector<T2DSEG> pins;
    std::vector<uint8_t> pinFlags;
};

struct pinJob {
    std::vector<pinPart> parts;
    std::vector<T2DVECF> extraOutline;  // empty: none
};

// Throws inputError.
pinJob readPinJob(const qx::file& file);
// The same from bytes in memory; name labels the errors.
pinJob readPinJob(const void* data, size_t size, const std::string& name);

// The arguments of DetPinsEntry as views into the job, which must outlive
// them; the library only reads them.
class pinArguments {
public:
    explicit pinArguments(const pinJob& job, int32_t partIndex = -1);
    pinArguments(const pinArguments&) = delete;
    pinArguments& operator=(const pinArguments&) = delete;

    int32_t partIndex;
    TPolyVec contours{}, outlines{};
    TPinVec<TPolyVec> zones{};
    TPinVec<TSegVec> segments{};
    TPinVec<int32_t> kinds{};
    TPinVec<TPinPartSet> sets{};
    TPinBits fixed{};
    T2DPOLY extraOutline{};
    TPinVec<TSegVec> pins{};
    TPinVec<TPinBits> pinFlags{};

private:
    std::vector<T2DPOLY> contours_, outlines_;
    std::vector<std::vector<T2DPOLY>> zoneItems_;
    std::vector<TPolyVec> zones_;
    std::vector<TSegVec> segments_, pins_;
    std::vector<int32_t> kinds_;
    std::vector<TPinPartSet> sets_;
    std::vector<uint32_t> fixedWords_;
    std::vector<std::vector<uint32_t>> flagWords_;
    std::vector<TPinBits> flags_;
};

// The host's release of a result: every chain's and stretch's point array
// with clr_pin, then clr_out; the kept word storage of activeParts last.
using pinClearPoints = int (*)(void**);
using pinClearResult = int (*)(TPinRes*);
void releasePinResult(TPinRes& res, pinClearPoints clrPin, pinClearResult clrOut);

} // namespace calvora
