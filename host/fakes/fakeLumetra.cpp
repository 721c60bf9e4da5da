// The viewer. "fakeLumetra LX" is the interactive viewer: it ends at once (exit code from
// $CALVORA_FAKE_LUMETRA_EXIT, default 0) and post-processes too when
// $CALVORA_FAKE_LUMETRA_PP is 1. "fakeLumetra --batch LX [--language L]" post-processes: the
// first "Machine" names an ".mdf" (in the "Mdf" folder unless a path), whose "postprocessor"
// line names an existing ".zva"; every "NC-Job" writes its jobs' moves as G-code to
// ncDefaultPath/ncDefaultName.<the .zva's extension, default nc>. An "NC-Job" with
// machine="i" is post-processed by the i-th "Machine" (from 0) instead. Anything missing:
// exit 3 with the reason on standard error.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include "fakeLog.h"
#include "qx/config.h"
#include "qx/xml.h"
#include "qxMill/pofFile.h"
#include "qxMill/postprocessorCall.h"

namespace {

// Thrown by the helpers below with the reason as UTF-8 text; main prints it as one line on
// standard error and ends with exit code 3.
struct failure {
    std::string why;
};

using node = qx::refPtr<qx::xmlNode>;

// Takes off one enclosing pair of double quotes. Text quoted on one side stays as it is, and so
// does a lone quote, whose size of 1 fails the length test.
qx::string unquoted(qx::string v) {
    if (v.size() >= 2 && v.front() == u'"' && v.back() == u'"') v = v.substr(1, v.size() - 2);
    return v;
}

// A missing property and one with empty text both come back as an empty string, so postprocess
// refuses the two alike. Of several properties with the same name, the first wins.
qx::string property(const node& ncJob, const char16_t* name) {
    for (auto& p : ncJob->children()) {
        qx::string n;
        if (p->name() == u"Property" && p->getAttribute(u"name", n) && n == name) return p->text();
    }
    return qx::string();
}

qx::file postprocessorOf(const qx::file& mdf) {
    if (!mdf.exists()) throw failure{"machine definition not found: " + mdf.utf8()};
    qx::configSet values;
    qx::pcfFileReader(mdf).read(values);
    for (size_t i = 0; i < values.size(); ++i) {
        // Keys are compared without quotes and in lower case, so "PostProcessor" in quotes matches
        // as well. The first match decides; later lines are not looked at.
        if (unquoted(values.entries()[i].first).lower() != u"postprocessor") continue;
        qx::file zva(unquoted(values.text(i)));
        if (!zva.exists()) throw failure{"postprocessor not found: " + zva.utf8()};
        return zva;
    }
    throw failure{"no \"postprocessor\" line in " + mdf.utf8()};
}

// The post-processor of one "Machine" element.
qx::file machinePostprocessor(const node& machine, const node& mdfFolder, const qx::file& lx) {
    qx::string mdfText = machine->text();
    qx::fsEntryName mdfName(mdfText, true);
    // A relative name is joined to the text of "Mdf", or to the job file's own folder when the
    // document has no such element.
    qx::file mdf = mdfName.isAbsolute() ? qx::file(mdfText)
                   : qx::file(mdfFolder ? mdfFolder->text() : lx.name().path(), mdfText);
    return postprocessorOf(mdf);
}

void postprocess(const qx::file& lx) {
    auto doc = qx::xmlDocument::createXmlDocument();
    doc->load(lx);
    // Document order matters here: an NC job's machine="1" means the second "Machine", counted
    // among these elements alone.
    const std::vector<node> machines = doc->children(u"Machine");
    if (machines.empty()) throw failure{"no Machine in " + lx.utf8()};
    node mdfFolder = doc->getFirstChildNode(u"Mdf");
    // NC jobs are written one after another, so when a later one fails the files of the earlier
    // ones are already on disk.
    for (auto& ncJob : doc->children()) {
        if (ncJob->name() != u"NC-Job") continue;
        qx::string index = u"0";
        ncJob->getAttribute(u"machine", index);
        const long i = std::strtol(index.toUtf8().c_str(), nullptr, 10);
        // With two machines, 0 and 1 pass while 2 and -1 end the run.
        if (i < 0 || static_cast<size_t>(i) >= machines.size()) throw failure{"no machine " + index.toUtf8()};
        qx::file zva = machinePostprocessor(machines[static_cast<size_t>(i)], mdfFolder, lx);
        qx::string ext = qxmill::zvaOutputExtension(zva);
        if (ext.empty()) ext = u"nc";
        qx::string path = property(ncJob, u"ncDefaultPath"), name = property(ncJob, u"ncDefaultName");
        if (path.empty() || name.empty()) throw failure{"NC job without ncDefaultPath or ncDefaultName"};
        // An output stream creates no folders, so this one must be there before the file is
        // opened.
        qx::directory(path).create(true);
        qx::file out(qx::directory(path), name + u"." + ext);
        std::ofstream nc(out.utf8(), std::ios::binary);
        nc << "; " << name.toUtf8() << " by " << zva.name().name().toUtf8() << "\n";
        node jobs = ncJob->getFirstChildNode(u"Jobs");
        // An NC job without "Jobs" gives an empty list, and its file then holds just the heading
        // line.
        for (auto& job : jobs ? jobs->children() : std::vector<node>()) {
            qx::string url, label;
            job->getAttribute(u"url", url);
            job->getAttribute(u"name", label);
            // The job's url is taken relative to the folder of the job file, not to the working
            // folder.
            qx::file pof(lx.name().path(), url);
            std::vector<qxmill::move> moves;
            // The empty url is tested first, so readMoves is not called on a path that names no
            // job file.
            if (url.empty() || !qxmill::pofFile(pof).readMoves(1, moves)) throw failure{"job file unusable: " + pof.utf8()};
            nc << "; job " << label.toUtf8() << "\n";
            for (auto& m : moves)
                nc << "G" << m.g << " X" << qx::toString(m.x).toUtf8() << " Y" << qx::toString(m.y).toUtf8() << " Z"
                   << qx::toString(m.z).toUtf8() << "\n";
        }
        // Buffered output may fail only when it goes out, hence the flush before the test. A file
        // that could not be opened is caught here too.
        if (!nc.flush()) throw failure{"cannot write " + out.utf8()};
    }
}

// The fallback applies only when the variable is unset; a value that is no number becomes 0
// through atoi.
int knob(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v ? std::atoi(v) : fallback;
}

} // namespace

int main(int argc, char** argv) {
    if (!calvora::logFakeCall(argc, argv)) return 70;
    bool batch = false;
    std::string lx;
    // The language's value is skipped so that it is not taken for the job file. Of several other
    // words, the last one becomes the job file.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--batch") batch = true;
        else if (a == "--language") ++i;
        else lx = a;
    }
    if (lx.empty()) {
        std::fprintf(stderr, "fakeLumetra: no job file\n");
        return 64;
    }
    // This code also ends a run whose post-processing succeeded, whereas a failure in
    // post-processing returns 3 whatever is forced.
    const int forced = knob("CALVORA_FAKE_LUMETRA_EXIT", 0);
    if (!batch && knob("CALVORA_FAKE_LUMETRA_PP", 0) != 1) return forced;
    try {
        postprocess(qx::file(qx::string::fromUtf8(lx)));
    } catch (const failure& f) {
        std::fprintf(stderr, "fakeLumetra: %s\n", f.why.c_str());
        return 3;
    } catch (const qx::exception& e) {
        std::fprintf(stderr, "fakeLumetra: %s\n", e.what());
        return 3;
    }
    return forced;
}
