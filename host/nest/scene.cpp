#include "scene.h"
#include <pugixml.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include "qx/exception.h"
#include "qxGeo/meshfactory.h"

namespace calvora::nest {

sceneError::sceneError(const std::string& f, long l, const std::string& r)
    : std::runtime_error(f + (l > 0 ? ":" + std::to_string(l) : std::string()) + ": " + r), file(f), line(l), reason(r)
{
}

namespace {

using qxGeo::polyline2d;

struct reader {
    const std::string& text;
    const std::string& file;

    long lineOf(const pugi::xml_node& n) const
    {
        const ptrdiff_t off = n.offset_debug();
        if (off < 0) return 0;
        return 1 + static_cast<long>(std::count(text.begin(), text.begin() + std::min<ptrdiff_t>(off, text.size()), '\n'));
    }
    [[noreturn]] void fail(const pugi::xml_node& n, const std::string& reason) const { throw sceneError(file, lineOf(n), reason); }

    double number(const pugi::xml_node& n, std::string_view t, const char* what) const
    {
        while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
        while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
        if (!t.empty() && t.front() == '+') t.remove_prefix(1);
        double v = 0;
        auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v))
            fail(n, std::string(what) + ": \"" + std::string(t) + "\" is not a finite number");
        return v;
    }
    double attrNumber(const pugi::xml_node& n, const char* name, double def) const
    {
        pugi::xml_attribute a = n.attribute(name);
        return a ? number(n, a.value(), name) : def;
    }
    bool attrFlag(const pugi::xml_node& n, const char* name) const
    {
        pugi::xml_attribute a = n.attribute(name);
        if (!a) return false;
        const std::string v = a.value();
        if (v == "1" || v == "true") return true;
        if (v == "0" || v == "false") return false;
        fail(n, std::string(name) + ": \"" + v + "\" is not 0 or 1");
    }
    // Points "x,y[,z]" separated by blanks.
    std::vector<qxGeo::point3d> points(const pugi::xml_node& n) const
    {
        std::vector<qxGeo::point3d> out;
        std::istringstream in(n.child_value());
        std::string word;
        while (in >> word) {
            double c[3] = {0, 0, 0};
            size_t k = 0, start = 0;
            for (;;) {
                const size_t comma = word.find(',', start);
                if (k == 3) fail(n, "point \"" + word + "\" has more than three numbers");
                c[k++] = number(n, std::string_view(word).substr(start, comma - start), n.name());
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
            if (k < 2) fail(n, "point \"" + word + "\" needs x,y");
            out.emplace_back(c[0], c[1], c[2]);
        }
        return out;
    }
    polyline2d outline(const pugi::xml_node& n, size_t atLeast) const
    {
        polyline2d p;
        for (const auto& q : points(n)) p.addPoint({q.x(), q.y()});
        if (p.nrOfPoints() < atLeast) fail(n, std::string(n.name()) + " needs at least " + std::to_string(atLeast) + " points");
        return p;
    }
    qxGeo::polyline3d line(const pugi::xml_node& n) const { return qxGeo::polyline3d(points(n)); }
    qxGeo::matrix3d matrix(const pugi::xml_node& n) const
    {
        std::istringstream in(n.child_value());
        std::string word;
        double m[16];
        int k = 0;
        while (in >> word) {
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
    return s == std::string::npos ? std::string(".") : path.substr(0, s);
}

void readFixture(const reader& r, const pugi::xml_node& f, scene& s)
{
    qx::refPtr<qxdental::fixture> fixture(new qxdental::fixture);
    qx::refPtr<qxdental::fixtureType> type(new qxdental::fixtureType);
    if (std::string(f.attribute("properties").value()) != "none") {
        qx::refPtr<qxdental::fixtureTypeProperties> props(new qxdental::fixtureTypeProperties);
        for (pugi::xml_node p : f.children("property")) {
            if (!p.attribute("name") || !p.attribute("value")) r.fail(p, "property needs name and value");
            props->setProperty(qx::string::fromUtf8(p.attribute("name").value()),
                               qx::genericValue(qx::string::fromUtf8(p.attribute("value").value())));
        }
        type->setProperties(props);
    }
    fixture->setType(type);
    if (pugi::xml_node slot = f.child("slot")) fixture->setSlotBoundary(0, r.outline(slot, 3), r.attrFlag(slot, "flag"));
    s.model->setFixture(fixture, 0);
}

void readBlank(const reader& r, const pugi::xml_node& b, scene& s)
{
    qx::refPtr<qxdental::blank> blank(new qxdental::blank);
    qx::refPtr<qxdental::blankType> type(new qxdental::blankType);
    qx::refPtr<qxdental::blankGeometry> geometry(new qxdental::blankGeometry);
    pugi::xml_node outline = b.child("outline");
    if (!outline) r.fail(b, "blank needs an outline");
    geometry->setOutline(r.outline(outline, 3));
    pugi::xml_node nesting = b.child("nestingOutline");
    geometry->setNestingOutline(nesting ? r.outline(nesting, 0) : r.outline(outline, 3));
    type->setGeometry(geometry);
    blank->setType(type);
    blank->setHeights(r.attrNumber(b, "minZ", 0), r.attrNumber(b, "maxZ", 0));
    for (pugi::xml_node e : b.children("exclude"))
        blank->addExcludeArea(r.outline(e, 3), !e.attribute("available") || r.attrFlag(e, "available"));
    s.model->setBlank(blank);
}

void readPart(const reader& r, const pugi::xml_node& n, scene& s, std::map<std::string, qx::guid>& ids)
{
    scenePart sp;
    sp.id = n.attribute("id").value();
    if (sp.id.empty()) r.fail(n, "part needs an id");
    auto known = ids.find(sp.id);
    const qx::guid id = known != ids.end() ? known->second : qx::guid::create();
    ids[sp.id] = id;
    qx::refPtr<qxdental::nestedPart> p(new qxdental::nestedPart(id));
    const double flags = r.attrNumber(n, "flags", 0);
    if (flags < 0 || flags > 0xFFFFFFFF || flags != std::floor(flags)) r.fail(n, "flags must be a whole number 0 to 4294967295");
    p->setFlags(static_cast<qxdental::nestedPart::systemFlags>(static_cast<uint32_t>(flags)));
    p->setExcluded(r.attrFlag(n, "excluded"));
    p->setLocks(r.attrFlag(n, "rotationLocked"), r.attrFlag(n, "tiltLocked"));
    p->setToolPathsExist(r.attrFlag(n, "toolPaths"));
    if (pugi::xml_attribute ranges = n.attribute("angleRanges")) {
        std::vector<qxdental::nestedPart::angleRange> out;
        std::istringstream in(ranges.value());
        std::string pair;
        while (std::getline(in, pair, ';')) {
            const size_t comma = pair.find(',');
            if (comma == std::string::npos) r.fail(n, "angleRanges: \"" + pair + "\" is not a,b");
            out.emplace_back(qx::angle::fromDegree(r.number(n, std::string_view(pair).substr(0, comma), "angleRanges")),
                             qx::angle::fromDegree(r.number(n, std::string_view(pair).substr(comma + 1), "angleRanges")));
        }
        p->setAngleRanges(out);
    }
    qx::sharedPtr<qxGeo::mesh3d> meshOfPart;
    if (pugi::xml_attribute mesh = n.attribute("mesh")) {
        std::string m = mesh.value();
        if (m.empty()) r.fail(n, "mesh names no file");
        if (m[0] != '/') m = folderOf(r.file) + "/" + m;
        try {
            meshOfPart = qx::makeShared<qxGeo::mesh3d>(qxGeo::meshfactory::readMeshFromFile(qx::file(qx::string::fromUtf8(m)), 1e-6));
            p->setMesh(meshOfPart);
        } catch (const qx::exception& e) {
            std::string why;
            for (const qx::string& l : e.chain()) why += (why.empty() ? "" : ": ") + l.toUtf8();
            r.fail(n, "mesh: " + why);
        }
    }
    // The host's part holds the mesh it was made from (none for parts given by outlines).
    qx::refPtr<qxdental::part> dental = qxdental::part::create(meshOfPart, 0);
    if (pugi::xml_attribute pref = n.attribute("ns180pref")) dental->setOptionalProperty(u"ns180pref", qx::string::fromUtf8(pref.value()));
    p->setPart(dental);
    p->millOutlineCalculator().setMargin(r.attrNumber(n, "margin", 0));
    if (pugi::xml_node e = n.child("equator")) p->setEquatorline(r.line(e));
    if (pugi::xml_node m = n.child("milling")) p->millOutlineCalculator().setOutline(r.outline(m, 3));
    if (pugi::xml_node t = n.child("transform")) p->setNestingTransformation(r.matrix(t));
    for (pugi::xml_node c : n.children("connector")) {
        std::vector<qxGeo::point3d> end = r.points(c);
        if (end.size() != 1) r.fail(c, "connector needs one end point");
        p->addConnector(qx::refPtr<qxdental::connector>(
            new qxdental::connector(end[0], qxGeo::matrix3d::kIdent, r.attrNumber(c, "diameter", 0))));
    }
    std::vector<qxGeo::polyline3d> top, bottom;
    for (pugi::xml_node o : n.children("opening"))
        (std::string(o.attribute("side").value()) == "bottom" ? bottom : top).push_back(r.line(o));
    p->millOutlineCalculator().setOpenings(top, bottom);
    if (pugi::xml_node l = n.child("label")) {
        qxGeo::mesh3d m;
        for (const auto& q : r.points(l)) m.addPoint(q);
        p->setLabeledTag(qx::refPtr<qxdental::labeledTag>(new qxdental::labeledTag(m, qxGeo::matrix3d::kIdent)));
    }
    if (pugi::xml_node f = n.child("frame")) {
        qx::refPtr<qxdental::sinterFrame> frame(new qxdental::sinterFrame);
        auto part = [&](const char* name) {
            pugi::xml_node c = f.child(name);
            return qx::makeShared<polyline2d>(c ? r.outline(c, 0) : polyline2d());
        };
        frame->setPolylines(part("complete"), part("base"), part("inner"));
        frame->setUsesSupportPlate(r.attrFlag(f, "supportPlate"));
        p->setSinterFrame(frame);
        pugi::xml_node a = f.child("cutFirst"), b = f.child("cutSecond");
        p->millOutlineCalculator().setCutSinterFrameOutlines(a ? r.line(a) : qxGeo::polyline3d(), b ? r.line(b) : qxGeo::polyline3d());
    }
    sp.part = p;
    sp.requested = r.attrFlag(n, "nest");
    sp.node = s.parts.size();
    s.model->addPart(p);
    if (sp.requested) s.request.push_back(p);
    s.parts.push_back(std::move(sp));
}

} // namespace

scene parseScene(const std::string& text, const std::string& path)
{
    scene s;
    s.file = path;
    s.text = text;
    pugi::xml_document doc;
    pugi::xml_parse_result ok = doc.load_buffer(text.data(), text.size());
    reader r{s.text, s.file};
    if (!ok) {
        const long line = 1 + static_cast<long>(std::count(text.begin(), text.begin() + std::min<ptrdiff_t>(std::max<ptrdiff_t>(ok.offset, 0), text.size()), '\n'));
        throw sceneError(path, line, ok.description());
    }
    pugi::xml_node root = doc.child("nestScene");
    if (!root) throw sceneError(path, 0, "the root element must be nestScene");
    s.model = qx::refPtr<qxdental::blankModel>(new qxdental::blankModel);
    try {
        for (pugi::xml_node n : root.children("setting")) {
            if (!n.attribute("name") || !n.attribute("value")) r.fail(n, "setting needs name and value");
            s.settings.emplace_back(n.attribute("name").value(), n.attribute("value").value());
        }
        if (pugi::xml_node st = root.child("start")) {
            s.hasLocation = true;
            const double v = r.attrNumber(st, "location", 0);
            if (v != std::floor(v) || std::fabs(v) > 1e9) r.fail(st, "location must be a whole number");
            s.location = static_cast<int>(v);
        }
        if (pugi::xml_node f = root.child("fixture")) readFixture(r, f, s);
        pugi::xml_node b = root.child("blank");
        if (!b) r.fail(root, "the scene needs a blank");
        readBlank(r, b, s);
        std::map<std::string, qx::guid> ids;
        for (pugi::xml_node p : b.children("part")) readPart(r, p, s, ids);
    } catch (const qx::exception& e) {
        // Text that is not UTF-8 and the like.
        throw sceneError(path, 0, e.chain().empty() ? std::string("unreadable") : e.chain().front().toUtf8());
    }
    return s;
}

scene readScene(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw sceneError(path, 0, "cannot be opened");
    std::stringstream ss;
    ss << in.rdbuf();
    return parseScene(ss.str(), path);
}

namespace {
std::string num(double v)
{
    char b[64];
    auto r = std::to_chars(b, b + sizeof b, v);
    return std::string(b, r.ptr);
}

std::string pathOf(const polyline2d& p, const char* stroke, const char* fill)
{
    if (p.empty()) return {};
    std::string d;
    for (const qxGeo::point2d& q : p) d += (d.empty() ? "M" : " L") + num(q.x()) + " " + num(-q.y());
    return "<path d=\"" + d + " Z\" stroke=\"" + stroke + "\" fill=\"" + fill + "\" stroke-width=\"0.2\"/>\n";
}
} // namespace

void writePlaced(const scene& s, const std::map<const qxdental::nestedPart*, bool>& placed, const std::string& path)
{
    pugi::xml_document doc;
    doc.load_buffer(s.text.data(), s.text.size());
    size_t k = 0;
    for (pugi::xml_node n : doc.child("nestScene").child("blank").children("part")) {
        if (k >= s.parts.size()) break;
        const scenePart& sp = s.parts[k++];
        const qxGeo::matrix3d& m = sp.part->nestingTransformation();
        std::string t;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                if (!t.empty()) t += ' ';
                t += num(m(r, c));
            }
        pugi::xml_node tn = n.child("transform");
        if (!tn) tn = n.append_child("transform");
        tn.text().set(t.c_str());
        if (sp.requested) {
            auto it = placed.find(sp.part.get());
            const bool done = it != placed.end() && it->second;
            if (!n.attribute("placed")) n.append_attribute("placed");
            n.attribute("placed").set_value(done ? "1" : "0");
        }
    }
    if (!doc.save_file(path.c_str(), "  ")) throw sceneError(path, 0, "cannot be written");
}

void writeSvg(const scene& s, const std::string& path)
{
    polyline2d blank, nesting;
    const auto geometry = s.model->blank()->type()->geometry();
    geometry->getOutline(blank, qxdental::eBlankGeometrySizeType::effective, qxGeo::matrix3d::kIdent);
    geometry->getNestingOutline(nesting, qxdental::eBlankGeometrySizeType::effective, qxGeo::matrix3d::kIdent);
    const qxGeo::boundBox2d box = blank.boundingBox();
    const double margin = 15;
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"" + num(box.minPoint().x() - margin) + " " +
                      num(-box.maxPoint().y() - margin) + " " + num(box.maxPoint().x() - box.minPoint().x() + 2 * margin) +
                      " " + num(box.maxPoint().y() - box.minPoint().y() + 2 * margin) + "\">\n";
    out += pathOf(blank, "black", "none");
    out += pathOf(nesting, "blue", "none");
    const auto& slot = s.model->fixture();
    qx::sharedPtr<polyline2d> boundary;
    bool flag = false;
    if (slot.fixture && slot.fixture->getSlotBoundaryBlankWorld(0, qxdental::eBlankGeometrySizeType::effective, 0, boundary, flag))
        out += pathOf(*boundary, "red", "none");
    for (int k = 0; k < s.model->blank()->countExcludeAreas(); ++k) {
        polyline2d a;
        if (s.model->blank()->getExcludeArea(k, a, true)) out += pathOf(a, "gray", "lightgray");
    }
    for (const scenePart& sp : s.parts) {
        if (sp.part->isExcludedFromNesting()) continue;
        polyline2d milling;
        sp.part->millOutlineCalculator().getMergedMillingOutline(0, 0, polyline2d(), false, milling);
        out += pathOf(milling, "green", "none");
        if (auto e = sp.part->equatorline()) {
            qxGeo::polyline3d w(*e);
            w.transformBy(sp.part->nestedPartToWorldTransformation());
            out += pathOf(polyline2d::projected(w), "red", sp.requested ? "mistyrose" : "silver");
        }
    }
    out += "</svg>\n";
    std::ofstream f(path, std::ios::binary);
    f << out;
    if (!f) throw sceneError(path, 0, "cannot be written");
}

} // namespace calvora::nest
