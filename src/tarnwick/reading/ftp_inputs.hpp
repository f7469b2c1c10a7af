#pragma once
// Text that a job writes for the FTP client: in a job that may run the client,
// the literal text a step copies into a data set or file (in-stream data it
// copies, IEBUPDTE member data, the constants of SORT, ICETOOL, IEBGENER,
// IEBDG and IEBPTPCH control statements) may be the client's input, whatever
// the names of the data sets, so that its analysis must show no more of it
// than the client's input would.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/model/job_model.hpp"

namespace tarnwick::detail {

// Whether the job may run the FTP client: a step that runs FTP, TSO whose
// commands are not all shown harmless, a program named by a symbol, or a call
// of a procedure that is not at hand (none of the job's procedures) or that
// holds such a step.
bool may_run_ftp_client(const Job& job);

// A copy of the step (sharing nothing the original's analysis reads) with the
// text it copies masked as FTP input: the in-stream data of each DD other
// than its control statements (SYSIN, TOOLIN, *CNTL ... and the PARMDD data)
// read as FTP input that may stand anywhere in the client's input, the member
// data of IEBUPDTE likewise, and every apostrophe-delimited constant in the
// control statements of a program that writes constants. Null when nothing
// is to be masked: the step calls a procedure, holds no in-stream data but
// control statements of a program that writes no constants, or is itself a
// reader of FTP input (FTP, TSO, a program named by a symbol).
std::shared_ptr<Step> with_written_text_masked(const Step& step);

// The step's input with the data records of each member (the records between
// its control statements, which begin "./" in column 1) replaced by
// replace(those records joined by "\n"); the control statements are kept.
// Records end where text::split_records ends them and are joined by "\n".
std::string with_member_data_replaced(std::string_view input,
                                      const std::function<std::string(std::string_view)>& replace);

// Adds to `names` (upper case) every symbol referenced where the reader masks
// the text it stands in, in `steps` (IF blocks entered), each time it is
// referenced: in in-stream data under SYMBOLS= (the DDs of a step, and those a
// call overrides or adds), and in a PARM or PARMDD operand (PARM.x of a call
// too) of a step whose parameters may take part in a login: the FTP client,
// TSO (which may run it), a program named by a symbol, and a call, which
// lends them to its procedure's steps. `client_may_run` tells whether the job
// may run the client.
void add_login_symbols(const StepList& steps, bool client_may_run, std::vector<std::string>& names);

}  // namespace tarnwick::detail
