// The implant's position and its library hints on a screw channel.
#include <cmath>
#include "caseXml.h"
#include "elementReaders.h"
#include "partFields.h"
#include "qx/file.h"
#include "qx/system.h"
#include "screwChannels.h"

namespace qxdental {

namespace {

// The implant matrix turned so that its Z axis runs along the implant axis.
qxGeo::matrix3d alignedImplantMatrix(const casexml::node& element, const qxGeo::vector3d& implantAxis) {
    qxGeo::matrix3d m;
    readMatrixElement(element, m);
    // Brings the axis into the matrix's own frame, where the question becomes how far it lies from
    // the local Z axis; (0, 0, 1) means that nothing has to be turned.
    qxGeo::vector3d d = m.inverse() * implantAxis;
    d.normIt();
    if (qx::dblEq(d.z(), 1.0, 1e-8)) return m;
    const qxGeo::vector3d a = qxGeo::vector3d::kZAxis.cross(d);
    // Parallel vectors have no cross product to turn about. This includes an axis along minus Z,
    // for which the matrix goes back as it was read.
    if (qx::dblEq(a.length(), 0.0, 1e-8)) return m;
    qxGeo::matrix3d r;
    r.setToRotation(qxGeo::vector3d::kZAxis.angleTo(d, a), a, qxGeo::point3d::kOrigin);
    // Multiplying on the right turns within the implant's own frame, so the position held in m
    // stays. For d = (1, 0, 0) the rotation is a quarter turn about Y that takes Z to d, and m
    // then takes d to the implant axis.
    return m * r;
}

// "folder/name" of an implant geometry file: its folder's own name and its name without extension.
qx::string geometryHint(const qx::string& path) {
    const qx::fsEntryName file(path, true);
    qx::string folder = qx::fsEntryName(file.path(0), true).name(0);
    // Either kind of separator may end the folder name; both are stripped because exactly one "/"
    // is put back, as in "implants/abc" for "lib/implants/abc.stl".
    folder.deleteTrailing(u"\\");
    folder.deleteTrailing(u"/");
    return folder + u"/" + file.name(qx::FN_NOEXT);
}

} // namespace

// The three children are independent and each may be absent. The order of the last two matters:
// the file name replaces the whole "hint_name" list, and the library entry is appended afterwards,
// giving for example "implants/abc" followed by "ILED:...". Swapped, the library entry would be
// lost.
void gSetImplantGeometry(const qx::refPtr<qx::xmlNode>& tooth, const qx::refPtr<screwChannel>& channel,
                         const qxGeo::vector3d& implantAxis) {
    if (!channel || channel->isAngledScrewChannelWithoutCavityCylinder()) return;
    if (const casexml::node m = casexml::child(tooth, u"MatrixImplantGeometry"))
        setField(*channel, u"hint_position", std::pair<qxGeo::matrix3d, bool>(alignedImplantMatrix(m, implantAxis), true));
    if (const casexml::node f = casexml::child(tooth, u"FilenameImplantGeometry"))
        setField(*channel, u"hint_name", std::vector<qx::string>{geometryHint(f->text())});
    if (const casexml::node e = casexml::child(tooth, u"ImplantLibraryEntryDescriptor")) {
        std::vector<qx::string> names;
        // setField writes the whole list, so the names already there are fetched first. If the
        // field is unknown, unset or of another type, the list starts empty and holds only the
        // library entry.
        if (const auto* field = channel->classInfo()->fieldInfo(u"hint_name", true, false)) {
            const qx::genericSet values = channel->values(u"", 0);
            if (const qx::genericValue* v = values.find(field->scName()))
                if (const auto* list = v->ptr<std::vector<qx::string>>()) names = *list;
        }
        names.push_back(u"ILED:" + e->text());
        setField(*channel, u"hint_name", names);
    }
}

} // namespace qxdental
