// The CAM5 part loader: has the decryptor program unpack a job container into a temporary
// folder, reads the job description "JobInfo.cam5" and builds one part from the job's surfaces.
// load never throws: the host gets the part or an empty pointer.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>
#include "pluginModule/pluginModule.h"
#include "qx/file.h"
#include "qx/log.h"
#include "qx/replaceFile.h"
#include "qx/xml.h"
#include "qxDental/iPartLoader.h"
#include "qxGeo/matrix3d.h"
#include "toothMarginRecord.h"

namespace qxdental {

// The decryptor's file name, looked for in the plug-in's own folder.
inline constexpr char16_t kDecryptorName[] = u"WielandCAMDecryptor.exe";

// One load's working folder: a random folder in the system's temporary folder with the
// container's copy and what the decryptor unpacks. Removed with its content when it goes, or
// when an ending signal stops the load.
class cam5JobFolder {
public:
    cam5JobFolder() = default;
    ~cam5JobFolder();
    cam5JobFolder(const cam5JobFolder&) = delete;
    cam5JobFolder& operator=(const cam5JobFolder&) = delete;

    // Makes the random folder; false when it is not there afterwards.
    bool create();
    const qx::directory& folder() const { return mFolder; }

    // Copies the container in under its own name and has the decryptor unpack the copy.
    // The unpacked folder's job description "JobInfo.cam5", or an empty file (the reason logged).
    qx::file unpack(const qx::file& container, const qx::file& decryptor, qxlog::logger* log) const;

private:
    qx::directory mFolder;
    std::optional<qx::removedOnSignals> mOnSignals;  // given up after the folder went
};

// What the stages after the part's creation hand on to one another during one load.
struct cam5LoadState {
    int jobType = 0;
    bool upperJaw = false;  // from "DentalScheme"; at most one of the two is set
    bool lowerJaw = false;
    bool fixedPosition = false;  // job type 56 placed by its insertion direction
    // The load's temporary folder, where sibling containers are unpacked; null when the
    // caller unpacked the job itself.
    const cam5JobFolder* folder = nullptr;
};

// The job's "JobType" number, 0 when missing or no number.
int jobTypeOf(const qx::refPtr<qx::xmlNode>& job);

// The part type by job type and jaw; false when none applies.
bool partTypeFor(const cam5LoadState& state, partType& type);

class partLoaderCAM5 : public iPartLoader, public qx::refObj {
public:
    partLoaderCAM5() = default;
    ~partLoaderCAM5() override = default;

    int32_t interfaceVersion() const override { return 1; }
    qx::refPtr<part> load(const qx::string& path, const loadOptions& options) override;

    // The main 3DF file of the last load that wrote one.
    const qx::file& modelFile() const { return m_modelFile; }
    // The decryptor program: kDecryptorName in the plug-in's folder, or in the folder set here.
    qx::file decryptor() const;
    void setProgramFolder(const qx::directory& folder) { m_programFolder = folder; }

    // The road after the decryptor: the job description, then the stages. Throws what they throw.
    qx::refPtr<part> loadUnpacked(const qx::file& jobInfo, const qx::file& container, int64_t containerTime,
                                  qxlog::logger* log, const cam5JobFolder* folder = nullptr);

    // Job types, surfaces, the merged meshes and their 3DF files, the part and its file fields.
    // Empty for a job type it does not know or a main mesh without triangles.
    qx::refPtr<part> createPart(const qx::refPtr<qx::xmlNode>& job, const qx::directory& unpacked,
                                const qx::file& container, int64_t containerTime, qxlog::logger* log);

    // The stages after createPart, in this order. placePart may drop the part (empty result).
    // Tooth list and jaw, "Curves", "AdditionalCurves", margin point files.
    void addCurves(const qx::refPtr<part>& p, const qx::refPtr<qx::xmlNode>& job, const qx::file& container,
                   cam5LoadState& state, qxlog::logger* log);
    // One margin point file (a bare name in the model file's folder): its "Q", "D" and "K"
    // contours, shifted by the first contour named after a tooth onto the part's last
    // preparation line. A file that fails is logged and keeps what it added.
    void loadMarginsFromPTS(qx::refPtr<part>& p, const qx::string& fileName,
                            const std::vector<toothMarginRecord>& teeth);
    // Matrix, insertion direction, base transformation, the adjustments of job types 56 and 33.
    qx::refPtr<part> placePart(const qx::refPtr<part>& p, const qx::refPtr<qx::xmlNode>& job,
                               const qx::file& container, cam5LoadState& state, qxlog::logger* log);
    // Part type, colour, material, disc type.
    void setPartProperties(const qx::refPtr<part>& p, const qx::refPtr<qx::xmlNode>& job,
                           const cam5LoadState& state, qxlog::logger* log);

private:
    qx::refPtr<part> loadJob(const qx::file& container, qxlog::logger* log);

    pluginModule::counted m_counted;
    qx::file m_modelFile;
    qx::directory m_programFolder;
};

// The lines of an "Attachments" text: split at line ends ("\r\n", or "\n" as the XML reader
// leaves them), leading blanks and tabs removed, empty lines dropped.
std::vector<qx::string> attachmentLines(const qx::string& text);

// The disc job's turn: 180 degrees about the X axis through the origin. Its merged mesh takes
// it, and its curves when they are rebuilt.
qxGeo::matrix3d halfTurnAboutX();

// The shade of a "Color" text: its first piece (at "/", or at blanks when there is no "/"),
// trimmed, "," read as "."; empty unless it is one of the shades a blank comes in.
qx::string shadeOf(const qx::string& color);
// The "value" of the last "Property" named "MaterialID" under "ValidationSettings"; empty when none.
qx::string materialOf(const qx::refPtr<qx::xmlNode>& job);

// A 4x4 matrix from the element's children "m00" .. "m33" (row, column). A missing child throws
// qx::missingXMLNodeError, a text that is no finite number qx::invalidXMLNodeError, each for
// "TAG:mRC"; all children are looked for before any number is read.
void readTransformationMatrix(const qx::refPtr<qx::xmlNode>& element, qxGeo::matrix3d& m);

} // namespace qxdental
