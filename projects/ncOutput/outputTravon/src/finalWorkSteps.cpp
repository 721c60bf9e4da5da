// The final work steps of a post-processor configuration: precalculated NC files that its
// "<post-processor>.cvaddsteps" names, copied beside the calculation's own NC files.
#include <optional>
#include "calcOutTravon.h"
#include "calcXml.h"
#include "qxMill/postprocessorCall.h"

namespace travon {

// Works on the progress file, so it has to run after the end's own save and before the calculation
// XML gets its final name. Without a configuration file, a step file or its root node there is
// nothing to add, and it returns quietly.
void calcOutTravon::addFinalWorkSteps(qx::iMessageTarget* target) {
    try {
        qx::file zva;
        if (!qxmill::postprocessorCall::getZvaFile(mPostprocessorCallFile, zva)) return;
        const qx::string ppFolder = zva.name().path();
        const qx::file stepFile(ppFolder, zva.name().name(qx::FN_NOEXT) + u".cvaddsteps");
        if (!stepFile.exists()) return;
        auto doc = qx::xmlDocument::createXmlDocument();
        doc->load(stepFile);
        const qx::refPtr<qx::xmlNode> steps = doc->getFirstChildNode(u"finalworksteps");
        if (!steps) return;

        // Loaded afresh from the progress file. When that fails the copies are still made, but not
        // listed, as saving an unloaded document would overwrite the existing file.
        std::optional<calculationXml> xml;
        if (writesCalcXml()) {
            xml.emplace(mOutputFolder, mOutputName);
            if (!xml->load(target)) xml.reset();
        }
        const qx::string extension = dottedNcExtension();
        int n = 0;
        for (const qx::refPtr<qx::xmlNode>& step : steps->children()) {
            if (step->name().lower() != u"workstep") continue;
            const qx::string text = step->text();
            // A text that begins with a dot is relative to the configuration's folder, not to the
            // working directory.
            const qx::file source = text.startsWith(u".") ? qx::file(ppFolder, text) : qx::file(text);
            if (!source.exists()) continue;
            // Counted only once the source is found, so the names have no gaps: of three steps
            // with the second missing, the copies end in "_f1" and "_f2".
            ++n;
            const qx::string number = qx::toString(static_cast<long long>(n));
            qx::string label;
            if (step->getAttribute(u"name", label)) label += u" (from pp-configuration *.cvaddsteps)";
            else label = u"Final precalculated NC " + number;
            const qx::file destination(mOutputFolder, mOutputName + u"_f" + number + extension);
            source.copy(destination, false);
            if (xml) xml->addFinalWorkStep(label, u"./" + destination.name().name());
        }
        // One save covers all steps, and without a copied file the host gets no notice.
        if (n > 0 && xml) xml->saveAndNotify(target);
    } catch (...) {
        // A broken step file or copy leaves the calculation's own output as it is.
    }
}

} // namespace travon
