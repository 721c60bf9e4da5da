// The part from the STL: its mesh, the full-denture oversize meshes the case names, the fields
// that tie it to its file; and the pontic positions of bridged teeth.
#include "caseXml.h"
#include "elementReaders.h"
#include "partFields.h"
#include "partLoaderExocad.h"
#include "qx/logObject.h"
#include "qxGeo/logObjects.h"
#include "qxGeo/meshfactory.h"

namespace qxdental {

namespace {

using meshPtr = qx::sharedPtr<qxGeo::mesh3d>;

meshPtr readMesh(const qx::file& f) {
    meshPtr m;
    qxGeo::meshfactory::readMeshFromFile(f, 0.01, m, false, 0);
    return m;
}

// A surface named by the case: a bare file name in the STL's folder. A name with a folder
// part, "." or ".." would open a file outside the case, so it counts as missing.
qx::file caseSurface(const qx::directory& folder, const qx::string& name) {
    const bool bare = !name.empty() && name != u"." && name != u".." &&
                      name.find_first_of(u"/\\") == qx::string::npos;
    // Both ways of failing raise the same exception type, so a caller needn't tell a refused name
    // from a file that isn't there.
    if (!bare) throw qx::fileNotFoundException(name);
    const qx::file f(folder, name);
    if (!f.exists()) throw qx::fileNotFoundException(f);
    return f;
}

qx::sharedPtr<additionalMesh> surfaceRecord(const meshPtr& mesh, const qx::string& fileName, const char16_t* role) {
    return additionalMesh::create(mesh, fileName, role);
}

void dump(qxlog::logger* log, const char16_t* name, const meshPtr& mesh) {
    // Tested before the log object is made, so no STL dump is prepared while debug logging is off.
    if (!log->isLoggingAllowed(qxlog::debug)) return;
    qxlog::log_debug(log, u"", __FILE__, __LINE__, "partLoaderExocad::createPart",
                     qxGeo::logMeshToStl::create(name, qx::const_sharedPtr<qxGeo::mesh3d>(mesh)));
}

} // namespace

// Reads the STL first, then asks the case for extra surfaces: a base with teeth, else teeth alone,
// else none. p is reset at the start and assigned only after all the meshes are read, so a missing
// surface file leaves the caller with a null part instead of an incomplete one.
void partLoaderExocad::createPart(qx::refPtr<part>& p, int unitSystem, bool optionsFlag) {
    p.reset();
    const qx::string bareName = m_file.name().name(qx::FN_NOEXT);
    const qx::string fileName = m_file.name().name();
    const qx::directory folder(m_file.name().path());
    qxlog::logger* log = qxlog::logManager::getLogger(u"partLoaderExocad::createPart");

    const meshPtr mesh = readMesh(m_file);
    qx::string baseName, teethName;
    // The pair must be tried before the single teeth surface. With optionsFlag set, each of the
    // two lookups finds and loads the construction info anew, which also renews the loader's
    // document and tooth numbers.
    if (findOversizeBaseMeshes(fileName, baseName, teethName, optionsFlag)) {
        // Both names are checked before either surface is read, so a missing teeth file is
        // reported without first loading the base mesh.
        const qx::file baseFile = caseSurface(folder, baseName);
        const qx::file teethFile = caseSurface(folder, teethName);
        const meshPtr base = readMesh(baseFile), teeth = readMesh(teethFile);
        dump(log, u"\\partLoaderExocad\\oversizebase\\meshMain.stl", mesh);
        dump(log, u"\\partLoaderExocad\\oversizebase\\meshOffset.stl", base);
        dump(log, u"\\partLoaderExocad\\oversizebase\\meshTeeth.stl", teeth);
        // The base takes the role "offset" and the teeth the role "teeth"; only the latter is then
        // made visible.
        p = part::create(mesh, {surfaceRecord(base, baseName, u"offset"), surfaceRecord(teeth, teethName, u"teeth")},
                         unitSystem);
        p->addVisibleAdditionalMesh(u"teeth");
    } else if (findOversizeTeethMesh(fileName, teethName, optionsFlag)) {
        const meshPtr teeth = readMesh(caseSurface(folder, teethName));
        dump(log, u"\\partLoaderExocad\\oversizeteeth\\meshMain.stl", mesh);
        dump(log, u"\\partLoaderExocad\\oversizeteeth\\meshOffset.stl", teeth);
        // Here the teeth surface itself takes the role "offset", so the name made visible on the
        // next line has to be "offset" too.
        p = part::create(mesh, {surfaceRecord(teeth, teethName, u"offset")}, unitSystem);
        p->addVisibleAdditionalMesh(u"offset");
    } else {
        p = part::create(mesh, unitSystem);
    }

    // "modelfile" and "reffile" keep the extension, because findConstructionFileEntry compares
    // "modelfile" with the complete file names in the document. Only "name" goes without it.
    setField(*p, u"modelpath", folder);
    setField(*p, u"modelfile", fileName);
    setField(*p, u"reffile", fileName);
    setField(*p, u"name", bareName);
}

namespace {

// The entry of the construction info that names stlName, after loading the case's document.
casexml::node oversizeEntry(partLoaderExocad& loader, const qx::string& stlName, bool optionsFlag) {
    // With the flag off nothing is searched or loaded, both finders report false and createPart
    // makes a part from the main mesh alone.
    if (!optionsFlag) return casexml::node();
    qx::file ci;
    // Loading is a lasting side effect on the loader: its document and tooth numbers are replaced
    // even if no entry matches afterwards. A document that gives no tooth number counts as a
    // failure here.
    if (!partLoaderExocad::findConstructionInfo(loader.file(), ci) || !loader.loadConstructionInfo(ci))
        return casexml::node();
    if (loader.toothNumbers().empty() || !loader.constructionInfo()) return casexml::node();
    const casexml::node list = casexml::child(loader.constructionInfo()->root(), u"ConstructionFileList");
    const qx::string wanted = stlName.lower();
    for (const casexml::node& e : casexml::childrenNamed(list, u"constructionfile")) {
        const casexml::node f = casexml::child(e, u"Filename");
        // Needs the complete name, in any letter case; the prefix rule that loadConstructionInfo
        // has for partial frameworks isn't applied. The first matching entry is used.
        if (f && f->text().lower() == wanted) return e;
    }
    return casexml::node();
}

} // namespace

// Succeeds only when the entry names both surfaces. baseName may already be overwritten when the
// result is false because the teeth are missing, so the names count only after true.
bool partLoaderExocad::findOversizeBaseMeshes(const qx::string& stlName, qx::string& baseName, qx::string& teethName,
                                              bool optionsFlag) {
    const casexml::node entry = oversizeEntry(*this, stlName, optionsFlag);
    const casexml::node base = casexml::child(entry, u"FilenameAdditionalFullDentureOversizeSurfaceBase");
    if (!base) return false;
    baseName = base->text();
    const casexml::node teeth = casexml::child(entry, u"FilenameAdditionalFullDentureSurfaceTeeth");
    if (!teeth) return false;
    teethName = teeth->text();
    return true;
}

bool partLoaderExocad::findOversizeTeethMesh(const qx::string& stlName, qx::string& teethName, bool optionsFlag) {
    const casexml::node entry = oversizeEntry(*this, stlName, optionsFlag);
    // This child has "Oversize" in its name, unlike the teeth child that accompanies a base in
    // findOversizeBaseMeshes; the two are not interchangeable.
    const casexml::node teeth = casexml::child(entry, u"FilenameAdditionalFullDentureOversizeSurfaceTeeth");
    if (!teeth) return false;
    teethName = teeth->text();
    return true;
}

// Adds at most one position per call, and only from a complete centre: if one coordinate is
// missing or unreadable, nothing is added. Overpress parts and both kinds of thimble part get no
// position at all.
void partLoaderExocad::loadPonticPositions(const casexml::node& tooth, const qx::refPtr<part>& p) const {
    if (isOverpress(p) || isThimbleSubstructure(p) || isThimbleSuprastructure(p)) return;
    const casexml::node center = casexml::child(tooth, u"center");
    if (!center) return;
    double c[3];
    const char16_t* const names[3] = {u"x", u"y", u"z"};
    // A centre at infinity is no position either: the host would place the pontic nowhere.
    for (int k = 0; k < 3; ++k) {
        const casexml::node n = casexml::child(center, names[k]);
        if (!n || !finiteNumber(n->text(), c[k])) return;
    }
    p->addPonticPos(ponticPos::create(qxGeo::point3d(c[0], c[1], c[2])));
}

} // namespace qxdental
