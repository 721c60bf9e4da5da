// NC header keys that only the milling stand-in, the dental base class and the host share.
// Every other key is the calculation's own ("*MOD_NAME", "*JOBID", ...).
#pragma once

namespace qxmill::headerKeys {

// The job's toolpath file (a post-processor job file); the viewer job entry points at it.
inline constexpr const char16_t* toolpathFile = u"*QX_TOOLPATHFILE";
// The folder the job's NC file goes to; the viewer job's "ncDefaultPath".
inline constexpr const char16_t* ncFolder = u"*QX_NCFOLDER";
// Non-zero: the job cuts its part free.
inline constexpr const char16_t* cutJob = u"*QX_CUTJOB";

} // namespace qxmill::headerKeys
