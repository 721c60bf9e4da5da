// XML documents and elements through counted pointers. A node keeps its document's storage
// alive, and removed or replaced elements stay valid (detached) as long as someone holds them.
#pragma once
#include "qx/qxUtilsApi.h"
#include <string>
#include <type_traits>
#include <utility>
#include <vector>
#include "qx/binaryBuffer.h"
#include "qx/exception.h"
#include "qx/file.h"
#include "qx/refcount.h"

namespace qx {

namespace xmlDetail { struct store; }

// Names given to elements and attributes must be XML names; any other throws invalidXMLNodeError.
class QXUTILS_API xmlNode : public refObj {
public:
    // A new element of that name, not yet in any document (place it with addNode).
    static refPtr<xmlNode> createXmlNode(const qx::string& name);
    // A deep copy of source, not yet in any document.
    static refPtr<xmlNode> createXmlNode(const refPtr<xmlNode>& source);

    qx::string name() const;
    void setName(const qx::string& name);
    // The element's character content: its first text or CDATA child with the text and CDATA
    // pieces right after it (a comment between them is no node of its own); setText replaces them all.
    qx::string text() const;
    void setText(const qx::string& text);

    // The first child element of that name, or an empty pointer.
    refPtr<xmlNode> getFirstChildNode(const qx::string& name, bool ignoreCase = false) const;
    // Child elements in document order.
    std::vector<refPtr<xmlNode>> children() const;
    // Child elements of that name (compared exactly) in document order.
    std::vector<refPtr<xmlNode>> children(const qx::string& name) const;
    // Empty for the root and for detached elements.
    refPtr<xmlNode> parent() const;
    // Appends a new child element and answers it.
    refPtr<xmlNode> createChildNode(const qx::string& name);
    // Appends child as the last child. An element of this document moves; one of another
    // document (or a detached one) is copied in, and the pointer then refers to the copy.
    // A root element is copied in and stays in its document, and a document given as child
    // stays that document. False when child is this element or one of its ancestors.
    bool addNode(const refPtr<xmlNode>& child);
    // Takes child out of this element; it stays usable, detached. False when it is no child here.
    bool removeNode(const refPtr<xmlNode>& child);

    // out is left unchanged when the attribute is missing.
    bool getAttribute(const qx::string& name, qx::string& out) const;
    bool hasAttribute(const qx::string& name) const;
    void setAttribute(const qx::string& name, const qx::string& value);
    void setAttribute(const qx::string& name, const char16_t* value) { setAttribute(name, qx::string(value)); }
    void setAttribute(const qx::string& name, bool value) { setAttribute(name, qx::string(value ? u"true" : u"false")); }
    template <class N, class = std::enable_if_t<std::is_arithmetic_v<N> && !std::is_same_v<N, bool>>>
    void setAttribute(const qx::string& name, N value) {
        if constexpr (std::is_floating_point_v<N>) setAttribute(name, qx::toString(static_cast<double>(value)));
        else if constexpr (std::is_signed_v<N>) setAttribute(name, qx::toString(static_cast<long long>(value)));
        else setAttribute(name, qx::toString(static_cast<unsigned long long>(value)));
    }
    bool removeAttribute(const qx::string& name);
    std::vector<std::pair<qx::string, qx::string>> attributes() const;

    // The line (from 1) of the element's start tag in the text its document was loaded from;
    // 0 for an element made or copied in memory.
    long sourceLine() const;

protected:
    xmlNode() = default;
    ~xmlNode() override;
    refPtr<xmlNode> wrap(void* node) const;
    void* mNode = nullptr;            // pugi node of the store
    refPtr<xmlDetail::store> mStore;

    friend class xmlDocument;
};

// A document; as a node it is the root element (made, named "root", when a document has none).
class QXUTILS_API xmlDocument : public xmlNode {
public:
    static refPtr<xmlDocument> createXmlDocument();

    // Replaces the content. Throws fileNotFoundException, or readFileException whose cause
    // names pugixml's error and the byte offset. keepWhitespace keeps blank text.
    void load(const qx::file& f, bool keepWhitespace = false);
    void load(const void* data, size_t length, bool keepWhitespace = false);
    // encoding 1 (and every other value): UTF-8 with a declaration, indented with tabs.
    // Throws writeFileException.
    void save(const qx::file& f, int encoding = 1) const;
    void save(binaryBuffer& out, int encoding = 1) const;
    // The same, and readsBack says what readsBackAsSaved() would (found in the same pass).
    void save(binaryBuffer& out, int encoding, bool* readsBack) const;
    // Loading what save writes gives this same document again. Not so for blank or empty text,
    // text with a carriage return (loading drops or changes them), text beside other nodes, and
    // comments or processing instructions.
    bool readsBackAsSaved() const;

    refPtr<xmlNode> root() const;

private:
    xmlDocument() = default;
    ~xmlDocument() override;
    void adopt(refPtr<xmlDetail::store> s);
};

// Text that is no well-formed XML: pugixml's reason and the line (from 1) where it stopped.
// The message is the unexpected error's "XML error: REASON at byte OFFSET".
class QXUTILS_API xmlSyntaxError : public unexpectedErrorException {
public:
    xmlSyntaxError(const char* reason, long long offset, long line);
    long line() const { return mLine; }
    const std::string& reason() const { return mReason; }
    QX_EXCEPTION_CLONE(xmlSyntaxError)

private:
    long mLine;
    std::string mReason;
};

// A required element is missing: "Missing XML node [Node]!".
class QXUTILS_API missingXMLNodeError : public exception {
public:
    explicit missingXMLNodeError(const qx::string& node, const exception* cause = nullptr);
    QX_EXCEPTION_CLONE(missingXMLNodeError)
};

// An element's content is not what it must be: "Invalid XML node [Node]!".
class QXUTILS_API invalidXMLNodeError : public exception {
public:
    explicit invalidXMLNodeError(const qx::string& node, const exception* cause = nullptr);
    QX_EXCEPTION_CLONE(invalidXMLNodeError)
};

} // namespace qx
