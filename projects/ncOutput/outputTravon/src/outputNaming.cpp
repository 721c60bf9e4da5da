// Where the NC output goes and what it is called: initialize and canStartCalculation.
#include "calcOutTravon.h"
#include "calcXml.h"
#include "ncOutput/folders.h"
#include "ncOutput/guard.h"
#include "ncOutput/messages.h"
#include "ncOutput/placeholders.h"
#include "qx/heldWrites.h"
#include "qxMill/postprocessorCall.h"

namespace travon {

using ncout::absoluteFolder;
using ncout::subFolder;

bool calcOutTravon::initialize(const qx::configSet& config,
                               const std::vector<qx::refPtr<qxdental::iStockContext>>& stocks,
                               qx::iMessageTarget* target) {
    return ncout::guarded(target, false, [&] { return initializeOutput(config, stocks, target); });
}

// Settles folder and name as far as the configuration allows. Two things wait for
// startCalculation, which gets the model: the folder in "model" mode and a "[MODELNAME]" token in
// the name.
bool calcOutTravon::initializeOutput(const qx::configSet& config,
                                     const std::vector<qx::refPtr<qxdental::iStockContext>>& stocks,
                                     qx::iMessageTarget* target) {
    // Per-calculation state is reset because the object can be initialized again; a flag left from
    // an earlier run would, for instance, skip the check for a leftover progress file.
    mOutputInSubFolder = false;
    mCreatedOutputFolder = false;
    mLeftoverProgressChecked = false;
    mWrittenModels.clear();
    if (!calcOutBase::initialize(config, stocks, target)) return false;
    mModelFolderPending = false;
    // A calculation whose configuration names no folder has none, also on an object that ran
    // one before: the earlier output folder is not this calculation's.
    mOutputFolder = qx::directory();
    // Stays null for an empty list or a null first entry; the call file is then an empty qx::file.
    const qxdental::iStockContext* first = stocks.empty() ? nullptr : stocks.front().get();
    mPostprocessorCallFile = first ? first->postprocessorCallFile() : qx::file();

    qx::string calcPath;
    this->config().getValue(u"calculationpath", calcPath);
    const qx::directory calcFolder = absoluteFolder(calcPath);
    const qx::string calcName = calcFolder.empty() ? qx::string() : calcFolder.name().name();

    qx::string mode;
    this->config().getValue(u"ppoutdir", mode);
    mode.toLower();
    // Holds when the configuration has no "ppoutcreatesub": the three modes below then put the
    // output into a sub folder named after the calculation.
    bool createSub = true;
    if (mode == u"lxview" || mode == u"fix" || mode == u"model") {
        if (mode == u"lxview") {
            qx::directory nc;
            if (qxmill::postprocessorCall::getNcPath(mPostprocessorCallFile, nc)) mOutputFolder = absoluteFolder(nc.fullName());
        } else if (mode == u"fix") {
            qx::string fix;
            this->config().getValue(u"ppoutfixdir", fix);
            mOutputFolder = absoluteFolder(fix);
        } else {
            // The model is not known yet, so startCalculation fills in the folder.
            mModelFolderPending = true;
        }
        this->config().getValue(u"ppoutcreatesub", createSub);
        if (createSub) {
            mOutputFolder = subFolder(mOutputFolder, calcName);
            mOutputInSubFolder = true;
        }
    } else {
        // Any other mode, a missing one included, ends here. mOutputInSubFolder stays false
        // although "NC" is a sub folder, so removeCreatedSubFolder is not told of one.
        mOutputFolder = subFolder(calcFolder, u"NC");
        this->config().setValue(u"createcalcfldrfile", true);
    }

    qx::string name;
    this->config().getValue(u"ppoutname", name);
    if (name.lower() == u"lxview") {
        qxmill::postprocessorCall::getNcFile(mPostprocessorCallFile, name);
    } else {
        // None or one stock uses the first key, two or more the second.
        this->config().getValue(stocks.size() < 2 ? u"ppoutfixfilename" : u"ppoutfixfilenamemf", name);
    }
    // Placeholders are filled before cleaning, so that the inserted text is cleaned too.
    ncout::fillOutputNamePlaceholders(name, ncout::namingRules{}, calcName, first, qx::timestamp::now());
    ncout::cleanOutputName(name);
    mOutputName = name;
    return true;
}

bool calcOutTravon::canStartCalculation(const qx::refPtr<qxdental::iModelContext>& model,
                                        qx::iMessageTarget* target) {
    return ncout::guarded(target, false, [&] { return startCalculation(model, target); });
}

// Completes what initializeOutput left open, in a fixed order: the folder, then the name, then the
// leftover file, whose path is built from both.
bool calcOutTravon::startCalculation(const qx::refPtr<qxdental::iModelContext>& model, qx::iMessageTarget* target) {
    if (mModelFolderPending) {
        qx::string path = model ? model->propertyText(u"modelPath") : qx::string();
        if (!path.empty()) mOutputFolder = absoluteFolder(path);
        // Cleared even when the model gives no path, so a later call with another model cannot
        // move the output elsewhere.
        mModelFolderPending = false;
    }
    if (!ensureOutputFolder()) {
        ncout::sendError(target, u"Msg_ECreateFolder", u"Error creating folder [Folder]!",
                         {{u"Folder", mOutputFolder.fullName()}});
        return false;
    }
    // "[MODELNAME]" has 11 characters, so a shorter name cannot hold it. The replaced name is
    // stored, which means the first model names the output for later calls too; without a model
    // the token becomes empty text.
    if (mOutputName.size() >= 11 && mOutputName.find(u"[MODELNAME]") != qx::string::npos) {
        mOutputName.replace(u"[MODELNAME]", model ? model->propertyText(u"name") : qx::string());
        ncout::cleanOutputName(mOutputName);
    }
    if (!mLeftoverProgressChecked) {
        // Done once per calculation: on a later call the progress file may already hold this
        // calculation's own toolpaths, and removing it would lose them.
        mLeftoverProgressChecked = true;
        // This calculation's first toolpath makes the progress file. One that an interrupted
        // calculation left under the same name would be extended with this one's toolpaths, and
        // at the end moved to the final name and announced as this calculation's.
        const qx::file leftover = calculationXml(mOutputFolder, mOutputName).progressFile();
        qx::removeRegularFile(leftover);
    }
    return true;
}

bool calcOutTravon::ensureOutputFolder() { return ncout::ensureOutputFolder(mOutputFolder, mCreatedOutputFolder); }

void calcOutTravon::removeCreatedSubFolder() {
    ncout::removeCreatedSubFolder(mOutputFolder, mOutputInSubFolder, mCreatedOutputFolder);
}

// The values are final only after startCalculation, which can still change both.
void calcOutTravon::outputLocation(qx::directory& folder, qx::string& name) {
    folder = mOutputFolder;
    name = mOutputName;
}

} // namespace travon
