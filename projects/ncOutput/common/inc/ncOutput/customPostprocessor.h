// The custom post-processor: a program named by "cvCustomPPCall.pcf" in the post-processor
// folder, run in place of the viewer's post-processing.
#pragma once
#include <vector>
#include "qx/config.h"
#include "qx/messageTarget.h"

namespace ncout {

// What the placeholders of "cmdline" stand for.
struct customCallValues {
    qx::string lx;        // [LX] the viewer job file
    qx::string outFolder; // [OUTFOLDER]
    qx::string outName;   // [OUTNAME]
    qx::string outExt;    // [OUTEXT] without its dot
};

// "cmdline" split into arguments first, then the placeholders filled inside each argument,
// so that a value with blanks or quotes stays one argument.
std::vector<qx::string> customArguments(const qx::string& cmdline, const customCallValues& values);

// The start flags: waited for, and hidden when "hidden" is not 0.
int customStartFlags(const qx::configSet& call);

// Starts "program" with those arguments and waits for it. A failed start sends
// "Msg_EStartProcess2" (and, with exitTextAfterFailedStart, the call file's "msg_-1" text); an
// exit code other than 0 sends the call file's "msg_<code>" text when it has one. True only
// for exit code 0.
bool runCustomPostprocessor(const qx::configSet& call, const customCallValues& values, qx::iMessageTarget* target,
                            bool exitTextAfterFailedStart = false);
// The same with the call file read first (a file that cannot be read throws qx::exception).
bool runCustomPostprocessor(const qx::file& callFile, const customCallValues& values, qx::iMessageTarget* target,
                            bool exitTextAfterFailedStart = false);

} // namespace ncout
