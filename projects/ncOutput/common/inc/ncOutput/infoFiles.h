// The post-processor's info templates ("*.cvi"), filled with the values of a calculation and
// written into the output folder.
#pragma once
#include <functional>
#include <vector>
#include "ncOutput/infoText.h"
#include "ncOutput/runView.h"
#include "qx/messageTarget.h"

namespace ncout {

// One tool of the calculation: its jobs' sums and its first job's header values.
struct toolRecord {
    int id = 0;
    qx::timeduration g0Time, g1Time;
    double g0Length = 0, g1Length = 0;
    qx::string comment;
    double length = 0;
};

// One part (model) of the calculation, in the order of its first job.
struct partRecord {
    qx::string name, strategy, comment1, comment2;
};

// What a template's placeholders stand for.
struct infoValues {
    // Placeholder (with its brackets) and value, for the whole line.
    std::vector<std::pair<qx::string, qx::string>> plain;
    // The per-tool and per-part lines are known (a line with their placeholders is copied
    // per tool or part, or dropped).
    bool groups = false;
    std::vector<toolRecord> tools;
    std::vector<partRecord> parts;
    double pathFactor = 1.0;
};

// Tool changes over the jobs in order: a tool id other than the previous job's (the first job
// compares with 0).
int countToolChanges(const std::vector<qxdental::calculatedJob>& jobs);
// G0 + G1 time of all jobs, the tool changes and the fixed time added: its whole minutes, plus
// one when its seconds part is not 0 (60.5 s gives 1, 61 s gives 2).
long long millingMinutes(const std::vector<qxdental::calculatedJob>& jobs, long long toolChangeSeconds,
                         long long addedSeconds);
// Per distinct tool id, ascending.
std::vector<toolRecord> collectTools(const std::vector<qxdental::calculatedJob>& jobs);
// Per distinct model (by identity), in the order of the first job.
std::vector<partRecord> collectParts(const std::vector<qxdental::calculatedJob>& jobs);
// "cvMaterialTypes.ini" [material_type_map] material, else the material itself.
qx::string materialTypeName(const qx::string& material, const qx::directory& templateFolder);

// The full set of placeholders, per-tool and per-part lines included; tools as collectTools
// gives them for the run's jobs.
infoValues fullInfoValues(const runView& run, const qx::directory& templateFolder, const qx::file& zvaFile);
infoValues fullInfoValues(const runView& run, const qx::directory& templateFolder, const qx::file& zvaFile,
                          std::vector<toolRecord> tools);
// Only "[cvmillingtime]" and "[cvblankname]" (the first stock's name without its last character
// when it has more than one).
infoValues shortInfoValues(const runView& run);

// Fills the template's lines into out. A value with a line break on a written line throws
// qx::exception.
void fillInfoText(const textDocument& in, const infoValues& values, textWriter& out);

// Every "*.cvi" of templateFolder filled (values made anew per template) and written under its
// own name into the output folder; each file written is appended to written. A copy replaces
// an older file only when it is whole. A template that cannot be read, or a copy that cannot be
// written (also one whose values would break a line), is reported to target and passed over
// (an older file of its name stays as it was); a template is never written over itself.
void writeInfoFiles(const runView& run, const qx::directory& templateFolder,
                    const std::function<infoValues()>& makeValues, std::vector<qx::file>& written,
                    qx::iMessageTarget* target = nullptr);

// The two plug-ins' forms: the full set from the folder of the post-processor file, and the
// short set from the post-processor folder. Without a post-processor nothing is written. The
// tools' headers are read once for all templates.
void writeFullInfoFiles(const runView& run, std::vector<qx::file>& written, qx::iMessageTarget* target = nullptr);
void writeShortInfoFiles(const runView& run, std::vector<qx::file>& written, qx::iMessageTarget* target = nullptr);

} // namespace ncout
