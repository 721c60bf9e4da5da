// The calculation XML: the document that describes a running calculation for the host,
// "<output name>.calcxml.progress" in the output folder while it runs, ".calcxml" after.
#pragma once
#include "qx/messageTarget.h"
#include "qx/xml.h"
#include "qxDental/iModelContext.h"
#include "qxDental/iStockContext.h"
#include "qxMill/jobStatistics.h"

namespace travon {

// One toolpath about to be calculated (the arguments of prepareOutput).
struct toolpathInfo {
    unsigned jobNumber = 0;
    qx::string jobName;
    int toolId = 0, toolType = 0;
    qx::string toolName;
    double toolRadius = 0, toolLength = 0;
    qxmill::jobStatistics statistics;
};

class calculationXml {
public:
    calculationXml(const qx::directory& folder, const qx::string& outputName);

    const qx::file& progressFile() const { return mProgress; }
    qx::file finalFile() const;
    qx::xmlNode& root() { return *mDoc; }

    // Loads the progress file when it exists (three attempts, 500 ms apart). False, with
    // "Msg_EReadCalcXml", when an existing file cannot be loaded: it must not be overwritten.
    bool load(qx::iMessageTarget* target);
    // Five attempts in a row. False, with "Msg_EWriteCalcXml", when all fail.
    bool save(qx::iMessageTarget* target);
    // Saves and, when that worked, tells the host the progress file's path (103, level 0).
    bool saveAndNotify(qx::iMessageTarget* target);

    // The toolpath with whatever machine, slot, blank, part and tool it needs. A job without a
    // model (null) has a part without properties.
    void addToolpath(const toolpathInfo& tp, const qxdental::iStockContext& stock,
                     const qxdental::iModelContext* model, const qx::directory& outputFolder);
    // The part of model (null: the part without properties) on stock's blank failed: it, its
    // toolpaths and their NC files.
    void markFailedPart(const qxdental::iModelContext* model, const qxdental::iStockContext& stock);
    // A job was calculated. True when the document changed.
    bool jobResult(int jobNumber, bool headerRead, const qxmill::jobStatistics& statistics);
    // The end of the calculation, with the NC file ncRef or without NC files.
    void endWithNcFiles(const qx::string& ncRef);
    void endWithoutNcFiles(const qx::string& ncRef);
    // A final work step copied into the output: a toolpath labelled so and its NC file ncRef.
    void addFinalWorkStep(const qx::string& label, const qx::string& ncRef);

    // Gives the progress file its final name and tells the host: level 2 when aborted (always),
    // level 1 when the progress file was moved to its final name.
    static void close(const qx::directory& folder, const qx::string& outputName, bool aborted,
                      qx::iMessageTarget* target);

    // How long load waits between attempts (tests shorten it).
    static void setRetryPause(unsigned milliseconds);

private:
    qx::refPtr<qx::xmlNode> collection(const char16_t* name, bool create);
    // The steps of addToolpath: the header nodes once, then the index of each member the
    // toolpath refers to, the member added when there is none yet.
    void addCalculationHeader(const qxdental::iStockContext& stock);
    int slotIndexFor(const qxdental::iStockContext& stock);
    int blankIndexFor(const qxdental::iStockContext& stock, int slotIndex);
    int partIndexFor(const qxdental::iModelContext* model, const qx::string& blankText, const qx::directory& outputFolder);
    int toolIndexFor(const toolpathInfo& tp);
    qx::file mProgress;
    qx::refPtr<qx::xmlDocument> mDoc;
};

// "minutes:seconds" of a duration, no leading zeros (754 s give "12:34").
qx::string durationText(const qx::timeduration& d);

} // namespace travon
