// The CAM5 loader's stages on tooth schemes, curve texts and a margin point file built from the
// input, over an unpacked folder of small surfaces (no decryptor). The input: one byte of
// switches (job type, which curve list, the curve element's name), then the fields scheme, type,
// direction, points, order name and point file, separated by 0x01 bytes. The texts go into a
// well-formed job description, so every input reaches the curve stage; the part is made once.
// Run: ./fuzz_cam5curves -max_total_time=300 corpus/cam5curves
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>
#include "cam5Folder.h"
#include "partLoaderCAM5.h"
#include "qx/exception.h"

namespace {

// Element text: markup characters as entities, bytes the XML reader refuses as '?'.
std::string escaped(const std::string& s) {
    std::string out;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c >= 0x80 || (c < 0x20 && c != '\t' && c != '\r' && c != '\n')) out += '?';
        else out += ch;
    }
    return out;
}

std::string element(const char* name, const std::string& text) {
    return std::string("<") + name + ">" + escaped(text) + "</" + name + ">";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return -1;
    const std::string folder = cam5fuzz::folder();
    const uint8_t switches = data[0];
    std::vector<std::string> fields(1);
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0x01 && fields.size() < 6) fields.emplace_back();
        else fields.back() += static_cast<char>(data[i]);
    }
    fields.resize(6);
    static const char* const kJobTypes[4] = {"56", "53", "40", "33"};
    const char* list = (switches & 4) ? "AdditionalCurves" : "Curves";
    const char* child = (switches & 8) ? "curve" : "Curve";
    const std::string info = std::string("<JobInfo><JobType>") + kJobTypes[switches & 3] +
                             "</JobType><Attachments>Surface_A.stl</Attachments>" + element("DentalScheme", fields[0]) +
                             "<" + list + "><" + child + ">" + element("Type", fields[1]) +
                             element("Direction", fields[2]) + element("Points", fields[3]) + "</" + child + "></" +
                             list + ">" + element("OrderName", fields[4]) + "</JobInfo>";
    std::ofstream(folder + "/margins.pts", std::ios::binary | std::ios::trunc) << fields[5];
    // The part's creation (3DF files written and read back) once per run; the later stages on
    // a fresh part of the same mesh per input.
    static const qx::refPtr<qxdental::partLoaderCAM5> loader(new qxdental::partLoaderCAM5());
    static const qx::file container(qx::string::fromUtf8(folder + "/job.cam5zip"));
    static const qx::refPtr<qxdental::part> created = [&] {
        const std::string first = "<JobInfo><JobType>33</JobType><Attachments>Surface_A.stl</Attachments></JobInfo>";
        const qx::refPtr<qx::xmlDocument> doc = qx::xmlDocument::createXmlDocument();
        doc->load(first.data(), first.size());
        return loader->createPart(doc, qx::directory(qx::string::fromUtf8(folder + "/job")), container, 1000000, nullptr);
    }();
    if (!created) abort();
    qxlog::logger* log = qxlog::logManager::getLogger(u"partLoaderCAM5::load");
    try {
        const qx::refPtr<qx::xmlDocument> job = qx::xmlDocument::createXmlDocument();
        job->load(info.data(), info.size());
        qx::refPtr<qxdental::part> p = qxdental::part::create(qx::sharedPtr<qxGeo::mesh3d>(qx::makeShared<qxGeo::mesh3d>(*created->mesh())), 0);
        p->set(u"parttype", qx::genericValue(qxdental::partType()), 0, false);
        qxdental::cam5LoadState state;
        state.jobType = qxdental::jobTypeOf(job);
        loader->addCurves(p, job, container, state, log);
        p = loader->placePart(p, job, container, state, log);
        if (p) loader->setPartProperties(p, job, state, log);
    } catch (const qx::exception&) {
    } catch (const qx::nullPointerError&) {
    } catch (const std::range_error&) {
        // Geometry moved beyond the range of doubles: the stages refuse it, the load catches it.
    }
    return 0;
}
