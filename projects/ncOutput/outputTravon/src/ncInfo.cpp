// The NC information file beside the NC files, and the part event script for each of its parts.
#include "calcOutTravon.h"
#include "ncOutput/partScripts.h"
#include "ncOutput/placeholders.h"
#include "ncOutput/wholeFiles.h"

namespace travon {

qx::file calcOutTravon::ncInfoFile() const { return qx::file(mOutputFolder, ncout::withoutNcIndex(mOutputName) + u".xml"); }

void calcOutTravon::writeNcInfoAndRunPartScripts(qx::iMessageTarget* target) {
    auto doc = qx::xmlDocument::createXmlDocument();
    doc->setName(u"qxNcInfo");
    collectInfoData(doc);
    ncout::saveXml(doc, ncInfoFile());

    qx::string script;
    if (!config().getValue(u"partnceventscript", script) || script.empty()) return;
    qx::string basePath;
    if (!config().getValue(u"appconfigLoadPath", basePath)) return;
    // The output name as it is, an index token included.
    const qx::file ncFile(mOutputFolder, mOutputName + dottedNcExtension());
    ncout::runPartScripts(*doc, script, basePath, ncFile, target);
}

} // namespace travon
