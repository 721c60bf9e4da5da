#include "qx/xml.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

namespace xmlDetail {

// One pugixml document. Elements taken out of the tree are parked under a hidden top-level
// element instead of being freed, so that every xmlNode stays valid while it is held.
struct store : refObj {
    pugi::xml_document doc;
    pugi::xml_node parking;
    // Offsets of the line feeds in the loaded text, taken once when it is loaded.
    std::vector<ptrdiff_t> lineEnds;
    store() { ensureParking(); }
    void ensureParking() {
        for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
            if (n.type() == pugi::node_element && std::string_view(n.name()) == kParking) { parking = n; return; }
        parking = doc.append_child(kParking);
    }
    pugi::xml_node root() {
        for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
            if (n.type() == pugi::node_element && n != parking) return n;
        return doc.insert_child_before("root", parking);
    }
    static constexpr const char* kParking = "qx-parked-nodes";
};

} // namespace xmlDetail

namespace {

using xmlDetail::store;

pugi::xml_node nodeOf(void* p) { return pugi::xml_node(static_cast<pugi::xml_node_struct*>(p)); }
void* handleOf(pugi::xml_node n) { return n.internal_object(); }

std::string utf8(const qx::string& s) { return s.toUtf8(); }

// pugixml gives a character reference to half of a surrogate pair ("&#55357;&#56832;", as
// writers that escape UTF-16 units one by one write a character beyond the basic plane) the
// three bytes of that half, which are no UTF-8: a pair becomes its character, a lone half U+FFFD.
std::string joinedSurrogates(std::string_view s) {
    auto half = [&](size_t i, unsigned char from, unsigned char to) -> char16_t {
        if (i + 3 > s.size() || static_cast<unsigned char>(s[i]) != 0xED) return 0;
        const unsigned char b = static_cast<unsigned char>(s[i + 1]), c = static_cast<unsigned char>(s[i + 2]);
        if (b < from || b > to || (c & 0xC0) != 0x80) return 0;
        return static_cast<char16_t>(0xD000 | ((b & 0x3F) << 6) | (c & 0x3F));
    };
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const char16_t high = half(i, 0xA0, 0xAF), low = high ? half(i + 3, 0xB0, 0xBF) : 0;
        if (high && low) {
            qx::string(std::u16string{high, low}).appendUtf8To(out);
            i += 6;
        } else if (high || half(i, 0xB0, 0xBF)) {
            out += "\xEF\xBF\xBD";
            i += 3;
        } else {
            out += s[i++];
        }
    }
    return out;
}

qx::string fromUtf8(const char* s) {
    const std::string_view text = s ? s : "";
    try { return qx::string::fromUtf8(text); }
    catch (const qx::exception&) {}
    if (text.find('\xED') != std::string_view::npos) {
        try { return qx::string::fromUtf8(joinedSurrogates(text)); }
        catch (const qx::exception&) {}
    }
    return qx::string::fromCp1252(text);
}

class nodeObject : public xmlNode {
public:
    nodeObject(void* n, const refPtr<store>& s) { mNode = n; mStore = s; }
};

qx::locString nodeMessage(const char16_t* id, const char16_t* text, const qx::string& node) {
    qx::locString m(id, text);
    m.params().set(u"Node", node);
    return m;
}

// Element and attribute names go into the markup unescaped: one that is no XML name would
// write a document that reads back differently or not at all.
const std::string& checkedName(const std::string& name, const qx::string& original) {
    auto start = [](unsigned char c) { return c >= 0x80 || std::isalpha(c) || c == '_' || c == ':'; };
    bool ok = !name.empty() && start(static_cast<unsigned char>(name[0]));
    for (size_t i = 1; ok && i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        ok = start(c) || std::isdigit(c) || c == '-' || c == '.';
    }
    if (!ok) throw invalidXMLNodeError(original);
    return name;
}

struct stringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// Each line is indented by its depth, so the text grows with depth times nodes: a document
// nested 200,000 deep (1.4 MB) would print as 40 GB. Below this depth, which no document of
// ours comes near, lines are indented; deeper documents keep one node a line, unindented.
constexpr unsigned kIndentedDepth = 64;

// One walk of a top-level node answers both questions a save asks: is it nested deeper than
// is indented, and does its text read back as printed. Each stops being asked once answered.
struct saveProbe : pugi::xml_tree_walker {
    bool askDeep = true, askSame = true;
    bool deep = false;
    bool same = true;
    bool for_each(pugi::xml_node& n) override {
        if (askDeep && depth() >= static_cast<int>(kIndentedDepth)) deep = true, askDeep = false;
        if (askSame && n.type() != pugi::node_element) {
            // Loading drops blank text and changes carriage returns; text beside other nodes
            // and comments or processing instructions do not come back alike either.
            const std::string_view v = n.value();
            same = (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) && !n.previous_sibling() &&
                   !n.next_sibling() && v.find_first_not_of(" \t\r\n") != std::string_view::npos &&
                   v.find('\r') == std::string_view::npos;
            askSame = same;
        }
        return askDeep || askSame;
    }
};

// What save prints: every top-level node but the declaration and the parking element.
bool isPrinted(const store& s, const pugi::xml_node& n) {
    return n != s.parking && n.type() != pugi::node_declaration;
}

// The document as UTF-8 text with its declaration, without the parking element; answers
// whether loading that text gives this same document again.
bool printDocument(const store& s, stringWriter& w) {
    w.out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    bool same = true;
    for (pugi::xml_node n = s.doc.first_child(); n; n = n.next_sibling()) {
        if (!isPrinted(s, n)) continue;
        saveProbe probe;
        probe.askSame = same = same && n.type() == pugi::node_element;
        n.traverse(probe);
        same = same && probe.same;
        n.print(w, probe.deep ? "" : "\t", pugi::format_indent, pugi::encoding_utf8);
    }
    return same;
}

// A document that declares Windows-1252 (as many Windows programs write it): pugixml knows
// no such encoding and would keep its bytes as they are, UTF-8 in name only.
bool declaresCp1252(std::string_view text) {
    if (!text.starts_with("<?xml")) return false;
    const std::string_view decl = text.substr(0, text.find("?>"));
    size_t at = decl.find("encoding");
    if (at == std::string_view::npos) return false;
    at += 8;
    auto blanks = [&] { while (at < decl.size() && std::isspace(static_cast<unsigned char>(decl[at]))) ++at; };
    blanks();
    if (at >= decl.size() || decl[at] != '=') return false;
    ++at;
    blanks();
    if (at >= decl.size() || (decl[at] != '"' && decl[at] != '\'')) return false;
    const size_t end = decl.find(decl[at], at + 1);
    if (end == std::string_view::npos) return false;
    const std::string name = qx::asciiLower(decl.substr(at + 1, end - at - 1));
    return name == "windows-1252" || name == "cp1252";
}

// Where the lines end (CR LF, a lone LF or a lone CR, as XML reads them) in the text pugixml
// parses, whose offsets sourceLine and syntax errors count in: text in another encoding is parsed as UTF-8, so each character is counted at
// its length there, the way pugixml converts it (a lone UTF-16 surrogate is dropped). errorAt,
// an offset in that text, comes back as the byte of the file where its character starts.
// cp1252: the text, one character a byte, converted from Windows-1252 before the parse.
std::vector<ptrdiff_t> lineEndsAsParsed(const unsigned char* in, size_t length, pugi::xml_encoding encoding,
                                        const qx::string* cp1252, ptrdiff_t& errorAt) {
    std::vector<ptrdiff_t> ends;
    auto utf8Length = [](uint32_t c) -> ptrdiff_t { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; };
    ptrdiff_t at = 0, errorByte = -1;
    bool afterCr = false;
    auto add = [&](uint32_t c, size_t byte) {
        if (at <= errorAt) errorByte = static_cast<ptrdiff_t>(byte);
        if (c == '\r' || (c == '\n' && !afterCr)) ends.push_back(at);
        afterCr = c == '\r';
        at += utf8Length(c);
    };
    switch (encoding) {
    case pugi::encoding_utf16_le:
    case pugi::encoding_utf16_be: {
        const bool le = encoding == pugi::encoding_utf16_le;
        auto unit = [&](size_t k) { return uint32_t(le ? in[2 * k] | in[2 * k + 1] << 8 : in[2 * k] << 8 | in[2 * k + 1]); };
        const size_t n = length / 2;
        for (size_t k = 0; k < n; ++k) {
            const uint32_t u = unit(k);
            if (u < 0xD800 || u >= 0xE000) add(u, 2 * k);
            else if (u < 0xDC00 && k + 1 < n && unit(k + 1) >= 0xDC00 && unit(k + 1) < 0xE000) add(0x10000, 2 * k), ++k;
        }
        break;
    }
    case pugi::encoding_utf32_le:
    case pugi::encoding_utf32_be: {
        const bool le = encoding == pugi::encoding_utf32_le;
        for (size_t k = 0; k + 4 <= length; k += 4)
            add(le ? uint32_t(in[k] | in[k + 1] << 8 | in[k + 2] << 16 | uint32_t(in[k + 3]) << 24)
                   : uint32_t(uint32_t(in[k]) << 24 | in[k + 1] << 16 | in[k + 2] << 8 | in[k + 3]),
                k);
        break;
    }
    case pugi::encoding_latin1:
        for (size_t k = 0; k < length; ++k) add(cp1252 ? (*cp1252)[k] : in[k], k);
        break;
    default:
        for (size_t k = 0; k < length; ++k)
            if (in[k] == '\r' || (in[k] == '\n' && (k == 0 || in[k - 1] != '\r')))
                ends.push_back(static_cast<ptrdiff_t>(k));
        return ends;
    }
    // At the end of the text: the end of the file.
    errorAt = errorAt >= at ? static_cast<ptrdiff_t>(length) : errorByte;
    return ends;
}

} // namespace

xmlNode::~xmlNode() = default;

refPtr<xmlNode> xmlNode::wrap(void* node) const {
    if (!node) return refPtr<xmlNode>();
    return refPtr<xmlNode>(new nodeObject(node, mStore));
}

refPtr<xmlNode> xmlNode::createXmlNode(const qx::string& name) {
    refPtr<store> s(new store);
    const std::string checked = utf8(name);
    pugi::xml_node n = s->parking.append_child(checkedName(checked, name).c_str());
    return refPtr<xmlNode>(new nodeObject(handleOf(n), s));
}

refPtr<xmlNode> xmlNode::createXmlNode(const refPtr<xmlNode>& source) {
    if (!source) return refPtr<xmlNode>();
    refPtr<store> s(new store);
    pugi::xml_node n = s->parking.append_copy(nodeOf(source->mNode));
    return refPtr<xmlNode>(new nodeObject(handleOf(n), s));
}

qx::string xmlNode::name() const { return fromUtf8(nodeOf(mNode).name()); }

void xmlNode::setName(const qx::string& name) {
    const std::string checked = utf8(name);
    nodeOf(mNode).set_name(checkedName(checked, name).c_str());
}

namespace {

bool isText(const pugi::xml_node& n) { return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata; }

// The first text or CDATA child. The reader leaves comments and processing instructions out,
// so the text around one, like text beside a CDATA section, follows it in further pieces.
pugi::xml_node firstText(const pugi::xml_node& element) {
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling())
        if (isText(c)) return c;
    return pugi::xml_node();
}

} // namespace

qx::string xmlNode::text() const {
    std::string joined;
    for (pugi::xml_node t = firstText(nodeOf(mNode)); t && isText(t); t = t.next_sibling()) joined += t.value();
    return fromUtf8(joined.c_str());
}

void xmlNode::setText(const qx::string& text) {
    pugi::xml_node n = nodeOf(mNode);
    const std::string value = utf8(text);
    pugi::xml_node t = firstText(n);
    if (!t) {
        n.append_child(pugi::node_pcdata).set_value(value.c_str());
        return;
    }
    while (t.next_sibling() && isText(t.next_sibling())) n.remove_child(t.next_sibling());
    t.set_value(value.c_str());
}

refPtr<xmlNode> xmlNode::getFirstChildNode(const qx::string& name, bool ignoreCase) const {
    const std::string wanted = utf8(name);
    const qx::string wantedLower = name.lower();
    for (pugi::xml_node c = nodeOf(mNode).first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        if (wanted == c.name() || (ignoreCase && fromUtf8(c.name()).lower() == wantedLower)) return wrap(handleOf(c));
    }
    return refPtr<xmlNode>();
}

std::vector<refPtr<xmlNode>> xmlNode::children() const {
    std::vector<refPtr<xmlNode>> out;
    for (pugi::xml_node c = nodeOf(mNode).first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) out.push_back(wrap(handleOf(c)));
    return out;
}

std::vector<refPtr<xmlNode>> xmlNode::children(const qx::string& name) const {
    std::vector<refPtr<xmlNode>> out;
    const std::string n = name.toUtf8();
    for (pugi::xml_node c = nodeOf(mNode).first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && n == c.name()) out.push_back(wrap(handleOf(c)));
    return out;
}

refPtr<xmlNode> xmlNode::parent() const {
    pugi::xml_node p = nodeOf(mNode).parent();
    if (!p || p.type() != pugi::node_element || p == mStore->parking) return refPtr<xmlNode>();
    return wrap(handleOf(p));
}

refPtr<xmlNode> xmlNode::createChildNode(const qx::string& name) {
    const std::string checked = utf8(name);
    return wrap(handleOf(nodeOf(mNode).append_child(checkedName(checked, name).c_str())));
}

bool xmlNode::addNode(const refPtr<xmlNode>& child) {
    if (!child) return false;
    pugi::xml_node me = nodeOf(mNode), other = nodeOf(child->mNode);
    // A document keeps its root element: taking it away would leave the document saving no
    // element at all, and a document object turned into a pointer to the copy would save
    // and change the other document.
    const bool rootElement = other.parent() == child->mStore->doc;
    if (child->mStore.get() == mStore.get()) {
        for (pugi::xml_node a = me; a; a = a.parent())
            if (a == other) return false;
        if (!rootElement) return static_cast<bool>(me.append_move(other));
    }
    pugi::xml_node copy = me.append_copy(other);
    if (!copy) return false;
    // The original leaves its tree; the caller's pointer follows the copy.
    if (!rootElement && other.parent() != child->mStore->parking) child->mStore->parking.append_move(other);
    if (dynamic_cast<const xmlDocument*>(child.get())) return true;
    xmlNode* target = child.get();
    target->mNode = handleOf(copy);
    target->mStore = mStore;
    return true;
}

bool xmlNode::removeNode(const refPtr<xmlNode>& child) {
    if (!child || child->mStore.get() != mStore.get()) return false;
    pugi::xml_node c = nodeOf(child->mNode);
    if (c.parent() != nodeOf(mNode)) return false;
    return static_cast<bool>(mStore->parking.append_move(c));
}

bool xmlNode::getAttribute(const qx::string& name, qx::string& out) const {
    pugi::xml_attribute a = nodeOf(mNode).attribute(utf8(name).c_str());
    if (!a) return false;
    out = fromUtf8(a.value());
    return true;
}

bool xmlNode::hasAttribute(const qx::string& name) const {
    return static_cast<bool>(nodeOf(mNode).attribute(utf8(name).c_str()));
}

void xmlNode::setAttribute(const qx::string& name, const qx::string& value) {
    pugi::xml_node n = nodeOf(mNode);
    std::string key = utf8(name);
    checkedName(key, name);
    pugi::xml_attribute a = n.attribute(key.c_str());
    if (!a) a = n.append_attribute(key.c_str());
    a.set_value(utf8(value).c_str());
}

bool xmlNode::removeAttribute(const qx::string& name) {
    return nodeOf(mNode).remove_attribute(utf8(name).c_str());
}

long xmlNode::sourceLine() const {
    // The offset is pugixml's own, of the element's name in the parsed text; -1 for nodes
    // that did not come from it.
    const ptrdiff_t at = nodeOf(mNode).offset_debug();
    if (at < 0 || !mStore) return 0;
    const auto& ends = mStore->lineEnds;
    return static_cast<long>(std::upper_bound(ends.begin(), ends.end(), at - 1) - ends.begin()) + 1;
}

std::vector<std::pair<qx::string, qx::string>> xmlNode::attributes() const {
    std::vector<std::pair<qx::string, qx::string>> out;
    for (pugi::xml_attribute a = nodeOf(mNode).first_attribute(); a; a = a.next_attribute())
        out.emplace_back(fromUtf8(a.name()), fromUtf8(a.value()));
    return out;
}

xmlDocument::~xmlDocument() = default;

refPtr<xmlDocument> xmlDocument::createXmlDocument() {
    refPtr<xmlDocument> d(new xmlDocument);
    d->adopt(refPtr<store>(new store));
    return d;
}

void xmlDocument::adopt(refPtr<xmlDetail::store> s) {
    mStore = s;
    mNode = handleOf(s->root());
}

void xmlDocument::load(const qx::file& f, bool keepWhitespace) {
    binaryBuffer bytes;
    bytes.readFromFile(f);
    try {
        load(bytes.data(), bytes.size(), keepWhitespace);
    } catch (const qx::exception& e) {
        throw readFileException(f.fullName(), &e);
    }
}

void xmlDocument::load(const void* data, size_t length, bool keepWhitespace) {
    refPtr<store> s(new store);
    s->doc.reset();
    unsigned options = pugi::parse_default | (keepWhitespace ? pugi::parse_ws_pcdata : 0u);
    const std::string_view bytes(static_cast<const char*>(data), length);
    pugi::xml_parse_result r;
    qx::string cp1252;
    if (declaresCp1252(bytes)) {
        cp1252 = qx::string::fromCp1252(bytes);
        const std::string utf8 = cp1252.toUtf8();
        r = s->doc.load_buffer(utf8.data(), utf8.size(), options, pugi::encoding_utf8);
    } else {
        r = s->doc.load_buffer(data, length, options, pugi::encoding_auto);
    }
    ptrdiff_t errorByte = r.offset;
    s->lineEnds = lineEndsAsParsed(static_cast<const unsigned char*>(data), length,
                                   cp1252.empty() ? r.encoding : pugi::encoding_latin1,
                                   cp1252.empty() ? nullptr : &cp1252, errorByte);
    if (!r) {
        const auto& ends = s->lineEnds;
        const long line = static_cast<long>(std::upper_bound(ends.begin(), ends.end(), r.offset - 1) - ends.begin()) + 1;
        throw xmlSyntaxError(r.description(), static_cast<long long>(errorByte), line);
    }
    if (!s->doc.document_element()) throw unexpectedErrorException(u"XML error: %hs", "no root element");
    // A fresh parking element: a loaded root may carry the parking's name and must stay the root.
    s->parking = s->doc.append_child(store::kParking);
    // Earlier nodes keep the old storage; the document moves to the new one.
    adopt(s);
}

void xmlDocument::save(binaryBuffer& out, int encoding) const { save(out, encoding, nullptr); }

void xmlDocument::save(binaryBuffer& out, int, bool* readsBack) const {
    stringWriter w;
    const bool same = printDocument(*mStore, w);
    out.clear();
    out.write(w.out.data(), w.out.size());
    if (readsBack) *readsBack = same;
}

void xmlDocument::save(const qx::file& f, int) const {
    // Straight from the text to the file, without a second copy of the document.
    stringWriter w;
    printDocument(*mStore, w);
    std::FILE* out = f.empty() ? nullptr : std::fopen(f.utf8().c_str(), "wb");
    if (!out) throw writeFileException(f.fullName());
    bool ok = std::fwrite(w.out.data(), 1, w.out.size(), out) == w.out.size();
    if (std::fclose(out) != 0) ok = false;
    if (!ok) throw writeFileException(f.fullName());
}

bool xmlDocument::readsBackAsSaved() const {
    for (pugi::xml_node n = mStore->doc.first_child(); n; n = n.next_sibling()) {
        if (!isPrinted(*mStore, n)) continue;
        if (n.type() != pugi::node_element) return false;
        saveProbe probe;
        probe.askDeep = false;
        n.traverse(probe);
        if (!probe.same) return false;
    }
    return true;
}

refPtr<xmlNode> xmlDocument::root() const { return wrap(mNode); }

xmlSyntaxError::xmlSyntaxError(const char* reason, long long offset, long line)
    : unexpectedErrorException(u"XML error: %hs at byte %lld", reason, offset), mLine(line), mReason(reason) {}

missingXMLNodeError::missingXMLNodeError(const qx::string& node, const exception* cause)
    : exception(nodeMessage(u"Msg_ErrMissingXMLNode", u"Missing XML node [Node]!", node), cause) {}

invalidXMLNodeError::invalidXMLNodeError(const qx::string& node, const exception* cause)
    : exception(nodeMessage(u"Msg_ErrInvalidXMLNode", u"Invalid XML node [Node]!", node), cause) {}

} // namespace qx
