#pragma once
// Input that a job writes itself for a later FTP step: a step that copies
// in-stream data (IEBGENER, IEBUPDTE, SORT, ...) into a data set that the FTP
// client then reads holds a login in that data, so that its analysis must
// show no more of it than the FTP step's own would.
#include <memory>
#include <vector>

#include "tarnwick/checks/dataset_timeline.hpp"
#include "tarnwick/model/job_model.hpp"

namespace tarnwick::detail {

// Per step of the walk (by position), whether the step writes a data set that
// a later step of the walk reads as FTP input: a DD of the step names a data
// set (the lifecycle's names: backward references followed, temporary names
// as z/OS reads them, member names dropped) that a later step reads through
// the FTP client's input DDs, or a member of it. The client's input DDs are
// INPUT and SYSIN of the program FTP, INPUT and SYSTSIN of TSO (which may run
// the client), all three of a program named by a symbol, and the same DDs
// lent by a call that is not expanded. Any DD of the writing step counts,
// whatever its disposition: a step that only reads the data set is masked too.
std::vector<bool> writes_ftp_input(const ExecutionWalk& walk);

// A copy of the step (sharing nothing the original's analysis reads) whose
// in-stream data is masked as FTP input, the host given or not: every DD's
// data, except IEBUPDTE's control statements, which stay.
std::shared_ptr<Step> with_ftp_input_masked(const Step& step);

}  // namespace tarnwick::detail
