// The exocad part loader: takes an STL that has a construction info of its case beside it and
// builds one part from the STL and the case files.
#pragma once
#include <map>
#include <vector>
#include "pluginModule/pluginModule.h"
#include "qx/file.h"
#include "qx/xml.h"
#include "qxDental/iPartLoader.h"
#include "qxGeo/matrix3d.h"
#include "qxGeo/mesh3d.h"
#include "qxGeo/polyline3d.h"

namespace qxdental {

class partLoaderExocad : public iPartLoader, public qx::refObj {
public:
    partLoaderExocad() = default;
    ~partLoaderExocad() override = default;

    int32_t interfaceVersion() const override { return 1; }
    qx::refPtr<part> load(const qx::string& path, const loadOptions& options) override;

    // --- construction info and its document
    static bool findConstructionInfo(const qx::file& stlFile, qx::file& found);
    bool loadConstructionInfo(const qx::file& ciFile);
    bool findConstructionFileEntry(const qx::refPtr<part>& p, qx::refPtr<qx::xmlNode>& entry) const;

    // --- part creation
    void createPart(qx::refPtr<part>& p, int unitSystem, bool optionsFlag);
    bool findOversizeBaseMeshes(const qx::string& stlName, qx::string& baseName, qx::string& teethName,
                                bool optionsFlag);
    bool findOversizeTeethMesh(const qx::string& stlName, qx::string& teethName, bool optionsFlag);
    void loadPonticPositions(const qx::refPtr<qx::xmlNode>& tooth, const qx::refPtr<part>& p) const;

    // --- lines of the part
    void createMarginLine(const qx::refPtr<qx::xmlNode>& tooth, qx::refPtr<part> p, const bool& biteSplint,
                          const bool& biteSplintTooth, const bool& lowerDenture, const bool& upperDenture);
    void calcBorderLines(const qx::refPtr<part>& p);
    // The stored screw-channel margins of a tooth; an out reference changes only when its
    // element gives a polyline.
    void loadScrewholeMargins(qx::refPtr<qx::xmlNode> tooth, qx::sharedPtr<qxGeo::polyline3d>& screwOnTop,
                              qx::sharedPtr<qxGeo::polyline3d>& aboveBend,
                              qx::sharedPtr<qxGeo::polyline3d>& screwOnImplant,
                              qx::sharedPtr<qxGeo::polyline3d>& implantGeometry,
                              qx::sharedPtr<qxGeo::polyline3d>& preparation);
    // The open boundary of the mesh as one closed polyline (its longest loop); false for a mesh
    // without triangles or without open edge, out untouched.
    static bool findBoundary(const qx::sharedPtr<qxGeo::mesh3d>& mesh, qxGeo::polyline3d& out);
    void removeEmergenceCurves(const qx::refPtr<part>& p);

    // --- base transformation (exactly one of these per load)
    void setBaseTransformationFromAxes(const qx::refPtr<part>& p);
    void setBaseTransformationOverpress(const qx::refPtr<part>& p, const std::vector<qx::refPtr<qx::xmlNode>>& teeth);
    void setBaseTransformationTelescope(const qx::refPtr<part>& p, const std::vector<qx::refPtr<qx::xmlNode>>& teeth);
    void setBaseTransformationPreform(const qx::refPtr<part>& p, const std::vector<qx::refPtr<qx::xmlNode>>& teeth);
    // "cvPartTrafoPreform.ini" in the plug-in's folder, else "../config/" from there.
    static qx::file preformFile();

    // --- order data and partial dentures
    void copyProjectMetadata(const qx::refPtr<part>& p);
    static bool findPartialInfo(const qx::file& stlFile, qx::file& found);
    bool loadPartialInfo(const qx::file& partialFile);
    bool loadPartialDenture(const qx::refPtr<part>& p);
    void copyPartialMaterials(const qx::refPtr<part>& p);
    // The case driver: false when the construction info gives no tooth number.
    bool loadPartData(const qx::refPtr<part>& p, bool optionsFlag);

    // --- readers of the case's elements
    bool applyToothModelMatrix(const qx::refPtr<qx::xmlNode>& root, const qx::string& toothNumber,
                               qxGeo::vector3d& v) const;
    bool readMergedAttachment(const qx::refPtr<qx::xmlNode>& attachment, qxGeo::point3d& center,
                              qxGeo::vector3d& axis) const;
    bool readProfileDiameter(const qx::refPtr<qx::xmlNode>& element, double& value) const;
    bool readProfileRadius(const qx::refPtr<qx::xmlNode>& element, double& value) const;

    // --- what kind of part (from its construction-file entry and its name)
    bool isOverpress(const qx::refPtr<part>& p) const;
    bool isAbutment(const qx::refPtr<part>& p) const;
    bool isWithoutAbutment(const qx::refPtr<part>& p) const;
    bool isBridge(const qx::refPtr<part>& p) const;
    bool isPostAndCore(const qx::refPtr<part>& p) const;
    bool isThimbleSubstructure(const qx::refPtr<part>& p) const;
    bool isThimbleSuprastructure(const qx::refPtr<part>& p) const;
    bool isIvotionLower(const qx::refPtr<part>& p, bool optionsFlag) const;
    bool isIvotionUpper(const qx::refPtr<part>& p, bool optionsFlag) const;
    bool isMonoblock(const qx::refPtr<part>& p, bool optionsFlag) const;

    // State of the load in progress (emptied after a successful load).
    const qx::file& file() const { return m_file; }
    const qx::refPtr<qx::xmlDocument>& constructionInfo() const { return m_constructionInfo; }
    const std::vector<qx::string>& toothNumbers() const { return m_toothNumbers; }
    const qx::refPtr<qx::xmlDocument>& partialInfo() const { return m_partialInfo; }
    void setFile(const qx::file& f) { m_file = f; }

private:
    // The part's entry child `name` of "constructionfile", empty when any step is missing.
    qx::refPtr<qx::xmlNode> entryChild(const qx::refPtr<part>& p, const char16_t* name) const;
    bool entryTextIs(const qx::refPtr<part>& p, const char16_t* name, const char16_t* literal) const;
    bool ivotion(const qx::refPtr<part>& p, bool optionsFlag, const char16_t* literal) const;
    void setBaseTransformationAlong(const qx::refPtr<part>& p, const std::vector<qx::refPtr<qx::xmlNode>>& teeth,
                                    const char16_t* axisName);
    // Material code and name of the entries of `list` whose "filename" ends in the STL's name.
    void materialsOfEntries(const qx::refPtr<qx::xmlNode>& list, const char16_t* entryName, qx::string& code,
                            qx::string& name) const;
    // The screw channels of the part's merged attachments that subtract from it.
    void addMergedAttachments(const qx::refPtr<part>& p, bool postAndCore);
    bool readProfileValue(const qx::refPtr<qx::xmlNode>& element, const char16_t* name, double& value) const;

    // The "constructionfile" entries of one construction-info document by lower-cased
    // "Filename", the first of each name. The part-type tests ask for the part's entry again
    // for every tooth, so walking the whole list each time made a long list times many teeth.
    struct entryIndex {
        qx::refPtr<qx::xmlDocument> document;
        bool anyNamed = false;  // some entry has a "Filename"
        std::map<qx::string, qx::refPtr<qx::xmlNode>> byName;
        // The children of an entry of byName by lower-cased name, the first of each, made when
        // the tests first ask that entry: they ask for every tooth, and an entry of many
        // children was walked again each time.
        std::map<const qx::xmlNode*, std::map<qx::string, qx::refPtr<qx::xmlNode>>> childrenOf;
    };

    pluginModule::counted m_counted;
    qx::file m_file;
    qx::refPtr<qx::xmlDocument> m_constructionInfo;
    qx::refPtr<qx::xmlDocument> m_partialInfo;
    std::vector<qx::string> m_toothNumbers;
    // Built for m_constructionInfo on the first look-up; only the loading thread looks up.
    mutable entryIndex m_entries;
};

// A polyline from the "vec3" children of element (closed unless its ends agree already); out
// stays as it was when the element is empty or has fewer than two points.
void readPolyline(const qx::refPtr<qx::xmlNode>& element, qx::sharedPtr<qxGeo::polyline3d>& out);

// The first tooth number is one of the upper jaw's (exact texts "11" .. "28").
bool firstIsUpperJaw(const std::vector<qx::string>& numbers);

// Stems and tooth numbers from file names; shared with the partial-denture road.
qx::string partialFrameworkStem(const qx::file& stlFile);
// The part model uses the upper or the lower partial framework type (asked anew each time).
bool partialFrameworksInUse();
void toothNumbersFromFileNames(const qx::file& stlFile, const qx::file& caseFile, std::vector<qx::string>& list);

} // namespace qxdental
