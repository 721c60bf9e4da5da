// The calculation XML's part of the host's calls.
#include "calcOutTravon.h"
#include "calcXml.h"
#include "ncOutput/guard.h"
#include "ncOutput/messages.h"

namespace travon {

namespace {

// Runs body; an exception ends it without a message.
template <class F>
void quietly(F&& body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

} // namespace

// The target gets load's own error message; the change is then not run, so a file that could not
// be read is not overwritten.
void calcOutTravon::updateCalcXml(qx::iMessageTarget* target, const std::function<bool(calculationXml&)>& change) {
    if (!writesCalcXml()) return;
    calculationXml xml(mOutputFolder, mOutputName);
    if (xml.load(target) && change(xml)) xml.saveAndNotify(target);
}

// A missing setting counts as off, and the calculation XML is then neither read nor written.
bool calcOutTravon::writesCalcXml() const {
    bool on = false;
    config().getValue(u"ppwrite_calcxml", on);
    return on;
}

void calcOutTravon::prepareOutput(unsigned jobNumber, const qx::string& jobName,
                                  const qx::refPtr<qxdental::iStockContext>& stock,
                                  const qx::refPtr<qxdental::iModelContext>& model, int toolId, int toolType,
                                  const qx::string& toolName, double toolRadius, double toolLength,
                                  const qxmill::jobStatistics& statistics, bool quiet, qx::iMessageTarget* target) {
    ncout::guardedVoid(target, [&] {
        if (!writesCalcXml()) return;
        qx::directory folder;
        qx::string name;
        outputLocation(folder, name);
        // The folder must exist before the XML is saved into it. This failure is reported outside
        // quietly, so the user hears of it.
        if (!ensureOutputFolder()) {
            ncout::sendError(target, u"Msg_ECreateFolder", u"Error creating folder [Folder]!",
                             {{u"Folder", folder.fullName()}});
            return;
        }
        // An exception in the XML work or the steps after it ends here and does not reach
        // guardedVoid.
        quietly([&] {
            calculationXml xml(folder, name);
            if (!xml.load(target)) return;
            toolpathInfo tp{jobNumber, jobName, toolId, toolType, toolName, toolRadius, toolLength, statistics};
            xml.addToolpath(tp, *stock, model.get(), folder);
            // A quiet call still records its toolpath; it only leaves out the dumps, the notice
            // and the machine connection.
            if (!xml.save(target) || quiet) return;
            makeScreenDump(target);
            makeDocumentDump(target);
            ncout::sendText(target, ncout::catCalcFile, 0, xml.progressFile().fullName());
            bool connect = false;
            config().getValue(u"ppautoopenmachineconnect", connect);
            if (!connect) return;
            std::vector<qx::string> pieces;
            qx::string fileName = xml.progressFile().name().name();
            // The first piece is the name up to its first dot: "job7.calcxml.progress" starts the
            // connection with "job7".
            fileName.splitAt(u'.', pieces, true);
            startMachineConnect(pieces.empty() ? qx::string() : pieces.front());
        });
    });
}

void calcOutTravon::handleFailedPartCalculation(const qx::refPtr<qxdental::iModelContext>& model,
                                                const qx::refPtr<qxdental::iStockContext>& stock,
                                                qx::iMessageTarget* target) {
    ncout::guardedVoid(target, [&] {
        // The base class goes first and outside quietly: an exception of its own reaches
        // guardedVoid and skips the XML, while one from the XML update is swallowed.
        calcOutBase::handleFailedPartCalculation(model, stock, target);
        quietly([&] {
            updateCalcXml(target, [&](calculationXml& xml) {
                // markFailedPart gives no result, so the document is saved even when no part
                // matched.
                xml.markFailedPart(model.get(), *stock);
                return true;
            });
        });
    });
}

} // namespace travon
