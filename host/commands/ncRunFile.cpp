/*
 * Turns the XML run file into the ncRun that the nc command hands to a plug-in. readRunFile loads
 * the document and walks it by kind of element: configuration, stocks, models, jobs, failed parts.
 * That order matters, because models, jobs and failed parts refer to earlier kinds by index,
 * checked against the number already read. The helpers share one reader, which holds the run
 * file's name for messages and its folder for relative paths. The first bad element ends the
 * reading with an exception, so a caller never gets a half-filled run.
 */
#include "ncRunFile.h"
#include <cmath>
#include <set>
#include <type_traits>
#include "failureReport.h"
#include "inputFile.h"
#include "inputXml.h"
#include "qxGeo/meshfactory.h"

namespace calvora {

namespace {

using node = qx::refPtr<qx::xmlNode>;

struct reader {
    std::string file;
    qx::directory base;

    // Names the element and its line in the message. As it never returns, callers need no return
    // value after it and may rely on the condition they tested.
    [[noreturn]] void fail(const node& n, const std::string& why) const {
        throw inputError(file, lineOf(n), "<" + n->name().toUtf8() + ">: " + why);
    }
    // The fallback stands in only for an absent attribute. One that is present but empty counts as
    // given, so name="" satisfies a required name.
    qx::string text(const node& n, const char16_t* a, bool required = true, const qx::string& fallback = {}) const {
        qx::string v;
        if (n->getAttribute(a, v)) return v;
        if (required) fail(n, "missing attribute \"" + qx::string(a).toUtf8() + "\"");
        return fallback;
    }
    // Being optional excuses absence only: radius="abc" fails even where a missing radius would
    // give 0.
    template <class T>
    T number(const node& n, const char16_t* a, bool required, T fallback) const {
        qx::string v;
        if (!n->getAttribute(a, v)) {
            if (required) fail(n, "missing attribute \"" + qx::string(a).toUtf8() + "\"");
            return fallback;
        }
        T out{};
        if (!qx::genericValue(v).getValue(out)) fail(n, "attribute \"" + qx::string(a).toUtf8() + "\" is not a number");
        // Only floating types can hold an infinity or a NaN, so the test is compiled out for int.
        if constexpr (std::is_floating_point_v<T>)
            if (!std::isfinite(out)) fail(n, "attribute \"" + qx::string(a).toUtf8() + "\" is not a finite number");
        return out;
    }
    // An absent or empty attribute gives an empty text before any joining; otherwise it would turn
    // into the run file's own folder. With the run file in /data, "parts/a.stl" becomes
    // /data/parts/a.stl, while an absolute name does not get the folder put before it.
    qx::string path(const node& n, const char16_t* a) const {
        qx::string v = text(n, a, false);
        if (v.empty()) return v;
        qx::fsEntryName name(v, true);
        return name.isAbsolute() ? name.string() : qx::file(base.fullName(), v).fullName();
    }
    // A path attribute wins, and type and value are then not looked at. Otherwise the text is
    // converted and stored as the named type, so type="int" value="5" yields an int and not the
    // text "5".
    qx::genericValue typed(const node& n) const {
        if (n->hasAttribute(u"path")) return qx::genericValue(path(n, u"path"));
        qx::string type = text(n, u"type", false, u"text");
        qx::string v = text(n, u"value");
        qx::genericValue out(v);
        bool ok = true;
        if (type == u"int") { int i = 0; ok = out.getValue(i); out = qx::genericValue(i); }
        else if (type == u"double") {
            double d = 0;
            ok = out.getValue(d);
            if (ok && !std::isfinite(d)) fail(n, "value \"" + v.toUtf8() + "\" is not a finite number");
            out = qx::genericValue(d);
        }
        else if (type == u"bool") { bool b = false; ok = out.getValue(b); out = qx::genericValue(b); }
        else if (type != u"text") fail(n, "unknown type \"" + type.toUtf8() + "\"");
        if (!ok) fail(n, "value \"" + v.toUtf8() + "\" is not of type " + type.toUtf8());
        return out;
    }
    // With a count of 2, 0 and 1 pass while -1 and 2 fail; with a count of 0 every index fails.
    // The negative test must come first, since the cast would turn -1 into a huge number.
    int index(const node& n, const char16_t* a, size_t count) const {
        int i = number<int>(n, a, true, 0);
        if (i < 0 || static_cast<size_t>(i) >= count) fail(n, "attribute \"" + qx::string(a).toUtf8() + "\": index " + std::to_string(i) + " out of range");
        return i;
    }
};

qx::refPtr<qxdental::memoryStockContext> readStock(const reader& r, const node& s) {
    qx::refPtr<qxdental::memoryStockContext> stock(new qxdental::memoryStockContext);
    stock->setStockName(r.text(s, u"name"));
    stock->properties().set(u"stockname", qx::genericValue(r.text(s, u"name")));
    stock->setPostprocessorCallFile(qx::file(r.path(s, u"callfile")));
    stock->setMagazineName(r.text(s, u"magazine", false));
    qx::string placement = r.text(s, u"transformation", false);
    if (!placement.empty()) {
        qxGeo::matrix3d m;
        if (!qx::genericValue(placement).getValue(m)) r.fail(s, "transformation is not 16 numbers");
        stock->setTransformation(m);
    }
    for (auto& p : s->children(u"property")) stock->properties().set(r.text(p, u"name"), r.typed(p));
    // Kept per stock, so two stocks may each have a tool at position 1.
    std::set<int> positions;
    for (auto& t : s->children(u"tool")) {
        qxdental::magazineSlot slot{r.number<int>(t, u"type", false, 0), r.number<int>(t, u"id", true, 0),
                                    r.text(t, u"name", false),          r.number<double>(t, u"radius", false, 0),
                                    r.number<double>(t, u"length", false, 0),
                                    r.number<double>(t, u"lifetime", false, 0)};
        // One slot holds one tool: a second at the same place would drop the first unseen.
        const int pos = r.number<int>(t, u"pos", true, 0);
        if (!positions.insert(pos).second) r.fail(t, "a second tool at position " + std::to_string(pos));
        stock->setMagazineSlot(pos, slot);
    }
    return stock;
}

qx::refPtr<qxdental::memoryModelContext> readModel(const reader& r, const node& m, size_t stocks) {
    qx::refPtr<qxdental::memoryModelContext> model(new qxdental::memoryModelContext);
    model->properties().set(u"name", qx::genericValue(r.text(m, u"name")));
    model->setStockIndex(r.index(m, u"stock", stocks));
    qx::string stl = r.path(m, u"stl");
    if (!stl.empty()) {
        const qx::fsEntryName stlName(stl, true);
        model->properties().set(u"modelPath", qx::genericValue(stlName.path()));
        model->properties().set(u"modelName", qx::genericValue(stlName.name()));
        // With mesh="0" the path and name are still set above, but the STL is neither checked nor
        // opened.
        if (r.number<int>(m, u"mesh", false, 1) != 0) {
            const qx::file mesh(stl);
            // A mesh that is not there or closed gets the answer of every input; one whose
            // content the reader refuses is a fault of this model.
            requireInput(mesh.utf8());
            // requireInput stays outside the try, so its exceptions pass unchanged; inside, they
            // could be reported as a fault of the model's content.
            try {
                model->setMeshes(qx::makeShared<qxGeo::mesh3d>(qxGeo::meshfactory::readMeshFromFile(mesh, 0.0)));
            } catch (const qx::exception& e) {
                r.fail(m, failureLine(e));
            }
        }
    }
    // Must follow the setting of name, modelPath and modelName, or those would override a property
    // of the same name.
    for (auto& p : m->children(u"property")) model->properties().set(r.text(p, u"name"), r.typed(p));
    return model;
}

ncJob readJob(const reader& r, const node& j, size_t models, size_t stocks) {
    ncJob job;
    qx::string model = r.text(j, u"model", false);
    // index() insists on the attribute, so its presence is tested first. Without a model the job
    // keeps -1, which handOver passes on as a null model context.
    if (!model.empty()) job.model = r.index(j, u"model", models);
    job.stock = r.index(j, u"stock", stocks);
    job.toolId = r.number<int>(j, u"tool", false, 0);
    job.toolType = r.number<int>(j, u"tooltype", false, 0);
    job.toolName = r.text(j, u"toolname", false);
    job.radius = r.number<double>(j, u"radius", false, 0);
    job.length = r.number<double>(j, u"length", false, 0);
    job.cut = r.number<int>(j, u"cut", false, 0) != 0;
    // The host's statistics carry the job's tool, with or without <statistics>.
    job.statistics = qxmill::jobStatistics(0, 0, 0, 0, job.toolId);
    for (auto& h : j->children(u"header")) {
        // The job's files hold each header value as one "key value" line.
        const qx::string key = r.text(h, u"key"), value = r.text(h, u"value");
        // A key "A B" with value "1" would give the line "A B 1", where the key's end can no
        // longer be told. The value may contain spaces or be empty.
        if (key.empty() || key.find_first_of(u" \t\r\n") != qx::string::npos)
            r.fail(h, "attribute \"key\" is not one word");
        if (value.find_first_of(u"\r\n") != qx::string::npos) r.fail(h, "attribute \"value\" holds a line break");
        job.header.setValue(key, value);
    }
    // Each element replaces the statistics as a whole, so the last one counts and its missing
    // attributes become 0. The tool is passed again for that reason.
    for (auto& s : j->children(u"statistics"))
        job.statistics = qxmill::jobStatistics(r.number<double>(s, u"g0length", false, 0),
                                               r.number<double>(s, u"g0time", false, 0),
                                               r.number<double>(s, u"g1length", false, 0),
                                               r.number<double>(s, u"g1time", false, 0), job.toolId);
    for (auto& mv : j->children(u"move")) {
        qxmill::move m{r.number<int>(mv, u"g", true, 0), r.number<double>(mv, u"x", true, 0),
                       r.number<double>(mv, u"y", true, 0), r.number<double>(mv, u"z", true, 0)};
        if (m.g != 0 && m.g != 1) r.fail(mv, "g must be 0 or 1");
        job.moves.push_back(m);
    }
    return job;
}

} // namespace

// Declaring the moves leaves ncRun without copying. Jobs and failed parts refer to stocks and
// models by index, so they stay valid when a run is moved.
ncRun::ncRun() = default;
ncRun::ncRun(ncRun&&) noexcept = default;
ncRun& ncRun::operator=(ncRun&&) noexcept = default;
ncRun::~ncRun() = default;

ncRun readRunFile(const qx::file& file) {
    reader r{file.utf8(), qx::directory(file.name().path())};
    const auto doc = loadInputXml(r.file, [&](qx::xmlDocument& d) { d.load(file); });
    if (doc->name() != u"ncrun") throw inputError(r.file, doc->sourceLine(), "the root element must be <ncrun>");
    ncRun run;
    // A path is resolved against the run file's folder, whereas a value is stored as written; path
    // wins if both are given.
    for (auto& c : doc->children(u"config"))
        run.config.setValue(r.text(c, u"key"), c->hasAttribute(u"path") ? r.path(c, u"path") : r.text(c, u"value"));
    for (auto& s : doc->children(u"stock")) run.stocks.push_back(readStock(r, s));
    // The sizes passed here are final because all stocks, then all models, are read first. A job
    // may therefore stand before its stock in the file.
    for (auto& m : doc->children(u"model")) run.models.push_back(readModel(r, m, run.stocks.size()));
    for (auto& j : doc->children(u"job")) run.jobs.push_back(readJob(r, j, run.models.size(), run.stocks.size()));
    // Model first, then stock: both are plain ints, so a swap would compile unnoticed and handOver
    // would pick the wrong contexts.
    for (auto& f : doc->children(u"failed"))
        run.failed.emplace_back(r.index(f, u"model", run.models.size()), r.index(f, u"stock", run.stocks.size()));
    return run;
}

} // namespace calvora
