/*
 * Runs one script once per "part" element below "parts" of an info document, giving it the paths
 * of the part file and the NC file as parameters. The script is parsed once, and a single context
 * serves the runs, so the parameters are set anew before each run. A qx exception is sent to the
 * message target and ends the remaining runs too.
 */
#include "ncOutput/partScripts.h"
#include <memory>
#include "ncOutput/messages.h"
#include "qxScript/qxScript.h"

namespace ncout {

namespace {

// A statement is released through its own destroy(), so the unique_ptr that holds it needs this
// deleter in place of plain delete.
struct destroyStatement {
    void operator()(qx::script::statement* s) const {
        if (s) s->destroy();
    }
};

// A missing child and a child without text both give an empty string; only found tells them apart.
qx::string childText(const qx::xmlNode& n, const char16_t* name, bool& found) {
    qx::refPtr<qx::xmlNode> c = n.getFirstChildNode(name, false);
    found = static_cast<bool>(c);
    return found ? c->text() : qx::string();
}

} // namespace

void runPartScripts(const qx::xmlNode& infoRoot, const qx::string& scriptText, const qx::string& basePath,
                    const qx::file& ncFile, qx::iMessageTarget* target, bool skipEmptyFileName) {
    try {
        std::unique_ptr<qx::script::statement, destroyStatement> stmt(qx::script::statement::createFrom(scriptText, 0));
        if (!stmt) return;
        qx::script::scriptcontext context;
        context.setGlobalContextVariable(qx::scString(u"scriptbasepath"), qx::genericValue(basePath));
        qx::refPtr<qx::xmlNode> parts = infoRoot.getFirstChildNode(u"parts", false);
        if (!parts) return;
        for (const qx::refPtr<qx::xmlNode>& part : parts->children()) {
            if (part->name().lower() != u"part") continue;
            bool hasFolder = false, hasName = false;
            const qx::string folder = childText(*part, u"filefolder", hasFolder);
            if (!hasFolder) continue;
            const qx::string name = childText(*part, u"filename", hasName);
            // A part without a file name element is skipped in every case, one with an empty name
            // only if the caller asks for it.
            if (!hasName || (skipEmptyFileName && name.empty())) continue;
            context.setParameter(qx::scString(u"par_partfile"), qx::genericValue(qx::file(folder, name).fullName()));
            context.setParameter(qx::scString(u"par_ncfile"), qx::genericValue(ncFile.fullName()));
            // A return ends one part's run only: left pending, it would stop the next part's
            // run after its first statement.
            context.deleteParameter(qx::script::scriptcontext::returnparam());
            qx::genericValue result;
            stmt->exec(context, result);
        }
    } catch (const qx::exception& e) {
        sendChain(target, e);
    } catch (...) {
        // A script's own message or a foreign exception ends the runs without a message.
    }
}

} // namespace ncout
