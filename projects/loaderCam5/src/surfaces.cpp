/*
 * Builds a part from the surface files of an unpacked job. The job type selects a row of a fixed
 * table that says which surfaces form the main mesh and which form the additional offset and teeth
 * meshes. The attachment text is split into lines, the listed surfaces are merged, and each merged
 * mesh is written as a .3df file beside the container and read back, so the part holds what its
 * files hold. Unknown job types and jobs without a main surface are turned away before a file is
 * written. The files take the container's modification time once they have been written.
 */
#include <algorithm>
#include <string_view>
#include <vector>
#include "loaderValues.h"
#include "partLoaderCAM5.h"
#include "qx/convert.h"
#include "qx/logObject.h"
#include "qx/system.h"
#include "qxGeo/file3df.h"
#include "qxGeo/logObjects.h"
#include "qxGeo/mesh3dManipulator.h"
#include "qxGeo/meshfactory.h"

namespace qxdental {

namespace {

using names = std::vector<std::u16string_view>;

// Which surfaces make up which mesh, by job type. Names compare exactly, case included.
struct jobSurfaces {
    int jobType;
    // An empty offset or teeth list means that createPart neither writes a file nor adds a mesh of
    // that kind.
    names main, offset, teeth;
    // Has to be one of the kinds createPart hands to addMesh, "offset" or "teeth", and the row's
    // list for that kind must not be empty.
    const char16_t* visible;  // the additional mesh shown, none for null
    // Ends with a backslash because the dump's file name is appended directly.
    const char16_t* dumpFolder;
};

// The same surface can play another role in another job: Surface_F.stl is part of the main mesh
// for 56, 40 and 33 but belongs to the teeth for 53. The order of names within a list has no
// effect, since merge follows the order of the attachment lines.
const jobSurfaces kJobs[] = {
    {56, {u"Surface_A.stl", u"Surface_F.stl", u"Surface_G.stl", u"Surface_J.stl"}, {}, {}, nullptr,
     u"\\partLoaderCAM5\\"},
    {53, {u"Surface_A.stl", u"Surface_D.stl", u"Surface_G.stl"}, {u"Surface_I.stl"},
     {u"Surface_F.stl", u"Surface_J.stl"}, u"teeth", u"\\partLoaderCAM5\\oversize\\"},
    {40, {u"Surface_A.stl", u"Surface_F.stl"}, {u"Surface_I.stl"}, {}, u"offset", u"\\partLoaderCAM5\\oversize\\"},
    {33, {u"Surface_A.stl", u"Surface_F.stl", u"Surface_G.stl"}, {}, {}, nullptr, u"\\partLoaderCAM5\\"},
};

constexpr double kTolerance = 0.01;

// Null for a job type without a row; createPart depends on this to refuse the job.
const jobSurfaces* surfacesOf(int jobType) {
    for (const jobSurfaces& j : kJobs)
        if (j.jobType == jobType) return &j;
    return nullptr;
}

bool listed(const names& list, const qx::string& line) {
    for (std::u16string_view n : list)
        if (line == n) return true;
    return false;
}

// Every attachment line that names a surface of the list and whose file is there, in order,
// each surface once: a line repeated would lay every triangle twice, and a short job description
// repeating one large surface thousands of times would take memory without end.
qxGeo::mesh3d merge(const std::vector<qx::string>& lines, const names& list, const qx::directory& unpacked) {
    qxGeo::mesh3d mesh;
    // The manipulator works on mesh itself, so each addMesh below grows the mesh that is returned.
    qxGeo::mesh3dManipulator merged(mesh);
    std::vector<qx::string> done;
    for (const qx::string& line : lines) {
        // Only listed names get into done, so it holds at most as many entries as the list and the
        // linear search stays short however many lines there are.
        if (!listed(list, line) || std::find(done.begin(), done.end(), line) != done.end()) continue;
        // Noted before the file is looked for, so a missing surface that is named repeatedly is
        // looked up once.
        done.push_back(line);
        const qx::file surface(unpacked, line);
        if (!surface.exists()) continue;
        qx::sharedPtr<qxGeo::mesh3d> read;
        qxGeo::meshfactory::readMeshFromFile(surface, kTolerance, read, false, 0);
        merged.addMesh(*read);
    }
    return mesh;
}

// Written under a temporary name and renamed over the target when complete, then read back.
qx::sharedPtr<qxGeo::mesh3d> writeAndReadBack(const qxGeo::mesh3d& mesh, const qx::file& target) {
    qxGeo::file3dfWriter writer(target, false, true);
    qxGeo::writeMeshTo3df(mesh, writer, qxGeo::matrix3d::kIdent);
    // The target has to be complete before it is read again below.
    writer.close();
    qx::sharedPtr<qxGeo::mesh3d> read;
    qxGeo::meshfactory::readMeshFromFile(target, kTolerance, read, false, 0);
    return read;
}

// The level is checked first so that no log object is built from the mesh when it would not be
// logged; a null log is allowed.
void dump(qxlog::logger* log, const qx::string& name, const qx::sharedPtr<qxGeo::mesh3d>& mesh) {
    if (log && log->isLoggingAllowed(2))
        qxlog::log_debug(log, u"", __FILE__, __LINE__, "partLoaderCAM5::load",
                         qxGeo::logMeshToStl::create(name, qx::const_sharedPtr<qxGeo::mesh3d>(mesh)));
}

} // namespace

// Splits at line feeds, drops a carriage return directly before one, strips leading blanks and
// skips empty lines. For "Surface_A.stl\r\n  Surface_F.stl" the line feed is at 14, stop moves
// back to 13, and the next line starts at 15 and loses its two blanks. Trailing blanks stay, and
// such a line matches no surface name.
std::vector<qx::string> attachmentLines(const qx::string& text) {
    std::vector<qx::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find(u'\n', start);
        if (end == qx::string::npos) end = text.size();
        size_t stop = end;
        if (stop > start && end < text.size() && text[stop - 1] == u'\r') --stop;
        qx::string line(std::u16string_view(text).substr(start, stop - start));
        line.deleteLeading(u" \t");
        if (!line.empty()) lines.push_back(std::move(line));
        // For a last line without a line feed this is one past the text's size, which ends the
        // loop.
        start = end + 1;
    }
    return lines;
}

// 0 when the job has no "JobType"; kJobs has no row for 0, so createPart refuses such a job.
int jobTypeOf(const qx::refPtr<qx::xmlNode>& job) {
    int jobType = 0;
    if (const qx::refPtr<qx::xmlNode> type = job->getFirstChildNode(u"JobType", false))
        qx::dtconvert(jobType, type->text(), 0);
    return jobType;
}

// Returns null for an unknown job type, for an empty main mesh and for a model file that reads
// back without triangles. Otherwise the part comes back without a base transformation set here;
// placePart takes care of that.
qx::refPtr<part> partLoaderCAM5::createPart(const qx::refPtr<qx::xmlNode>& job, const qx::directory& unpacked,
                                            const qx::file& container, int64_t containerTime, qxlog::logger* log) {
    const std::vector<qx::string> lines = attachmentLines(job->getFirstChildNode(u"Attachments", false)->text());
    const int jobType = jobTypeOf(job);
    const jobSurfaces* surfaces = surfacesOf(jobType);
    if (!surfaces) {
        qxlog::log_warn(log, u"%s: job type %d is not one the loader knows", container.fullName().c_str(), jobType);
        return {};
    }

    qxGeo::mesh3d mainMesh = merge(lines, surfaces->main, unpacked);
    // Turned before writing, so the model file holds the turned mesh. placePart moves the job's
    // curves by the same half turn; the two must stay in step.
    if (jobType == 56) mainMesh.transformBy(halfTurnAboutX());
    // An empty mesh must not replace the model files of an earlier load.
    if (mainMesh.empty()) {
        qxlog::log_warn(log, u"%s: no surface of the job's main mesh", container.fullName().c_str());
        return {};
    }

    // The container's full path without its extension: a container "job1.x" gives "job1.3df",
    // "job1_2.3df" for the offset and "job1_3.3df" for the teeth in the same folder.
    const qx::string base = container.name().name(qx::FN_NOEXT | qx::FN_PATH | qx::FN_ROOT);
    const qx::file model(base + u".3df");
    const qx::sharedPtr<qxGeo::mesh3d> partMesh = writeAndReadBack(mainMesh, model);
    m_modelFile = model;
    if (partMesh->nrOfPatches() == 0) return {};
    dump(log, qx::string(surfaces->dumpFolder) + u"mesh1.stl", partMesh);

    std::vector<qx::sharedPtr<additionalMesh>> additional;
    auto addMesh = [&](const names& list, const char16_t* suffix, const char16_t* kind, const char16_t* dumpName) {
        const qx::file file(base + suffix);
        const qx::sharedPtr<qxGeo::mesh3d> read = writeAndReadBack(merge(lines, list, unpacked), file);
        dump(log, qx::string(surfaces->dumpFolder) + dumpName, read);
        additional.push_back(additionalMesh::create(read, file.name().name(0), kind));
        // Comes after the write and the read back, because writing gives the file a new time.
        file.setLastModificationTime(containerTime);
    };
    if (!surfaces->offset.empty()) addMesh(surfaces->offset, u"_2.3df", u"offset", u"mesh2.stl");
    if (!surfaces->teeth.empty()) addMesh(surfaces->teeth, u"_3.3df", u"teeth", u"mesh3.stl");

    qx::refPtr<part> p = additional.empty() ? part::create(partMesh, 0) : part::create(partMesh, additional, 0);
    // The name is matched against the kinds given to addMesh, so the additional meshes must
    // already be in the part.
    if (surfaces->visible) p->addVisibleAdditionalMesh(surfaces->visible);
    model.setLastModificationTime(containerTime);

    setFieldValue(*p, u"modelpath", qx::directory(model.name().path(0)));
    setFieldText(*p, u"modelfile", model.name().name(0));
    setFieldText(*p, u"reffile", container.name().name(0));
    setFieldText(*p, u"name", model.name().name(qx::FN_NOEXT));
    // No type yet (code 0): the curve stage sets one once "DentalScheme" gives the jaw.
    setFieldValue(*p, u"parttype", partType());
    return p;
}

} // namespace qxdental
