// The run file of "calvora nc run": XML that names what the host hands an NC output plug-in.
//
// <ncrun>
//   <config key="ppoutname" value="[STOCKNAME]"/>            configuration keys (texts)
//   <config key="lxtemplateblank" path="pp/blank.xml"/>      a path, relative to the run file
//   <stock name="S1" callfile="pp/call.pcf" magazine="M1" [transformation="16 numbers"]>
//     <property name="machinename" value="M" [type="text|int|double|bool"]/>
//     <property name="N" path="parts"/>                         a path (relative to the run file)
//     <tool pos="1" id="12" type="3" name="Ball 2" radius="1" length="30" lifetime="100"/>
//                  one tool per position
//   </stock>
//   <model name="Crown" stock="0" [stl="parts/crown.stl" [mesh="0"]]> <property .../> </model>
//                  the STL's folder is the model's "modelPath", its file name the "modelName" and,
//                  unless mesh="0", its mesh; a <property> of the same name wins
//   <job model="0" stock="0" tool="7" tooltype="1" toolname="Ball" radius="1" length="40" [cut="1"]>
//                  tool is also the tool of the job's statistics, with or without <statistics>
//     <header key="*JOBID" value="1"/>                          NC header values (the key one
//                  word, the value one line)
//     <statistics g0length="10" g0time="75" g1length="20" g1time="60"/>   optional (zeros)
//     <move g="0" x="0" y="0" z="10"/>
//   </job>
//   <failed model="1" stock="0"/>
// </ncrun>
// Paths are relative to the run file. Indexes count from 0 in document order.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>
#include "qx/config.h"
#include "qxDental/memoryContexts.h"
#include "qxMill/jobStatistics.h"
#include "qxMill/pofFile.h"
#include "inputError.h"

namespace calvora {

struct ncJob {
    int model = -1, stock = 0;
    int toolId = 0, toolType = 0;
    qx::string toolName;
    double radius = 0, length = 0;
    bool cut = false;
    qx::configSet header;
    qxmill::jobStatistics statistics;
    std::vector<qxmill::move> moves;
};

struct ncRun {
    // Out of line: inlined, the destruction of the counted contexts makes g++ 12 at -O3 warn
    // wrongly of freeing a non-heap object.
    ncRun();
    ncRun(ncRun&&) noexcept;
    ncRun& operator=(ncRun&&) noexcept;
    ~ncRun();

    qx::configSet config;
    std::vector<qx::refPtr<qxdental::memoryStockContext>> stocks;
    std::vector<qx::refPtr<qxdental::memoryModelContext>> models;
    std::vector<ncJob> jobs;
    std::vector<std::pair<int, int>> failed; // model, stock
};

// Throws inputError for bad content. The caller takes the run file through requireInput first;
// a model's mesh goes through it here (qx::exception, CLI::ValidationError).
ncRun readRunFile(const qx::file& file);

} // namespace calvora
