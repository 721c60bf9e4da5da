/*
 * Reads and writes a sectioned key-value file in which each job has a cfg, a call and a moves
 * section, told apart by the job number in the section name. The read methods share readSection,
 * which collects raw pairs, and then store them as settings or parse them into moves. write
 * produces the same section names for job 1, so its output can be read back with that number.
 */
#include "qxMill/pofFile.h"
#include <charconv>
#include <cmath>
#include <string>
#include "qx/heldWrites.h"

namespace qxmill {

namespace {

qx::string sectionName(const char16_t* kind, unsigned job) {
    qx::string n(kind);
    n += u' ';
    n += qx::toString(static_cast<unsigned long long>(job));
    return n;
}

bool parseNumber(std::u16string_view t, double& out) {
    std::string a;
    for (char16_t c : t) {
        // Without this check the cast would cut a wide character down to its low byte: U+0131
        // would pass as the digit 1.
        if (c > 0x7F) return false;
        a.push_back(static_cast<char>(c));
    }
    auto r = std::from_chars(a.data(), a.data() + a.size(), out);
    // The whole text has to be used up, so "1.5mm" fails although 1.5 was parsed. from_chars also
    // accepts "inf" and "nan", which isfinite turns away.
    return r.ec == std::errc() && r.ptr == a.data() + a.size() && std::isfinite(out);
}

bool parseMove(const qx::string& key, const qx::string& value, move& m) {
    qx::string k = key.upper();
    if (k == u"G0") m.g = 0;
    else if (k == u"G1") m.g = 1;
    else return false;
    std::vector<qx::string> parts;
    value.splitAt(u' ', parts, false);
    if (parts.size() != 3) return false;
    return parseNumber(parts[0], m.x) && parseNumber(parts[1], m.y) && parseNumber(parts[2], m.z);
}

} // namespace

// Collects the pairs of the first section that matches. The name must be given in lower case,
// because only the file's side is lowered. A missing section and a read error both answer false,
// and after an error out may already hold some pairs; the callers here pass a local list and
// discard it.
bool pofFile::readSection(const qx::string& name, std::vector<std::pair<qx::string, qx::string>>& out) const {
    try {
        qx::pcfFileReader r(mFile);
        r.open();
        qx::string section, key, value;
        while (r.readSection(section)) {
            if (section.lower() != name) continue;
            while (r.readKey(key, value)) out.emplace_back(key, value);
            return true;
        }
    } catch (const qx::exception&) {
    }
    return false;
}

bool pofFile::readCfgParams(unsigned job, qx::configSet& out) const {
    std::vector<std::pair<qx::string, qx::string>> pairs;
    if (!readSection(sectionName(u"cfg", job), pairs)) return false;
    for (auto& [k, v] : pairs) out.setValue(k, v);
    return true;
}

bool pofFile::readCallParams(unsigned job, qx::configSet& out) const {
    std::vector<std::pair<qx::string, qx::string>> pairs;
    if (!readSection(sectionName(u"call", job), pairs)) return false;
    for (auto& [k, v] : pairs) out.setValue(k, v);
    return true;
}

bool pofFile::readMoves(unsigned job, std::vector<move>& out) const {
    std::vector<std::pair<qx::string, qx::string>> pairs;
    if (!readSection(sectionName(u"moves", job), pairs)) return false;
    // Gathered apart from out, so one malformed line rejects the section without leaving half of
    // its moves behind. On success the moves are added after those already in out.
    std::vector<move> moves;
    for (auto& [k, v] : pairs) {
        move m;
        if (!parseMove(k, v, m)) return false;
        moves.push_back(m);
    }
    out.insert(out.end(), moves.begin(), moves.end());
    return true;
}

// Values already in cfg win over those from the call. A plain key is raised to upper case and
// starred, so ncfile becomes *NCFILE; a key that already has its star is taken as it stands,
// letter case included.
void pofFile::mapCallParamsToCfgParams(const qx::configSet& call, qx::configSet& cfg) {
    for (const auto& [key, value] : call.entries()) {
        qx::string k = key;
        if (!key.startsWith(u"*")) {
            // Appended rather than "*" + text: g++ 12 at -O3 warns wrongly about the concatenation.
            k = qx::string(u"*");
            k += key.upper();
        }
        if (!cfg.contains(k)) cfg.setGeneric(k, value);
    }
}

void pofFile::write(const qx::file& f, const qx::configSet& cfg, const qx::configSet& call,
                    const std::vector<move>& moves) {
    // In place as before, but in f's folder as it is held, never through a link of its name.
    qx::writeInPlace(f, [&](const qx::file& opened) {
        qx::keyValueFileWriter w(opened, u" := ", u";");
        w.open(true);
        w.writeSection(sectionName(u"cfg", 1));
        for (size_t i = 0; i < cfg.size(); ++i) w.writeKey(cfg.entries()[i].first, cfg.text(i));
        w.writeSection(sectionName(u"call", 1));
        for (size_t i = 0; i < call.size(); ++i) w.writeKey(call.entries()[i].first, call.text(i));
        w.writeSection(sectionName(u"moves", 1));
        // The three numbers are parted by single spaces, the form parseMove splits again; any g
        // other than 0 is written as G1.
        for (const move& m : moves)
            w.writeKey(m.g ? u"G1" : u"G0", qx::toString(m.x) + u" " + qx::toString(m.y) + u" " + qx::toString(m.z));
        w.close();
    });
}

} // namespace qxmill
