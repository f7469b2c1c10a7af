#pragma once
// What in a job may reach an FTP login, decided once: the text the reader
// masks in each step (the client's input, the TSO commands, the text a step
// copies into a data set or file in a job that may run the client), and the
// symbols whose values stand in it. The expansion takes its secret symbols
// from here; the profiles mask what they say of written text by it.
#include <string>
#include <vector>

#include "tarnwick/model/job_model.hpp"
#include "tarnwick/reading/ftp_reader.hpp"

namespace tarnwick::detail {

// Whether the job may run the FTP client: a step that runs FTP, TSO whose
// commands are not all shown harmless, a program the job does not name (named
// by a symbol, or a backward reference to a DD), a call of a procedure that is
// not at hand (none of the job's procedures), that holds such a step or an
// INCLUDE left for its calls, or an INCLUDE member the parse could not splice.
bool may_run_ftp_client(const Job& job);

// The in-stream data of one DD of a step, as the step's program reads it,
// and the parts of it that the reader masks.
struct ReadText {
    const DDStatement* dd = nullptr;
    // Control statements as the program reads them (_instream_records), any
    // other data as written.
    std::string text;
    std::vector<MaskedPart> masked;  // the parts of `text` masked, in order, apart
    // The lines of `text` that the reader reads as a login's (the client's
    // input, SYSTSIN): a symbol there may bring the secret part.
    std::vector<MaskedPart> login_lines;
    // The step's profile reads this text through the reader and masks it
    // itself (the client's input, SYSTSIN), or never shows it (PARMDD data).
    bool masked_by_profile = false;
};

// The in-stream DDs of the step that hold text the reader masks, with the
// parts it masks: the client's input of an FTP step (INPUT, else SYSIN) as
// the client reads it; the SYSTSIN commands of a TSO step as TSO reads them;
// PARMDD data, whole, of a step that may run the client; and, in a job that
// may run the client (`client_may_run`), written text: every other in-stream
// DD of the client, of TSO, of a program the job does not name and of a call,
// the data a program copies (not its control statements), IEBUPDTE member
// data and the constants of SORT, ICETOOL, IEBGENER, ICEGENER, IEBDG and
// IEBPTPCH control statements, each read as text that may stand anywhere in
// the client's input or TSO's commands. A constant left open at the end of a
// record goes on in the next record, whatever the record's length.
std::vector<ReadText> read_instream_texts(const Step& step, bool client_may_run);

// Adds to `names` (upper case) every symbol referenced where the reader masks
// the text it stands in, in `steps` (IF blocks entered), each time it is
// referenced: in the parts of in-stream data under SYMBOLS= that
// read_instream_texts masks and on the lines it reads as a login's; in a PARM or PARMDD operand (PARM.x of a call
// too) of a step that may run the client (FTP, TSO not shown harmless, a
// program the job does not name, a call in a job that may run it), and in
// the value of a keyword that sets a password (password_parts) in the PARM
// of any other TSO step or call; and, in a
// job that may run the client, in the value PARM gives a DFSORT symbol JPn
// that the step's control statements use, since a constant made of it is
// written text. `client_may_run` tells whether the job may run the client.
void add_login_symbols(const StepList& steps, bool client_may_run, std::vector<std::string>& names);

}  // namespace tarnwick::detail
