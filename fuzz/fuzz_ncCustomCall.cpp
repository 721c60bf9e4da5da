// "cvCustomPPCall.pcf": the call file read, its "cmdline" template split into arguments and the
// placeholders filled. Nothing is started.
#include "ncFuzzFile.h"
#include "ncOutput/customPostprocessor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const qx::file call = ncfuzz::write("cvCustomPPCall.pcf", data, size);
    qx::configSet values;
    try {
        qx::pcfFileReader(call).read(values);
    } catch (const qx::exception&) {
        return 0;
    }
    qx::string cmdline;
    values.getValue(u"cmdline", cmdline);
    // Values with blanks, quotes and placeholder-like text stay inside their argument.
    const ncout::customCallValues v{u"/c \"d\"/blank.lx", u"/o [LX]", u"N [OUTFOLDER]", u"nc"};
    const std::vector<qx::string> args = ncout::customArguments(cmdline, v);
    if (args.size() > cmdline.size() + 1) __builtin_trap();
    return 0;
}
