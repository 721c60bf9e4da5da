#include "spindleRecords.h"
#include "qxGeo/vector3d.h"

namespace travon {

namespace {

qx::string textOf(const qx::genericValue& v) {
    qx::string t;
    v.getValue(t);
    return t;
}

} // namespace

std::vector<std::pair<qx::string, qx::configSet>> readSections(const qx::file& cfg) {
    std::vector<std::pair<qx::string, qx::configSet>> out;
    qx::cfgFileReader r(cfg);
    r.open();
    qx::string name, key, value;
    while (r.readSection(name)) {
        out.emplace_back(name, qx::configSet());
        while (r.readKey(key, value)) out.back().second.setValue(key, value);
    }
    r.close();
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
    std::vector<std::pair<qx::string, qx::configSet>> records;
    if (file.exists()) records = readSections(file);  // an unreadable file throws
    qx::configSet record;
    record.setValue(u"*JOBID", jobId);
    record.setValue(u"*WZKO_Z", textOf(qx::genericValue(axis)));
    record.setValue(u"*CYCLETYPE", cycleType);
    record.setValue(u"*HORIZUSTEL", qx::toString(horizontal));
    record.setValue(u"*QX_CVFIXTURESLOTNAME", slot);
    records.emplace_back(jobId, record);

    qx::cfgFileWriter w(file);
    w.open(true);
    for (auto& [name, values] : records) {
        qx::string id;
        if (!values.getValue(u"*JOBID", id)) continue;
        w.writeSection(id);
        for (size_t i = 0; i < values.size(); ++i) w.writeKey(values.entries()[i].first, values.text(i));
    }
    w.close();
}

} // namespace travon
