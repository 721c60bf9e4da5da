// The host's XML input files, read through the utility layer's XML wrapper: content that is no
// well-formed XML is an inputError, with the line where the parser stopped. Callers take the file
// through requireInput first, so a missing or closed file gets the answer of every input.
#pragma once
#include <string>
#include "failureReport.h"
#include "inputError.h"
#include "qx/xml.h"

namespace calvora {

// `load` fills the document (from a file or from memory); `name` labels the errors.
template <class Load>
qx::refPtr<qx::xmlDocument> loadInputXml(const std::string& name, Load&& load) {
    auto doc = qx::xmlDocument::createXmlDocument();
    try {
        load(*doc);
    } catch (const qx::exception& e) {
        for (const qx::exception* c = &e; c; c = c->cause())
            if (const auto* syntax = dynamic_cast<const qx::xmlSyntaxError*>(c))
                throw inputError(name, syntax->line(), "not well-formed XML: " + syntax->reason());
        throw inputError(name, 0, failureLine(e));
    }
    return doc;
}

// The element's place for messages: its line in the file (0 when it has none).
inline long lineOf(const qx::refPtr<qx::xmlNode>& n) { return n ? n->sourceLine() : 0; }

} // namespace calvora
