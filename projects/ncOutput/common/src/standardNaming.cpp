// Where the NC output of a standard plug-in goes and what it is called: initialize,
// canStartCalculation, outputLocation and the NC names of the viewer jobs.
#include "ncOutput/folders.h"
#include "ncOutput/guard.h"
#include "ncOutput/messages.h"
#include "ncOutput/standardOutput.h"
#include "qxMill/postprocessorCall.h"

namespace ncout {

// Clears what an earlier run left, then settles the output folder, and last the output name. Two
// things can stay open until startCalculation: the folder in model mode and a "[MODELNAME]" in the
// name.
bool standardOutput::initialize(const qx::configSet& configuration,
                                const std::vector<qx::refPtr<qxdental::iStockContext>>& stockList,
                                qx::iMessageTarget* target) {
    return guarded(target, false, [&] {
        mSubFolderAdded = false;
        mCreatedOutputFolder = false;
        mNcJobNames.clear();
        mWrittenModels.clear();
        // Has to precede the lines below, which read this run's configuration and stocks through
        // config() and stocks().
        if (!calcOutBase::initialize(configuration, stockList, target)) return false;
        mModelMode = false;
        // A folder that this run's keys do not name is no folder: never the one of an earlier run.
        mOutputFolder = qx::directory();
        // Without stocks: no call file and no stock values, as the double-spindle output does.
        const qxdental::iStockContext* first = stocks().empty() ? nullptr : stocks().front().get();
        mPpCallFile = first ? first->postprocessorCallFile() : qx::file();

        qx::string calcPath;
        config().getValue(u"calculationpath", calcPath);
        const qx::directory calcFolder = absoluteFolder(calcPath);
        // Serves twice: as the name of the added sub folder and as the source of the time stamp,
        // date and time placeholders.
        const qx::string calcName = calcFolder.empty() ? qx::string() : calcFolder.name().name();

        qx::string mode;
        config().getValue(u"ppoutdir", mode);
        mode.toLower();
        // Holds for the modes that read "ppoutcreatesub" when that key is missing; the fallback
        // mode turns it off.
        bool createSub = true;
        if (mode == u"lxview") {
            qx::directory nc;
            if (qxmill::postprocessorCall::getNcPath(mPpCallFile, nc)) mOutputFolder = absoluteFolder(nc.fullName());
            config().getValue(u"ppoutcreatesub", createSub);
        } else if (mode == u"fix") {
            qx::string fix;
            config().getValue(u"ppoutfixdir", fix);
            mOutputFolder = absoluteFolder(fix);
            config().getValue(u"ppoutcreatesub", createSub);
        } else if (mode == u"model" && mTraits.modelFolder) {
            // The folder comes from the model, which is not known yet, so startCalculation sets
            // it.
            mModelMode = true;
            config().getValue(u"ppoutcreatesub", createSub);
        } else {
            // Taken for a missing or unknown mode, and for "model" where the plug-in does not
            // support it. The folder already lies inside the calculation folder, so no further
            // level is added.
            mOutputFolder = subFolder(calcFolder, u"NC");
            config().setValue(u"createcalcfldrfile", true);
            createSub = false;
        }
        if (createSub) {
            mOutputFolder = subFolder(mOutputFolder, calcName);
            // Remembered for removeAddedSubFolder, which passes it on when the run ends.
            mSubFolderAdded = true;
        }

        qx::string name;
        config().getValue(u"ppoutname", name);
        // "lxview" takes the name from the call file. Otherwise a fixed name is used, with a key
        // of its own for runs with two or more stocks.
        if (name.lower() == u"lxview")
            qxmill::postprocessorCall::getNcFile(mPpCallFile, name);
        else
            config().getValue(stocks().size() >= 2 ? u"ppoutfixfilenamemf" : u"ppoutfixfilename", name);
        // Filling comes before cleaning, since the values put in can hold characters that a file
        // name must not have.
        fillOutputNamePlaceholders(name, mTraits.naming, calcName, first, qx::timestamp::now());
        cleanOutputName(name);
        mOutputName = name;
        return true;
    });
}

bool standardOutput::canStartCalculation(const qx::refPtr<qxdental::iModelContext>& model,
                                         qx::iMessageTarget* target) {
    return guarded(target, false, [&] { return startCalculation(model, target); });
}

// Completes the folder and name with the model's values, then makes sure that the folder exists.
// It must run before outputLocation gives final values in model mode.
bool standardOutput::startCalculation(const qx::refPtr<qxdental::iModelContext>& model, qx::iMessageTarget* target) {
    if (mModelMode) {
        const qx::string path = model ? model->propertyText(u"modelPath") : qx::string();
        if (!path.empty()) mOutputFolder = absoluteFolder(path);
        // Cleared even if the model has no path, so only the first model can set the folder for
        // the run.
        mModelMode = false;
    }
    if (!ensureOutputFolder()) {
        sendError(target, u"Msg_ECreateFolder", u"Error creating folder [Folder]!", {{u"Folder", mOutputFolder.fullName()}});
        return false;
    }
    // The first model's name replaces the placeholder in the stored name, so later models no
    // longer find it and the whole run keeps one name.
    if (mTraits.modelFolder && mOutputName.find(u"[MODELNAME]") != qx::string::npos) {
        mOutputName.replace(u"[MODELNAME]", model ? model->propertyText(u"name") : qx::string());
        // The model name was not there when initialize cleaned the name, so it is cleaned again.
        cleanOutputName(mOutputName);
    }
    return true;
}

void standardOutput::outputLocation(qx::directory& folder, qx::string& name) {
    folder = mOutputFolder;
    name = mOutputName;
}

// The flag is passed along with the folder and is handed to removeCreatedSubFolder at the end of
// the run.
bool standardOutput::ensureOutputFolder() { return ncout::ensureOutputFolder(mOutputFolder, mCreatedOutputFolder); }

void standardOutput::removeAddedSubFolder() {
    // The filled info files lie there only for the run: they must not keep the folder.
    deleteInfoFiles();
    removeCreatedSubFolder(mOutputFolder, mSubFolderAdded, mCreatedOutputFolder);
}

// Numbers the name by the position of the NC job. For jobIndex 2, "crown_[NCIDX 5]" becomes
// "crown_7", since 2 + 5 is 7, while plain "crown" becomes "crown_3". The first job keeps a name
// without a placeholder unnumbered. "_cut" follows the number if all connectors are cut.
void standardOutput::nameNcJob(int jobIndex, qx::configSet& jobConfiguration) const {
    qx::string name;
    jobConfiguration.getValue(u"*MOD_NAME", name);
    int cut = 0;
    jobConfiguration.getValue(u"*QX_CUTALLCONNECTORS", cut);
    const qx::string suffix = cut != 0 ? u"_cut" : u"";
    int start = 1;
    if (parseNcIndexPlaceholder(name, start)) {
        name.replace(u"[NCIDX]", qx::toString(static_cast<long long>(jobIndex) + start));
    } else if (jobIndex != 0) {
        // Appended piece by piece: g++ 12 at -O3 warns wrongly about "_" + text.
        name += u"_";
        name += qx::toString(static_cast<long long>(jobIndex) + 1);
    }
    name += suffix;
    jobConfiguration.setValue(u"*MOD_NAME", name);
}

} // namespace ncout
