#pragma once
// The texts a step gives its program, read as the program reads them: the
// in-stream data of a DD, the data sets of a concatenation, the parameter
// string (PARM, or the data PARMDD names). The program profiles and the
// readers of what may hold a login share them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/model/job_model.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {

// The control statements in the in-stream data of the step's DD of that name
// (first DD whose upper-cased label equals `dd_name`), records joined by "\n":
// records end at every line break that the parse knows (text::split_records:
// CR alone, CRLF, VT, FF, NEL, ...), so every profile reads one record where
// the parse reads one; the utilities read columns 1-72, so a sequence-numbered
// record loses its identification field by the rule of JCL records (an
// 80-column record whose column 72 is blank and whose columns 73-80 hold no
// blank); "" when the DD is absent or carries no in-stream data.
std::string _inline_text(const Step& step, std::string_view dd_name);
// The in-stream data of the DD (which it must have) as _inline_text reads it.
std::string _instream_records(const DDStatement& dd);
// The text rebuilt record by record (text::split_records), joined by "\n":
// each record replaced by keep(record), a part of it (keep: std::string_view
// -> std::string_view).
template <class Keep>
std::string _kept_records(std::string_view text, Keep keep) {
    std::string kept;
    kept.reserve(text.size());
    bool first = true;
    for (const std::string_view record : text::split_records(text)) {
        if (!first) kept += '\n';
        first = false;
        kept += keep(record);
    }
    return kept;
}
// The step's DD of that name (asked upper-case) and the unnamed DDs coded
// right after it: the data sets of its concatenation, in order; empty when
// the step has no DD of that name.
std::vector<const DDStatement*> _concatenation(const Step& step, std::string_view dd_name);
// The step's PARM as one text: "" when absent or empty; a text unchanged; the
// items of the parenthesised list form joined with `list_separator`. With
// PARMDD=, the parameter string is built, in place of PARM, from every record
// of every data set of the concatenation it names, as z/OS builds it: in-stream
// records are card images, so each record loses its sequence number (the
// identification field of an 80-column record, as in JCL records) and its
// trailing blanks (its leading blanks and other columns kept), and the records
// are concatenated with nothing between them. Symbols in in-stream data are
// substituted only under the DD's SYMBOLS=; their values are not known here.
// None when a part of the string cannot be known: PARMDD names no DD of the
// step, a data set of the concatenation is not in-stream, or in-stream data
// under SYMBOLS= holds a symbol. The parameters are then unknown. As PARM
// processing does, each "&&" of the string is one "&", however it came there:
// written in PARM, brought by a symbol's value, or read from PARMDD data. Every
// profile reads a step's parameters through this.
std::optional<std::string> _step_parm(const Step& step, std::string_view list_separator);
// _step_parm, "" when the parameters are unknown.
std::string _parm_text(const Step& step, std::string_view list_separator);

// `items` joined with `separator`.
std::string _join(const std::vector<std::string>& items, std::string_view separator);

namespace detail {

// Whether an operand key is PARM or PARMDD, of the step or (on a call,
// "PARM.STEP") of one of its procedure's steps.
bool is_parm_key(std::string_view key);

}  // namespace detail

}  // namespace tarnwick
