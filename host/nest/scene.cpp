/*
 * Reads a nesting scene from XML into the dental model, and writes the outcome back as XML or as
 * an SVG picture. Loading runs from readScene through parseScene to readSceneBody, where `reader`
 * turns attributes and texts into checked values and reports a bad one with its line. The scene
 * keeps its source text and its parts in document order; writePlaced relies on both, since it
 * parses that text again and pairs parts by position. Both writers take the outcome as a map keyed
 * by part pointer, in which a requested part without an entry counts as not placed.
 */
#include "scene.h"
#include <pugixml.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include "commands/failureReport.h"
#include "commands/inputFile.h"
#include "commands/inputXml.h"
#include "commands/namedFile.h"
#include "commands/outputFiles.h"
#include "commands/outputText.h"
#include "commands/svgLegend.h"
#include "qx/exception.h"
#include "qx/replaceFile.h"
#include "qxGeo/meshfactory.h"

namespace calvora::nest {

namespace {

using qxGeo::polyline2d;
using node = qx::refPtr<qx::xmlNode>;

// An attribute's value as UTF-8; empty when it is missing.
std::string attr(const node& n, const char* name)
{
    qx::string v;
    return n->getAttribute(qx::string::fromUtf8(name), v) ? v.toUtf8() : std::string();
}

// Needed beside attr, which answers a missing attribute and an empty one alike.
bool has(const node& n, const char* name) { return n->hasAttribute(qx::string::fromUtf8(name)); }

// The result is null when there is no such child, and callers test it. Further children of the
// same name are not seen.
node child(const node& n, const char* name) { return n->getFirstChildNode(qx::string::fromUtf8(name)); }

std::vector<node> children(const node& n, const char* name) { return n->children(qx::string::fromUtf8(name)); }

struct reader {
    // A reference: the string must outlive the reader. parseScene binds it to the scene's own file
    // name.
    const std::string& file;

    // Marked as never returning, so functions that end in a failure need no return value after it.
    [[noreturn]] void fail(const node& n, const std::string& reason) const { throw inputError(file, lineOf(n), reason); }

    // The whole text must be one finite number, apart from blanks around it: " +2.5 " gives 2.5,
    // while "12mm", "1e999", "nan" and an empty text are refused. The decimal sign is a point in
    // any locale.
    double number(const node& n, std::string_view t, const std::string& what) const
    {
        while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
        while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
        // std::from_chars accepts a minus sign but no plus sign.
        if (!t.empty() && t.front() == '+') t.remove_prefix(1);
        double v = 0;
        auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v))
            fail(n, what + ": \"" + std::string(t) + "\" is not a finite number");
        return v;
    }
    double attrNumber(const node& n, const char* name, double def) const
    {
        // The default stands in for a missing attribute only; one that is present but empty is an
        // error.
        return has(n, name) ? number(n, attr(n, name), name) : def;
    }
    bool attrFlag(const node& n, const char* name) const
    {
        // Missing means false. Spellings other than the four below, such as "TRUE", are refused
        // rather than guessed.
        if (!has(n, name)) return false;
        const std::string v = attr(n, name);
        if (v == "1" || v == "true") return true;
        if (v == "0" || v == "false") return false;
        fail(n, std::string(name) + ": \"" + v + "\" is not 0 or 1");
    }
    // Points "x,y[,z]" separated by blanks.
    std::vector<qxGeo::point3d> points(const node& n) const
    {
        std::vector<qxGeo::point3d> out;
        std::istringstream in(n->text().toUtf8());
        const std::string name = n->name().toUtf8();
        std::string word;
        while (in >> word) {
            // The third number stays 0 when the point gives two: "1,2" becomes (1, 2, 0).
            double c[3] = {0, 0, 0};
            size_t k = 0, start = 0;
            for (;;) {
                const size_t comma = word.find(',', start);
                // Tested before the number is stored, so a fourth one never lands past the end of
                // `c`.
                if (k == 3) fail(n, "point \"" + word + "\" has more than three numbers");
                // At the last number `comma` is npos and the length becomes huge, which substr
                // cuts to the rest of the word. For "1,2" the pieces are "1" from 0 and "2" from
                // 2; "1," fails because its second piece is empty.
                c[k++] = number(n, std::string_view(word).substr(start, comma - start), name);
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
            if (k < 2) fail(n, "point \"" + word + "\" needs x,y");
            out.emplace_back(c[0], c[1], c[2]);
        }
        return out;
    }
    // Drops the z of each point. With `atLeast` 0 an empty element is accepted and gives an empty
    // outline.
    polyline2d outline(const node& n, size_t atLeast) const
    {
        polyline2d p;
        for (const auto& q : points(n)) p.addPoint({q.x(), q.y()});
        if (p.nrOfPoints() < atLeast)
            fail(n, n->name().toUtf8() + " needs at least " + std::to_string(atLeast) + " points");
        return p;
    }
    // Unlike outline, this keeps z and asks for no minimum number of points.
    qxGeo::polyline3d line(const node& n) const { return qxGeo::polyline3d(points(n)); }
    qxGeo::matrix3d matrix(const node& n) const
    {
        std::istringstream in(n->text().toUtf8());
        std::string word;
        // Filled in reading order, row by row, the order in which writePlaced writes a matrix
        // back.
        double m[16];
        int k = 0;
        while (in >> word) {
            // Checked before storing, so a seventeenth number is refused instead of written past
            // the array.
            if (k == 16) fail(n, "transform has more than 16 numbers");
            m[k++] = number(n, word, "transform");
        }
        if (k != 16) fail(n, "transform needs 16 numbers, row by row");
        return qxGeo::matrix3d(m);
    }
};

std::string folderOf(const std::string& path)
{
    const size_t s = path.rfind('/');
    // "a/b.xml" gives "a" and "b.xml" gives ".". For "/b.xml" the result is empty, and meshPath's
    // added slash then makes it the root folder again.
    return s == std::string::npos ? std::string(".") : path.substr(0, s);
}

// A part's mesh file: a relative name is taken from the scene's folder.
std::string meshPath(const std::string& scenePath, const std::string& name)
{
    return name[0] == '/' ? name : folderOf(scenePath) + "/" + name;
}

void readFixture(const reader& r, const node& f, scene& s)
{
    qx::refPtr<qxdental::fixture> fixture(new qxdental::fixture);
    qx::refPtr<qxdental::fixtureType> type(new qxdental::fixtureType);
    // With properties="none" the type gets no properties object at all, whereas a fixture that
    // merely lists no property gets an empty one.
    if (attr(f, "properties") != "none") {
        qx::refPtr<qxdental::fixtureTypeProperties> props(new qxdental::fixtureTypeProperties);
        for (const node& p : children(f, "property")) {
            if (!has(p, "name") || !has(p, "value")) r.fail(p, "property needs name and value");
            props->setProperty(qx::string::fromUtf8(attr(p, "name")), qx::genericValue(qx::string::fromUtf8(attr(p, "value"))));
        }
        type->setProperties(props);
    }
    fixture->setType(type);
    // Without a slot element the fixture has no boundary set here; one that is given needs at
    // least three points.
    if (node slot = child(f, "slot")) fixture->setSlotBoundary(0, r.outline(slot, 3), r.attrFlag(slot, "flag"));
    s.model->setFixture(fixture, 0);
}

void readBlank(const reader& r, const node& b, scene& s)
{
    qx::refPtr<qxdental::blank> blank(new qxdental::blank);
    qx::refPtr<qxdental::blankType> type(new qxdental::blankType);
    qx::refPtr<qxdental::blankGeometry> geometry(new qxdental::blankGeometry);
    node outline = child(b, "outline");
    if (!outline) r.fail(b, "blank needs an outline");
    geometry->setOutline(r.outline(outline, 3));
    node nesting = child(b, "nestingOutline");
    // Without a nestingOutline the blank's own outline serves. An element that is present but
    // empty is kept as an empty nesting outline, hence the minimum of 0.
    geometry->setNestingOutline(nesting ? r.outline(nesting, 0) : r.outline(outline, 3));
    type->setGeometry(geometry);
    blank->setType(type);
    blank->setHeights(r.attrNumber(b, "minZ", 0), r.attrNumber(b, "maxZ", 0));
    // An exclude area counts as available unless it says otherwise. attrFlag alone would read a
    // missing attribute as false, so its presence is tested first.
    for (const node& e : children(b, "exclude"))
        blank->addExcludeArea(r.outline(e, 3), !has(e, "available") || r.attrFlag(e, "available"));
    s.model->setBlank(blank);
}

void readAngleRanges(const reader& r, const node& n, qxdental::nestedPart& p)
{
    std::vector<qxdental::nestedPart::angleRange> out;
    std::istringstream in(attr(n, "angleRanges"));
    std::string pair;
    // "0,90;180,270" gives two ranges in degrees. A semicolon at the end adds nothing, but an
    // empty piece between two of them has no comma and is refused.
    while (std::getline(in, pair, ';')) {
        const size_t comma = pair.find(',');
        if (comma == std::string::npos) r.fail(n, "angleRanges: \"" + pair + "\" is not a,b");
        // The second number takes all that follows the first comma, so "1,2,3" fails as a number
        // instead of losing its end.
        out.emplace_back(qx::angle::fromDegree(r.number(n, std::string_view(pair).substr(0, comma), "angleRanges")),
                         qx::angle::fromDegree(r.number(n, std::string_view(pair).substr(comma + 1), "angleRanges")));
    }
    p.setAngleRanges(out);
}

// A part's mesh: a file missing, closed or no regular file gets the answer of every input;
// what it holds is the scene's to answer for.
qx::sharedPtr<qxGeo::mesh3d> readPartMesh(const reader& r, const node& n, scene& s)
{
    const std::string name = attr(n, "mesh");
    if (name.empty()) r.fail(n, "mesh names no file");
    // The path is recorded in the scene as it will be opened; nothing else is appended to the list
    // while this reference is in use.
    const std::string& path = s.meshFiles.emplace_back(meshPath(r.file, name));
    // Stands outside the try block, so its error for an unusable file goes out unchanged instead
    // of being reported as a fault of the part.
    requireInput(path);
    const qx::file f = namedFile(path);
    try {
        return qx::makeShared<qxGeo::mesh3d>(qxGeo::meshfactory::readMeshFromFile(f, 1e-6));
    } catch (const qx::exception& e) {
        // A mesh that cannot be read is reported at the part's line in the scene, with the mesh
        // reader's own reason.
        r.fail(n, "mesh: " + failureLine(e));
    }
}

void readFrame(const reader& r, const node& f, qxdental::nestedPart& p)
{
    qx::refPtr<qxdental::sinterFrame> frame(new qxdental::sinterFrame);
    // A missing outline becomes an empty polyline rather than a null pointer, so the frame gets
    // three objects in any case.
    auto part = [&](const char* name) {
        node c = child(f, name);
        return qx::makeShared<polyline2d>(c ? r.outline(c, 0) : polyline2d());
    };
    frame->setPolylines(part("complete"), part("base"), part("inner"));
    frame->setUsesSupportPlate(r.attrFlag(f, "supportPlate"));
    // Takes the part's transformation as it stands now, so readPart must have set it before it
    // calls this.
    frame->setToWorld(p.nestingTransformation());
    p.setSinterFrame(frame);
    // The two cut lines go to the part's mill outline calculator, not to the frame; a missing one
    // is passed as an empty line.
    node a = child(f, "cutFirst"), b = child(f, "cutSecond");
    p.millOutlineCalculator().setCutSinterFrameOutlines(a ? r.line(a) : qxGeo::polyline3d(), b ? r.line(b) : qxGeo::polyline3d());
}

// Builds one part and adds it to the model. The order counts: the mesh comes before the host's
// part made from it, and the transformation before the connectors, label and frame that use it.
void readPart(const reader& r, const node& n, scene& s, std::set<std::string>& ids)
{
    scenePart sp;
    sp.id = attr(n, "id");
    if (sp.id.empty()) r.fail(n, "part needs an id");
    // The plug-in takes parts of one id for one part: a part in the blank that shared a part's
    // id to nest stopped being an obstacle, and that part was placed on top of it.
    if (!ids.insert(sp.id).second) r.fail(n, "a second part \"" + sp.id + "\"");
    qx::refPtr<qxdental::nestedPart> p(new qxdental::nestedPart);
    const double flags = r.attrNumber(n, "flags", 0);
    // A double holds each whole number of 32 bits exactly, so the comparison with floor is
    // reliable: 4294967295 passes, 1.5 and -1 do not. The range is checked before the cast because
    // converting a value outside it would be undefined.
    if (flags < 0 || flags > 0xFFFFFFFF || flags != std::floor(flags)) r.fail(n, "flags must be a whole number 0 to 4294967295");
    p->setFlags(static_cast<qxdental::nestedPart::systemFlags>(static_cast<uint32_t>(flags)));
    p->setExcluded(r.attrFlag(n, "excluded"));
    p->setLocks(r.attrFlag(n, "rotationLocked"), r.attrFlag(n, "tiltLocked"));
    p->setToolPathsExist(r.attrFlag(n, "toolPaths"));
    if (has(n, "angleRanges")) readAngleRanges(r, n, *p);
    // Declared outside the block because the host's part shares this mesh and the check for a
    // missing equator looks at it again.
    qx::sharedPtr<qxGeo::mesh3d> meshOfPart;
    if (has(n, "mesh")) {
        meshOfPart = readPartMesh(r, n, s);
        p->setMesh(meshOfPart);
    }
    // The host's part holds the mesh it was made from (none for parts given by outlines).
    qx::refPtr<qxdental::part> dental = qxdental::part::create(meshOfPart, 0);
    // Handed on just when the scene has the attribute, so a part without it differs from one where
    // it is empty.
    if (has(n, "ns180pref")) dental->setOptionalProperty(u"ns180pref", qx::string::fromUtf8(attr(n, "ns180pref")));
    p->setPart(dental);
    p->millOutlineCalculator().setMargin(r.attrNumber(n, "margin", 0));
    if (node e = child(n, "equator")) p->setEquatorline(r.line(e));
    if (node m = child(n, "milling")) p->millOutlineCalculator().setOutline(r.outline(m, 3));
    // A part without this element keeps the transformation a new nestedPart starts with.
    if (node t = child(n, "transform")) p->setNestingTransformation(r.matrix(t));
    // Connectors, label and sinter frame are the part's: given in its coordinates like the
    // equator, they lie where its transformation puts it.
    const qxGeo::matrix3d& toWorld = p->nestingTransformation();
    // The end point is in the part's coordinates; `toWorld` goes along to place it. The diameter
    // is 0 when not given.
    for (const node& c : children(n, "connector")) {
        std::vector<qxGeo::point3d> end = r.points(c);
        if (end.size() != 1) r.fail(c, "connector needs one end point");
        p->addConnector(qx::refPtr<qxdental::connector>(
            new qxdental::connector(end[0], toWorld, r.attrNumber(c, "diameter", 0))));
    }
    std::vector<qxGeo::polyline3d> top, bottom;
    // Exactly side="bottom" goes to the bottom list; a missing side or any other value counts as
    // top.
    for (const node& o : children(n, "opening")) (attr(o, "side") == "bottom" ? bottom : top).push_back(r.line(o));
    p->millOutlineCalculator().setOpenings(top, bottom);
    if (node l = child(n, "label")) {
        // The label is given as points alone: the mesh gets no triangles here.
        qxGeo::mesh3d m;
        for (const auto& q : r.points(l)) m.addPoint(q);
        p->setLabeledTag(qx::refPtr<qxdental::labeledTag>(new qxdental::labeledTag(m, toWorld)));
    }
    if (node f = child(n, "frame")) readFrame(r, f, *p);
    // The host's parts always have an equator line; only a mesh can stand in for one.
    if (!child(n, "equator") && !meshOfPart) r.fail(n, "part needs an equator or a mesh");
    sp.part = p;
    sp.requested = r.attrFlag(n, "nest");
    // Taken before the push below, so it is the part's own index in s.parts, 0 for the first.
    sp.node = s.parts.size();
    // Each part enters the model, but just those marked "nest" enter the request. The others are
    // the parts already in the blank.
    s.model->addPart(p);
    if (sp.requested) s.request.push_back(p);
    // `sp` is moved from here, so nothing may read it afterwards.
    s.parts.push_back(std::move(sp));
}

// Declared ahead for parseScene. The unnamed namespace further down is the same one, so its
// definition belongs to this declaration.
void readSceneBody(const reader& r, const node& root, scene& s);

} // namespace

scene parseScene(const std::string& text, const std::string& path)
{
    scene s;
    s.file = path;
    // Kept as it was read, because writePlaced starts from this text and so carries over elements
    // and attributes that the model has no place for.
    s.text = text;
    // Refers to s.file, which must therefore be set first and stay unchanged while the body is
    // read.
    const reader r{s.file};
    const auto root = loadInputXml(path, [&](qx::xmlDocument& d) { d.load(text.data(), text.size()); });
    if (root->name() != u"nestScene") throw inputError(path, root->sourceLine(), "the root element must be nestScene");
    s.model = qx::refPtr<qxdental::blankModel>(new qxdental::blankModel);
    try {
        readSceneBody(r, root, s);
    } catch (const qx::fileException&) {
        throw;  // a mesh that is missing or closed: not the scene's fault
    } catch (const qx::exception& e) {
        // A value the dental model refuses and the like.
        throw inputError(path, 0, failureLine(e));
    }
    return s;
}

namespace {

void readSceneBody(const reader& r, const node& root, scene& s)
{
    for (const node& n : children(root, "setting")) {
        if (!has(n, "name") || !has(n, "value")) r.fail(n, "setting needs name and value");
        // Settings stay in document order, repeated names included; they are not interpreted here.
        s.settings.emplace_back(attr(n, "name"), attr(n, "value"));
    }
    if (node st = child(root, "start")) {
        // Tells a scene with a start element from one without, since location 0 is a value too and
        // also the default.
        s.hasLocation = true;
        const double v = r.attrNumber(st, "location", 0);
        // The bound of 1e9 keeps the cast to int below within range; 2.5 is refused, not rounded.
        if (v != std::floor(v) || std::fabs(v) > 1e9) r.fail(st, "location must be a whole number");
        s.location = static_cast<int>(v);
    }
    if (node f = child(root, "fixture")) readFixture(r, f, s);
    node b = child(root, "blank");
    if (!b) r.fail(root, "the scene needs a blank");
    // The blank is set in the model before any of its parts is added.
    readBlank(r, b, s);
    // One set for the whole scene, so an id used twice is found however far apart the two parts
    // stand.
    std::set<std::string> ids;
    for (const node& p : children(b, "part")) readPart(r, p, s, ids);
}

} // namespace

scene readScene(const std::string& path)
{
    std::ifstream in = openInput(path);
    std::stringstream ss;
    // Read in one go, since the scene keeps the complete text besides what is parsed from it.
    ss << in.rdbuf();
    return parseScene(ss.str(), path);
}

namespace {
std::string num(double v)
{
    // std::to_chars writes the shortest text that reads back as the same double, with a decimal
    // point in any locale, so a transformation survives writing and reading unchanged. The longest
    // such text has 24 characters.
    char b[64];
    auto r = std::to_chars(b, b + sizeof b, v);
    return std::string(b, r.ptr);
}

std::string pathOf(const polyline2d& p, const char* stroke, const char* fill)
{
    // An empty outline draws nothing, so callers need not test for one.
    if (p.empty()) return {};
    std::string d;
    // SVG's y axis points down, so y changes sign: the point (1, 2) starts the path as "M1 -2".
    for (const qxGeo::point2d& q : p) d += (d.empty() ? "M" : " L") + num(q.x()) + " " + num(-q.y());
    return "<path d=\"" + d + " Z\" stroke=\"" + stroke + "\" fill=\"" + fill + "\" stroke-width=\"0.2\"/>\n";
}
} // namespace

void writePlaced(const scene& s, const std::map<const qxdental::nestedPart*, bool>& placed, const std::string& path)
{
    pugi::xml_document doc;
    doc.load_buffer(s.text.data(), s.text.size());
    // Mesh names are relative to the scene: written to another folder, they would name other
    // files there (or none), so they become absolute.
    // The folders as the system knows them: weakly_canonical folded what it could not find.
    const auto from = detail::identityOf(folderOf(s.file));
    // In doubt the scene counts as moved: when its own folder cannot be identified, relative mesh
    // names are made absolute.
    const bool moved = !from || !from->name.empty() || from != detail::identityOf(folderOf(path));
    // Pairs the k-th part element with the k-th scenePart. This holds because readSceneBody adds
    // the blank's parts in the same document order and leaves none out.
    size_t k = 0;
    for (pugi::xml_node n : doc.child("nestScene").child("blank").children("part")) {
        if (k >= s.parts.size()) break;
        const scenePart& sp = s.parts[k++];
        if (pugi::xml_attribute mesh = n.attribute("mesh"); moved && mesh && *mesh.value() && *mesh.value() != '/')
            mesh.set_value(std::filesystem::absolute(meshPath(s.file, mesh.value())).c_str());
        // Written for each part, requested or not, so a part that had no transform element gets
        // one as well.
        const qxGeo::matrix3d& m = sp.part->nestingTransformation();
        std::string t;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                // A blank goes before each number but the first, giving the 16 separated numbers
                // that reader::matrix expects.
                if (!t.empty()) t += ' ';
                t += num(m(r, c));
            }
        pugi::xml_node tn = n.child("transform");
        if (!tn) tn = n.append_child("transform");
        // The reader joins the text pieces around a comment or a CDATA section: all of them
        // make way, or the old numbers after the first piece would follow the new ones.
        for (pugi::xml_node c = tn.first_child(), next; c; c = next) {
            // Taken before the removal, as a removed node no longer leads to its sibling.
            next = c.next_sibling();
            if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) tn.remove_child(c);
        }
        tn.append_child(pugi::node_pcdata).set_value(t.c_str());
        // Parts that were in the blank from the start get no "placed" attribute here.
        if (sp.requested) {
            auto it = placed.find(sp.part.get());
            const bool done = it != placed.end() && it->second;
            // An attribute left from an earlier result is reused, so writing such a scene again
            // adds no second one.
            if (!n.attribute("placed")) n.append_attribute("placed");
            n.attribute("placed").set_value(done ? "1" : "0");
        }
    }
    std::ostringstream text;
    doc.save(text, "  ");
    const std::string bytes = text.str();
    // The text is complete in memory before the output file is touched.
    qx::replaceFile(outputFile(path), bytes.data(), bytes.size());
}

// The picture's colours, in the styles it draws with.
constexpr legendEntry kNestLegend[] = {
    {legendEntry::line, "stroke:black;stroke-width:0.2", "blank"},
    {legendEntry::line, "stroke:blue;stroke-width:0.2", "nesting outline"},
    {legendEntry::line, "stroke:red;stroke-width:0.2", "slot boundary"},
    {legendEntry::area, "stroke:gray;fill:lightgray;stroke-width:0.2", "exclude area"},
    {legendEntry::line, "stroke:green;stroke-width:0.2", "milling outline"},
    {legendEntry::area, "stroke:red;fill:mistyrose;stroke-width:0.2", "part placed (equator)"},
    {legendEntry::area, "stroke:red;fill:silver;stroke-width:0.2", "part in the blank (equator)"},
};

namespace {

// Text as SVG character data: an id may hold any character a scene's attribute can.
std::string svgText(const std::string& text)
{
    std::string out;
    // Bytes of 0x80 and above pass unchanged, which keeps UTF-8 whole; the cast to unsigned stops
    // them from counting as below 0x20. Quotes are left alone, so the result fits between tags but
    // not inside an attribute.
    for (const char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        // No control character may stand in an XML document, not even as a reference.
        default: out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
        }
    }
    return out;
}

// The parts of the request that were not placed: listed under the key, never drawn in the
// blank, where the place they were given would read as a place found for them.
std::vector<std::string> notPlaced(const scene& s, const std::map<const qxdental::nestedPart*, bool>& placed)
{
    std::vector<std::string> ids;
    for (const scenePart& sp : s.parts) {
        if (!sp.requested) continue;
        const auto it = placed.find(sp.part.get());
        // A part without an entry in the map is listed just like one marked false. The id is put
        // on one line because the list gives each part a single row.
        if (it == placed.end() || !it->second) ids.push_back(oneLine(sp.id));
    }
    return ids;
}

// The list below the key: a heading row and one row per part.
std::string notPlacedList(const std::vector<std::string>& ids, double x, double y, double row)
{
    // Without ids there is no heading either, so a complete result shows nothing below the key.
    if (ids.empty()) return {};
    std::string out = "<g font-family=\"sans-serif\" font-size=\"" + num(0.7 * row) + "\">\n";
    out += "<text x=\"" + num(x) + "\" y=\"" + num(y + 0.75 * row) + "\">not placed:</text>\n";
    // The heading takes the first row and the ids follow, indented by two rows' width. With `y` 0
    // and `row` 10 the baselines are at 7.5 for the heading, then 17.5 and 27.5.
    for (size_t k = 0; k < ids.size(); ++k)
        out += "<text x=\"" + num(x + 2 * row) + "\" y=\"" + num(y + (double(k) + 1.75) * row) + "\">" +
               svgText(ids[k]) + "</text>\n";
    return out + "</g>\n";
}

} // namespace

// Draws the blank first and the parts last, since in SVG later shapes cover earlier ones. The key
// and the list of parts not placed stand to the right of the blank.
void writeSvg(const scene& s, const std::map<const qxdental::nestedPart*, bool>& placed, const std::string& path)
{
    polyline2d blank, nesting;
    const auto geometry = s.model->blank()->type()->geometry();
    geometry->getOutline(blank, qxdental::eBlankGeometrySizeType::effective, qxGeo::matrix3d::kIdent);
    geometry->getNestingOutline(nesting, qxdental::eBlankGeometrySizeType::effective, qxGeo::matrix3d::kIdent);
    const qxGeo::boundBox2d box = blank.boundingBox();
    const std::vector<std::string> left = notPlaced(s, placed);
    const double margin = 15, width = box.maxPoint().x() - box.minPoint().x() + 2 * margin;
    // Text and key scale with the picture: a blank of 90 by 90 gives 120 by 120 with its margins,
    // and so rows of 4.
    const double height = box.maxPoint().y() - box.minPoint().y() + 2 * margin, row = std::max(width, height) / 30;
    // The key's rows, then the list of parts not placed under it with a row between.
    const double rows = double(std::size(kNestLegend)) + (left.empty() ? 0 : double(left.size()) + 2);
    // Counted in bytes, so an id with non-ASCII letters gets more room than it needs.
    size_t longest = 0;
    for (const std::string& id : left) longest = std::max(longest, id.size());
    // An estimate, as no font is measured: two rows of indent, half a row to spare and 0.4 row per
    // byte. An id of 10 bytes needs 6.5 rows, which is 26 for rows of 4.
    const double keyWidth = std::max(legendWidth(kNestLegend, row), row * (2.5 + 0.4 * double(longest)));
    // As y is negated in drawing, the top edge is minus the largest y, less the margin. The height
    // grows beyond the blank when the key and list are longer than it.
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"" + num(box.minPoint().x() - margin) + " " +
                      num(-box.maxPoint().y() - margin) + " " + num(width + keyWidth) + " " +
                      num(std::max(height, margin + row * rows)) + "\">\n";
    out += pathOf(blank, "black", "none");
    out += pathOf(nesting, "blue", "none");
    const auto& slot = s.model->fixture();
    qx::sharedPtr<polyline2d> boundary;
    bool flag = false;
    // The fixture is tested first, since a scene need not have one; `boundary` is used only when
    // the call succeeds.
    if (slot.fixture && slot.fixture->getSlotBoundaryBlankWorld(0, qxdental::eBlankGeometrySizeType::effective, 0, boundary, flag))
        out += pathOf(*boundary, "red", "none");
    for (int k = 0; k < s.model->blank()->countExcludeAreas(); ++k) {
        polyline2d a;
        if (s.model->blank()->getExcludeArea(k, a, true)) out += pathOf(a, "gray", "lightgray");
    }
    for (const scenePart& sp : s.parts) {
        // Parts excluded from nesting are left out of the drawing. If one was requested and not
        // placed, its id still appears in the list.
        if (sp.part->isExcludedFromNesting()) continue;
        if (sp.requested) {
            const auto it = placed.find(sp.part.get());
            if (it == placed.end() || !it->second) continue;
        }
        polyline2d milling;
        sp.part->millOutlineCalculator().getMergedMillingOutline(0, 0, polyline2d(), false, milling);
        out += pathOf(milling, "green", "none");
        // A part given by a mesh may come without an equator line; then just its milling outline
        // is drawn.
        if (auto e = sp.part->equatorline()) {
            // A copy, because transformBy works in place and would otherwise move the part's own
            // line.
            qxGeo::polyline3d w(*e);
            w.transformBy(sp.part->nestedPartToWorldTransformation());
            out += pathOf(polyline2d::projected(w), "red", sp.requested ? "mistyrose" : "silver");
        }
    }
    // The key starts level with the blank's upper edge, one margin to the right of it.
    const double keyX = box.maxPoint().x() + margin, keyY = -box.maxPoint().y();
    out += svgLegend(kNestLegend, keyX, keyY, row);
    // The list starts one empty row below the key: with its seven entries, eight rows down from
    // `keyY`.
    out += notPlacedList(left, keyX, keyY + (double(std::size(kNestLegend)) + 1) * row, row) + "</svg>\n";
    qx::replaceFile(outputFile(path), out.data(), out.size());
}

} // namespace calvora::nest
