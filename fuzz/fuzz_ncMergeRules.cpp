// The merge rules file of the post-processor folder, read while the merger's file is written.
#include "ncFuzzFile.h"
#include "qxDental/memoryContexts.h"
#include "singleJobExtractor.h"

// Only the rules file in the "pp" subfolder comes from the input; the viewer job file and spindle
// records are fixed, so the extractor has two known jobs to walk before it writes the merger's
// file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const qx::directory& folder = ncfuzz::folder();
    // Created once per process, and before the write to "pp/travon.cfg" below, which needs the
    // folder.
    static const bool made = qx::directory(folder.fullName(), u"pp").create(true);
    (void)made;
    // Job names "1: a" and "2: b" pair with the record sections [1] and [2] below, whose *WZKO_Z
    // vectors are opposite.
    static const std::string lx = "<L><Machine name=\"T\">T.mdf</Machine><NC-Job><Property name=\"ncDefaultName\">N"
                                  "</Property><Property name=\"ncDefaultPath\">/P</Property><Jobs><Job name=\"1: a\" "
                                  "url=\"j1.pof\"/><Job name=\"2: b\" url=\"j2.pof\"/></Jobs></NC-Job></L>";
    static const std::string records = "[1]\n*JOBID 1\n*WZKO_Z 0 0 1\n*CYCLETYPE Rofi\n[2]\n*JOBID 2\n*WZKO_Z 0 0 -1\n"
                                       "*CYCLETYPE Rofi\n";
    ncfuzz::write("blank.lx", reinterpret_cast<const uint8_t*>(lx.data()), lx.size());
    ncfuzz::write("travon.cfg", reinterpret_cast<const uint8_t*>(records.data()), records.size());
    ncfuzz::write("pp/travon.cfg", data, size);
    qx::refPtr<qxdental::memoryStockContext> stock(new qxdental::memoryStockContext);
    try {
        travon::singleJobExtractor x(qx::file(folder, u"blank.lx"), qx::directory(folder.fullName(), u"pp"), stock, nullptr);
        // The empty body is intended: each call advances the extractor, and the first step other
        // than job ends the loop.
        while (x.nextSingleJob().first == travon::singleJobExtractor::step::job) {
        }
        x.writeMergerConfig(qx::file(folder, u"ncmerger.cfg"));
    } catch (const qx::exception&) {
    }
    return 0;
}
