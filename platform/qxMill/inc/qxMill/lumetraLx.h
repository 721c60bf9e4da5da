// The viewer job file ("blank.lx"): XML of
//   <root>                                the template's root, kept
//     <Machine name="M">M.mdf</Machine>   one or more machines; the first is the file's own
//     <Mdf>folder of the .mdf files</Mdf>
//     <NC-Job name="N" [machine="i"]>     one viewer job (an NC file)
//       <Property name="ncDefaultName">N</Property>
//       <Property name="ncDefaultPath">NC folder</Property>
//       <Jobs><Job name="id: label" url="toolpath file, relative to the job file"/>...</Jobs>
//     </NC-Job>...
// The template is such a file without NC jobs. Failures throw qx::exception.
#pragma once
#include <functional>
#include "qx/config.h"
#include "qx/file.h"
#include "qxMill/qxMillApi.h"

namespace qxmill {

// Creates lx from the template with the job as its first viewer job.
QXMILL_API void writeLumetraLx(const qx::configSet& header, const qx::file& templateFile, const qx::file& lx);
// Adds the job: as a new viewer job (bound to machineIndex when >= 0) or into the last one.
// A missing lx is created from the template.
QXMILL_API void appendJobToLumetraLx(const qx::configSet& header, const qx::file& templateFile, const qx::file& lx,
                                     bool newJob, int machineIndex);
// The same from one read of lx: newJob is told how many viewer jobs lx holds (0 when it does
// not exist yet, and then it is created from the template) and may rename the job first.
QXMILL_API void appendJobToLumetraLx(qx::configSet& header, const qx::file& templateFile, const qx::file& lx,
                                     const std::function<bool(int existingJobs, qx::configSet& header)>& newJob,
                                     int machineIndex);
// Viewer jobs in the file, those of that name only when name is not empty; 0 when the file
// does not exist.
QXMILL_API int getNrOfExistingJobsInLumetraLx(const qx::file& lx, const qx::string& name);
// Empty when there is none.
QXMILL_API qx::string getLastNCJobNameInLumetraLx(const qx::file& lx);
// Adds a further machine; answers its index.
QXMILL_API int appendMachineInLumetraLx(const qx::file& lx, const qx::file& machineFile);
// Makes machineFile the file's own machine (and its folder the "Mdf" folder).
QXMILL_API void setMachineInLumetraLx(const qx::file& lx, const qx::file& machineFile);
// The machine definition "<name>.mdf" in the machine folder; false when there is none.
QXMILL_API bool getMdfByName(const qx::string& name, qx::file& out);

} // namespace qxmill
