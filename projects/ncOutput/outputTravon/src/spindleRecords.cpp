#include "spindleRecords.h"
#include <memory>
#include <mutex>
#include <string_view>
#include "qx/bytesMemo.h"
#include "qx/heldWrites.h"
#include "qxGeo/vector3d.h"

namespace travon {

namespace {

using sections = std::vector<std::pair<qx::string, qx::configSet>>;

qx::string textOf(const qx::genericValue& v) {
    qx::string t;
    v.getValue(t);
    return t;
}

std::string_view textOf(const std::vector<unsigned char>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

struct readText {
    bool utf8;        // read as UTF-8, not as Windows-1252
    bool pairsFirst;  // pairs before the first header
};

// Appends every section of the CFG text to out.
readText appendSections(const qx::file& cfg, std::string_view bytes, sections& out) {
    qx::cfgFileReader r(cfg);
    r.open(bytes);
    qx::string name, key, value;
    const readText how{r.readAsUtf8(), r.readKey(key, value)};
    r.rewind();
    while (r.readSection(name)) {
        out.emplace_back(name, qx::configSet());
        while (r.readKey(key, value)) out.back().second.setValue(key, value);
    }
    r.close();
    return how;
}

// The records of each calculation's file, kept with the bytes they were read from: the file
// grows by one record a job and is rewritten whole, and parsing all of it again every job cost
// more than the rewrite. Only parses of text read as UTF-8 are kept.
std::mutex keptMutex;
qx::bytesMemo<qx::string, std::shared_ptr<sections>> kept(2);

} // namespace

std::vector<std::pair<qx::string, qx::configSet>> readSections(const qx::file& cfg) {
    sections out;
    appendSections(cfg, textOf(cfg.readBytes()), out);
    return out;
}

void recordSpindleData(const qx::configSet& h, const qx::directory& calculationFolder) {
    qxGeo::vector3d axis;
    qx::string jobId;
    if (!h.getValue(u"*WZKO_Z", axis) || !h.getValue(u"*JOBID", jobId)) return;
    qxGeo::vector3d orientation = qxGeo::vector3d::kZAxis;
    h.getValue(u"*ORIG_Z", orientation);
    if (orientation.z() > 0) axis *= -1;
    qx::string cycleType, slot;
    float horizontal = 0;
    if (!h.getValue(u"*CYCLETYPE", cycleType) || !h.getValue(u"*HORIZUSTEL", horizontal) ||
        !h.getValue(u"*QX_CVFIXTURESLOTNAME", slot))
        return;
    slot.deleteAll(u" \t\n\v\f\r\u00A0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200A"
                   u"\u2028\u2029\u202F\u205F\u3000\uFEFF");

    const qx::file file(calculationFolder, spindleRecordFile);
    const qx::string name = file.fullName();
    std::vector<unsigned char> before;
    if (file.exists()) before = file.readBytes();  // an unreadable file throws
    std::shared_ptr<sections> records;
    {
        std::lock_guard<std::mutex> lock(keptMutex);
        if (!before.empty()) records = kept.find(name, before.data(), before.size());
        kept.forget(name);
    }
    // Whether records are what the text before reads as, read as UTF-8.
    bool known = before.empty() || records;
    if (!records) {
        records = std::make_shared<sections>();
        known = before.empty() || appendSections(file, textOf(before), *records).utf8;
    }
    qx::configSet record;
    record.setValue(u"*JOBID", jobId);
    record.setValue(u"*WZKO_Z", textOf(qx::genericValue(axis)));
    record.setValue(u"*CYCLETYPE", cycleType);
    record.setValue(u"*HORIZUSTEL", qx::toString(horizontal));
    record.setValue(u"*QX_CVFIXTURESLOTNAME", slot);
    records->emplace_back(jobId, record);

    qx::writeInPlace(file, [&](const qx::file& opened) {
        qx::cfgFileWriter w(opened);
        w.open(true);
        for (auto& [section, values] : *records) {
            qx::string id;
            if (!values.getValue(u"*JOBID", id)) continue;
            w.writeSection(id);
            for (size_t i = 0; i < values.size(); ++i) w.writeKey(values.entries()[i].first, values.text(i));
        }
        w.close();
    });

    // Keeps exactly what reading the new file gives, from its bytes as they are now. When they
    // are the bytes before, ending in a line end, and more, that is the records before and
    // those of the added text, provided the added text reads alone as it does there: no pairs
    // ahead of its first header (they would join the last record), no byte-order mark, and the
    // whole still UTF-8. Otherwise (a blank value or an id with blanks around it rewritten
    // otherwise than it stood, a change by someone else) the next job reads the file anew.
    records->pop_back();
    if (!known) return;
    std::vector<unsigned char> after;
    try {
        after = file.readBytes();
    } catch (const qx::exception&) {
        return;
    }
    const std::string_view old = textOf(before), now = textOf(after);
    if (!old.empty()) {
        if (old.back() != '\n' || !now.starts_with(old)) return;
        const std::string_view added = now.substr(old.size());
        if (added.starts_with("\xEF\xBB\xBF")) return;
        const readText how = appendSections(file, added, *records);
        if (!how.utf8 || how.pairsFirst) return;
    } else {
        records->clear();
        if (!appendSections(file, now, *records).utf8) return;
    }
    std::lock_guard<std::mutex> lock(keptMutex);
    kept.keep(name, std::move(after), std::move(records));
}

} // namespace travon
