// The spindle record file and a viewer job file driven through the single-job extractor; the
// first input byte says which, the rest is the file.
#include "ncFuzzFile.h"
#include "singleJobExtractor.h"
#include "spindleRecords.h"

// Each branch writes both files, one from the input and one fixed, so the extractor below finds a
// matching pair whichever reader is under test.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool records = data[0] & 1;
    const qx::directory& folder = ncfuzz::folder();
    if (records) {
        ncfuzz::write("travon.cfg", data + 1, size - 1);
        // The 67 is the literal's length in bytes without its terminating null; a change to the
        // text needs a new count.
        ncfuzz::write("blank.lx", reinterpret_cast<const uint8_t*>("<L><NC-Job><Jobs><Job name=\"1: a\" url=\"j.pof\"/>"
                                                                   "</Jobs></NC-Job></L>"), 67);
        try {
            qx::configSet h;
            h.setValue(u"*JOBID", qx::string(u"9"));
            h.setValue(u"*WZKO_Z", qx::string(u"0 0 1"));
            h.setValue(u"*CYCLETYPE", qx::string(u"R"));
            h.setValue(u"*HORIZUSTEL", qx::string(u"1"));
            h.setValue(u"*QX_CVFIXTURESLOTNAME", qx::string(u"S"));
            // Has its own try, so the extractor still runs on the folder when recording throws.
            travon::recordSpindleData(h, folder);
        } catch (const qx::exception&) {
        }
    } else {
        // 27 bytes again exclude the terminating null: 4 for the section line, 9 for *JOBID and 14
        // for *WZKO_Z.
        ncfuzz::write("travon.cfg", reinterpret_cast<const uint8_t*>("[1]\n*JOBID 1\n*WZKO_Z 0 0 1\n"), 27);
        ncfuzz::write("blank.lx", data + 1, size - 1);
    }
    try {
        travon::singleJobExtractor x(qx::file(folder, u"blank.lx"), folder, {}, nullptr);
        // The cap of 64 jobs bounds the time a viewer file with a long job list can take.
        for (int k = 0; k < 64 && x.nextSingleJob().first == travon::singleJobExtractor::step::job; ++k) {
        }
    } catch (const qx::exception&) {
    }
    return 0;
}
