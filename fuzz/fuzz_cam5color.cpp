// The CAM5 loader's "Color" texts through the stages after the part's creation. The first byte
// picks the job type, the jaw and whether the part is placed, the rest is the text. Whatever it says, the part ends with
// no shade or one of the fourteen, and the stages throw nothing.
// Run: ./fuzz_cam5color -max_total_time=300 corpus/cam5color
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include "partLoaderCAM5.h"
#include "qx/xml.h"

namespace {

const std::u16string_view kShades[] = {u"00", u"A1", u"A2", u"A3", u"A3.5", u"A4", u"B1",
                                       u"B2", u"B3", u"B4", u"C1", u"C2", u"C3", u"C4"};
const int kJobTypes[] = {56, 53, 40, 33};

bool isShade(const qx::string& s) {
    for (std::u16string_view shade : kShades)
        if (s == shade) return true;
    return false;
}

qx::sharedPtr<qxGeo::mesh3d> triangle() {
    return qx::makeShared<qxGeo::mesh3d>(std::vector<qxGeo::point3d>{{0, 0, 0}, {1, 0, 0}, {0, 1, 1}},
                                         std::vector<qxGeo::indexedTrianglePatch3d>{{{0, 1, 2}}});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t pick = data[0];
    const qx::string text = qx::string::fromMBCtoWC(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));

    const qx::refPtr<qx::xmlDocument> doc = qx::xmlDocument::createXmlDocument();
    doc->createChildNode(u"Attachments")->setText(u"Surface_A.stl");
    doc->createChildNode(u"JobType")->setText(qx::toString(static_cast<long long>(kJobTypes[pick & 3])));
    try {
        doc->createChildNode(u"Color")->setText(text);
    } catch (const qx::exception&) {
        return 0;  // a text XML cannot hold
    }
    if (pick & 4) doc->createChildNode(u"GlobalInsertionDirection")->setText(u"0 0 0");
    if (pick & 8) doc->createChildNode(u"DentalScheme")->setText(u"3-4");
    else if (pick & 16) doc->createChildNode(u"DentalScheme")->setText(u"16-17");

    qxdental::cam5LoadState state;
    state.jobType = kJobTypes[pick & 3];
    state.upperJaw = (pick & 8) != 0;
    state.lowerJaw = !state.upperJaw && (pick & 16) != 0;
    qxdental::partLoaderCAM5 loader;
    qx::refPtr<qxdental::part> p = qxdental::part::create(triangle(), 0);
    const qx::file container(u"/nonexistent/fuzz.cam5zip");
    loader.addCurves(p, doc, container, state, nullptr);
    p = loader.placePart(p, doc, container, state, nullptr);
    if (!p) abort();  // no sibling here, so nothing may drop the part
    loader.setPartProperties(p, doc, state, nullptr);

    const qx::genericValue color = p->get(u"intendedcolor");
    const qx::string* shade = color.ptr<qx::string>();
    if (shade && !isShade(*shade)) abort();
    // The text as the document keeps it (XML ends it at a NUL).
    const qx::string stored = doc->getFirstChildNode(u"Color", false)->text();
    if (static_cast<bool>(shade) != !qxdental::shadeOf(stored).empty()) abort();
    return 0;
}
