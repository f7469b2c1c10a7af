#pragma once
// The procedures read again at each call. z/OS splices the member of an
// INCLUDE statement in a procedure body with the values of the call that
// processes it: a procedure whose INCLUDE member names hold symbols is left
// unspliced by the parse (Procedure::call_includes) and read again here, for
// each call, with the members that the call's values name.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/expansion/statement_substitution.hpp"
#include "tarnwick/libraries/proc_source.hpp"
#include "tarnwick/model/job_model.hpp"

namespace tarnwick::detail {

// The member that an INCLUDE naming `member` (holding "&") reads with
// `layers`: its symbols substituted (see substitute_name), cut when it cannot
// name a member (member_name_as_read), upper-cased. Undefined symbols are
// reported to `warnings` (named at `where`); `strict` raises
// UndefinedSymbolError for them instead.
std::string member_with_values(const std::string& member, const ScopeLayers& layers, std::string_view where,
                               std::vector<std::string>* warnings, bool strict = false);

// The procedures one expansion reads again for its calls: each is read once
// for every distinct set of members that the calls' values name.
class CallReads {
public:
    // `procedure` as a call with the symbol layers `layers` reads it: with the
    // members of its INCLUDE statements that hold symbols named by the call's
    // values; the procedure itself when it holds no such statement, or when
    // its text read again holds no procedure. Symbols that nothing defines,
    // and what reading it reports, go to `report`; `strict` raises
    // UndefinedSymbolError for such symbols instead. A read that throws what
    // makes a library member unreadable (a syntax, validation or value error,
    // such as a member not found by a procedure of a strict parse) answers
    // null and describes it in `failure`: the call is then handled as the
    // call of such a member is.
    // Each read (not a read served from the cache) is charged to `budget`,
    // and so is each member name substituted for the call, those checked
    // again to serve a read from the cache included.
    std::shared_ptr<Procedure> read_for_call(const std::shared_ptr<Procedure>& procedure, const ScopeLayers& layers,
                                             bool strict, const std::function<void(std::string)>& report,
                                             WorkBudget& budget, std::optional<MemberFailure>& failure);

    // Every procedure body read for calls so far, in the order read.
    const std::vector<std::shared_ptr<Procedure>>& bodies() const { return bodies_; }

    // One reading of a procedure for calls.
    struct Read {
        std::shared_ptr<Procedure> procedure;
        // Why the reading failed; procedure is then null.
        std::optional<MemberFailure> failure;
        // Every member name asked while reading, by the name as written and
        // the body's SET assignments before it, with its answer.
        std::map<std::pair<std::string, std::size_t>, std::string> named;
    };

private:
    // By procedure and the members its own INCLUDE statements name.
    std::map<std::pair<const Procedure*, std::vector<std::string>>, Read> reads_;
    std::vector<std::shared_ptr<Procedure>> bodies_;
};

}  // namespace tarnwick::detail
