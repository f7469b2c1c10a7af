#pragma once
// Minimal texts of ten widely used IBM-supplied procedures (IMS regions, DB2
// utilities, COBOL compile and link), served as the last resort of the
// standard procedure chain so that steps invoking them can be expanded.
#include <memory>
#include <string>

#include "tarnwick/libraries/proc_source.hpp"
#include "tarnwick/support/ordered_map.hpp"

namespace tarnwick {

// Procedure name -> member text, in the order IMSBATCH, DLIBATCH, DBBBATCH,
// IMSMSG, DFSMPR, DSNUPROC, DSNHICOB, IGYWCL, IGYWCLG, COBUCL. Built once,
// never changed; the same object on every call.
const OrderedMap<std::string, std::string>& BUILTIN_UTILITY_PROCS();

// A new DictProcedureLoader over BUILTIN_UTILITY_PROCS that parses with
// `parse_member`, with an empty parse cache.
std::shared_ptr<ProcedureLoader> create_builtin_proc_source(const MemberParser& parse_member);

}  // namespace tarnwick
