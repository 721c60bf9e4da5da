// calvora geometry pins: the connector pin generator on a job file.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include "command.h"
#include "exitCodes.h"
#include "failureReport.h"
#include "finiteOption.h"
#include "geometryTool.h"
#include "inputFile.h"
#include "outputFiles.h"
#include "library.h"
#include "namedFile.h"
#include "pinJob.h"
#include "qx/binaryBuffer.h"
#include "qx/exception.h"
#include "qx/replaceFile.h"
#include "qx/xml.h"
#include "svgLegend.h"

namespace calvora {

namespace {

// Values the command line fills in. CLI11 writes into these members by reference while parsing,
// and runPins reads them afterwards, so the object has to outlive both.
struct pinsOptions {
    std::string job, out, svg;
    // Doubles as the default text in the help of --lib, which is built from the value held when
    // the option is added.
    std::string library = "libqxMillPinGenerator.so";
    long long part = -1;  // checked against the job: -1, or one of its parts
    // Empty when the option was not given; set_res is then not called and the library keeps its
    // own value.
    std::optional<double> resolution;
};

// Element count of a list held as two pointers. A null begin counts as 0 without looking at end,
// so callers can loop over a list the library left unset.
template <class T>
size_t countOf(const TPinVec<T>& v) {
    return v.begin ? size_t(v.end - v.begin) : 0;
}

// Flags lie in 32-bit words, lowest bit first: flag 37 is bit 5 of word 1. The index is not
// checked here, so callers compare it with bitCount first.
bool bit(const TPinBits& b, size_t i) { return (b.begin[i / 32] >> (i % 32)) & 1u; }

// Fixed-point text of v; near the ends of the double range it runs to over 300 characters.
void appendFixed(std::string& s, double v, int decimals) {
    // The longest double takes a sign, 309 digits, the point and the decimals: 317 characters with
    // the six used for XML.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    s += buf;
}

std::string pointText(const T2DPOLY& p) {
    std::string s;
    for (uint32_t i = 0; i < p.count; ++i) {
        if (i) s += ' ';
        appendFixed(s, p.points[i].x, 6);
        s += ' ';
        appendFixed(s, p.points[i].y, 6);
    }
    return s;
}

// Start point, then end point, as four numbers in the same format as pointText.
std::string segText(const T2DSEG& s) {
    std::string text;
    for (const double v : {s.a.x, s.a.y, s.b.x, s.b.y}) {
        if (!text.empty()) text += ' ';
        appendFixed(text, v, 6);
    }
    return text;
}

void addText(const qx::refPtr<qx::xmlNode>& parent, const char16_t* name, const std::string& text) {
    parent->createChildNode(name)->setText(qx::string::fromUtf8(text));
}

// Every result list as XML; throws qx::exception on a write fault.
void writeResult(const std::string& path, const TPinRes& res, size_t parts) {
    auto doc = qx::xmlDocument::createXmlDocument();
    doc->setName(u"pinresult");
    // Pairs belong to the whole job, so they stand beside the parts and not inside one.
    for (uint32_t k = 0; k < res.pairCount; ++k) {
        auto p = doc->createChildNode(u"pair");
        p->setAttribute(u"a", res.pairs[k].part);
        p->setAttribute(u"b", res.pairs[k].index);
    }
    // Every part of the job gets an element, even one without results, so the index attribute
    // matches the job's numbering.
    for (size_t i = 0; i < parts; ++i) {
        auto part = doc->createChildNode(u"part");
        part->setAttribute(u"index", i);
        // With fewer flags than parts the attribute is left out, which a reader can tell apart
        // from active="0".
        if (res.activeParts.bitCount > i) part->setAttribute(u"active", bit(res.activeParts, i) ? 1 : 0);
        // The chain list sets the number of contacts. Links and stretches are read at the same i
        // and d without a count of their own, so the three lists must run in parallel.
        const size_t contacts = res.contactChains ? countOf(res.contactChains[i]) : 0;
        for (size_t d = 0; d < contacts; ++d) {
            auto c = part->createChildNode(u"contact");
            c->setAttribute(u"partner", res.contactLinks[i].begin[d].part);
            c->setAttribute(u"partnerContact", res.contactLinks[i].begin[d].index);
            addText(c, u"chain", pointText(res.contactChains[i].begin[d]));
            addText(c, u"stretch", pointText(res.contactStretches[i].begin[d]));
            // Supports may be absent altogether or end before the contacts do; such a contact is
            // written without support children. supportLinks must match supports entry for entry.
            if (res.supports && d < countOf(res.supports[i]))
                for (size_t s = 0; s < countOf(res.supports[i].begin[d]); ++s) {
                    auto sup = c->createChildNode(u"support");
                    sup->setText(qx::string::fromUtf8(segText(res.supports[i].begin[d].begin[s])));
                    const TSupLink& l = res.supportLinks[i].begin[d].begin[s];
                    sup->setAttribute(u"part", l.part);
                    sup->setAttribute(u"contact", l.contact);
                    sup->setAttribute(u"index", l.index);
                }
        }
        if (res.pins)
            for (size_t k = 0; k < countOf(res.pins[i]); ++k) addText(part, u"pin", segText(res.pins[i].begin[k]));
        // Only set flags are written, by pin number: flags 0, 1, 1 give drop elements for pins 1
        // and 2.
        if (res.dropFlags)
            for (size_t k = 0; k < res.dropFlags[i].bitCount; ++k)
                if (bit(res.dropFlags[i], k)) part->createChildNode(u"drop")->setAttribute(u"pin", k);
    }
    // Whole in memory first: saved by name, the temporary file was opened a second time.
    qx::binaryBuffer bytes;
    doc->save(bytes);
    qx::replaceFile(outputFile(path), bytes.data(), bytes.size());
}

// The drawing's colours, in the styles it draws with.
constexpr legendEntry kPinsLegend[] = {
    {legendEntry::line, "stroke:#222;stroke-width:0.06", "part contour"},
    {legendEntry::line, "stroke:#9ab;stroke-width:0.04;stroke-dasharray:0.2", "part outline"},
    {legendEntry::line, "stroke:#d33;stroke-width:0.12", "contact stretch"},
    {legendEntry::line, "stroke:#e90;stroke-width:0.06", "contact chain"},
    {legendEntry::line, "stroke:#36c;stroke-width:0.1", "support"},
    {legendEntry::line, "stroke:#2a2;stroke-width:0.1", "pin"},
};

// Contours, outlines, contacts, supports and pins, y up; the key to the right.
void writeSvg(const std::string& path, const pinJob& job, const TPinRes& res) {
    // Smallest x, smallest y, largest x, largest y. Starting inverted lets the first point set all
    // four.
    double box[4] = {DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX};
    for (const pinPart& p : job.parts)
        for (const auto* pts : {&p.contour, &p.outline})
            for (const T2DVECF& q : *pts) {
                box[0] = std::min(box[0], q.x), box[1] = std::min(box[1], q.y);
                box[2] = std::max(box[2], q.x), box[3] = std::max(box[3], q.y);
            }
    // Without a single point the box is still inverted; a unit square keeps the sizes below finite
    // and positive.
    if (box[0] > box[2]) box[0] = box[1] = 0, box[2] = box[3] = 1;
    const double margin = 3.0, drawn = box[2] - box[0] + 2 * margin, shape = box[3] - box[1] + 2 * margin;
    // The key's row height follows the longer side, so the key keeps its proportion to the
    // drawing. A box of 10 by 6 gives drawn 16, shape 12 and a row of 16/30, about 0.53.
    const double row = std::max(drawn, shape) / 30, w = drawn + legendWidth(kPinsLegend, row);
    // A flat job may be lower than the key's six rows, and the picture then grows to hold them. In
    // the 10 by 6 case the key needs about 6.2, so the height stays 12.
    const double h = std::max(shape, margin + row * double(std::size(kPinsLegend)));
    std::ostringstream f;
    // SVG's y runs downwards, so y is mirrored: the top of the box lands at margin and its bottom
    // at shape - margin.
    const auto xy = [&](const T2DVECF& q) {
        std::string s;
        appendFixed(s, q.x - box[0] + margin, 4);
        s += ',';
        appendFixed(s, box[3] + margin - q.y, 4);
        return s;
    };
    // A polygon tag closes the figure by itself and a polyline stays open, so the tag decides
    // whether the last point is joined to the first.
    const auto poly = [&](const char* tag, const T2DVECF* pts, size_t n, const char* style) {
        f << "<" << tag << " points=\"";
        for (size_t i = 0; i < n; ++i) f << (i ? " " : "") << xy(pts[i]);
        f << "\" style=\"fill:none;" << style << "\"/>\n";
    };
    // Hands a and b to poly as two consecutive points, which relies on T2DSEG storing b right
    // after a.
    const auto line = [&](const T2DSEG& s, const char* style) {
        poly("polyline", &s.a, 2, style);
    };
    // The viewBox stays in the job's units; width and height show each unit as 20 pixels.
    f << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " << w << " " << h << "\" width=\"" << w * 20
      << "\" height=\"" << h * 20 << "\">\n";
    // SVG paints later elements over earlier ones. All parts are drawn before the results, so a
    // neighbour's contour cannot hide a contact or a pin.
    for (const pinPart& p : job.parts) {
        poly("polygon", p.outline.data(), p.outline.size(), "stroke:#9ab;stroke-width:0.04;stroke-dasharray:0.2");
        poly("polygon", p.contour.data(), p.contour.size(), "stroke:#222;stroke-width:0.06");
    }
    for (size_t i = 0; i < job.parts.size(); ++i) {
        // Here the stretches set the number of contacts, and the chains are read at the same
        // place.
        for (size_t d = 0; res.contactStretches && d < countOf(res.contactStretches[i]); ++d) {
            const T2DPOLY& s = res.contactStretches[i].begin[d];
            poly("polyline", s.points, s.count, "stroke:#d33;stroke-width:0.12");
            const T2DPOLY& c = res.contactChains[i].begin[d];
            poly("polyline", c.points, c.count, "stroke:#e90;stroke-width:0.06");
            for (size_t k = 0; res.supports && d < countOf(res.supports[i]) && k < countOf(res.supports[i].begin[d]); ++k)
                line(res.supports[i].begin[d].begin[k], "stroke:#36c;stroke-width:0.1");
        }
        for (size_t k = 0; res.pins && k < countOf(res.pins[i]); ++k)
            line(res.pins[i].begin[k], "stroke:#2a2;stroke-width:0.1");
    }
    f << svgLegend(kPinsLegend, drawn, margin, row) << "</svg>\n";
    // Kept in a variable because str() returns a new string on each call, and data and size must
    // come from the same one.
    const std::string text = f.str();
    qx::replaceFile(outputFile(path), text.data(), text.size());
}

// The generator answers a part beyond the job only with "flag lists differ in count", and takes
// any negative number for all parts.
void partInJob(long long part, size_t parts) {
    // The sign is tested before the cast, as a negative number would turn into a huge unsigned
    // one. A job of 3 parts accepts -1, 0, 1 and 2; an empty job accepts only -1.
    if (part == -1 || (part >= 0 && static_cast<unsigned long long>(part) < parts)) return;
    const std::string allowed = parts ? "0 to " + std::to_string(parts - 1) + ", or -1: all" : "-1: all";
    throw CLI::ValidationError("--part", std::to_string(part) + " is not allowed: the job has " +
                                             std::to_string(parts) + " parts (" + allowed + ")");
}

// Checks the files and the part number before loading the library, then computes, prints, writes
// the requested files and releases the result. The exit code is that of the status, unless writing
// fails.
int runPins(const pinsOptions& o) {
    requireInput(o.job);
    checkOutputs({{o.out, "--out"}, {o.svg, "--svg"}}, {o.job, libraryInput(besideHost(o.library))});
    const pinJob job = readPinJob(namedFile(o.job));
    // Leaves -1 or a part of the job, which the narrowing to int32_t for the library relies on.
    partInJob(o.part, job.parts.size());
    // The functions below and the lists in res come from this library, so it has to stay in scope
    // until the result is released.
    flatLibrary lib(besideHost(o.library));
    const auto detPins = lib.function<decltype(&DetPinsEntry)>("DetPinsEntry");
    const auto setRes = lib.function<decltype(&set_res)>("set_res");
    const auto clrOut = lib.function<decltype(&clr_out)>("clr_out");
    const auto clrPin = lib.function<decltype(&clr_pin)>("clr_pin");
    // Has to come before the generator runs to have an effect on it.
    if (o.resolution) setRes(&*o.resolution);

    pinArguments args(job, static_cast<int32_t>(o.part));
    // Zeroed so that lists the library does not fill stay null, which the tests below and in both
    // writers take as absent.
    TPinRes res{};
    const int32_t status = detPins(&args.partIndex, &args.contours, &args.outlines, &args.zones, &args.segments,
                                   &args.kinds, &args.sets, &args.fixed, &args.extraOutline, &args.pins,
                                   &args.pinFlags, &res);
    // A resolution so fine that the overlap grid would not fit fails the contact search: only the
    // library can tell.
    const bool search = status == int32_t(pinStatus::core::onePartContacts) ||
                        status == int32_t(pinStatus::core::allPartsContacts);
    // The resolution is named only when it was given and a contact search failed; other failures
    // are reported without blaming it.
    int code = reportStatus("DetPinsEntry", status, pinStatus::statusText(pinStatus::stage::result, status),
                            search && o.resolution ? optionSaid("--resolution", *o.resolution) : "");
    // A failing status does not end the run: whatever lists res holds are still printed and
    // written, and the exit code keeps the failure.
    for (uint32_t k = 0; k < res.pairCount; ++k) std::printf("pair %d %d\n", res.pairs[k].part, res.pairs[k].index);
    const size_t parts = job.parts.size();
    for (size_t i = 0; i < parts && (res.contactChains || res.pins); ++i) {
        size_t supports = 0, dropped = 0;
        for (size_t d = 0; res.supports && d < countOf(res.supports[i]); ++d) supports += countOf(res.supports[i].begin[d]);
        for (size_t k = 0; res.dropFlags && k < res.dropFlags[i].bitCount; ++k) dropped += bit(res.dropFlags[i], k);
        std::printf("part %zu contacts %zu supports %zu pins %zu dropped %zu\n", i,
                    res.contactChains ? countOf(res.contactChains[i]) : 0, supports,
                    res.pins ? countOf(res.pins[i]) : 0, dropped);
    }
    // The XML goes first, so when it cannot be written the drawing is not attempted.
    try {
        if (!o.out.empty()) writeResult(o.out, res, parts);
        if (!o.svg.empty()) writeSvg(o.svg, job, res);
    } catch (const std::exception& e) {
        // Reported here: the result is still the library's to release.
        reportFailure(e);
        code = exitFailed;
    }
    // Comes after both writers, since they read the library's memory directly, and is also reached
    // when one of them has failed.
    releasePinResult(res, clrPin, clrOut);
    return code;
}

} // namespace

// Binds the options and returns the action to run after parsing. The action holds a share of the
// options object, which keeps the bound members alive once this function has returned.
commandRun defineGeometryPins(CLI::App& cmd) {
    auto o = std::make_shared<pinsOptions>();
    cmd.add_option("JOB", o->job, "Job file: parts with contours, outlines, zones, settings and given pins (XML)")
        ->required()
        ->check(inputFile());
    // Parsing accepts any long long, because the number of parts is known only once the job is
    // read; partInJob does the real check.
    cmd.add_option("--part", o->part, "Work on this part only (default -1: all parts)")
        ->type_name("N")
        ->transform(wholeNumber(LLONG_MIN, LLONG_MAX, "-1 (all parts), or a part of the job"));
    cmd.add_option("--resolution", o->resolution, "Grid resolution of the overlap tests (set_res; default 0.04)")
        ->type_name("SIZE")
        ->check(finiteNumber())
        ->check(numberRange(0, DBL_MAX, false));
    cmd.add_option("--out", o->out, "Write every result list to this XML file")->type_name("RESULT.xml");
    cmd.add_option("--svg", o->svg, "Draw contours, outlines, contacts, supports and pins")->type_name("FILE");
    addLibraryOption(cmd, o->library);
    return [o]() { return runPins(*o); };
}

} // namespace calvora
