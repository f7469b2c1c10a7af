#pragma once
// The typed record of a JES2 control statement (/*JOBPARM, /*ROUTE, ...) or of
// the JES3 //*ROUTE XEQ form; reading/jes_statements.hpp reads them.
#include <string>

#include "tarnwick/model/statement.hpp"

namespace tarnwick {

struct JESStatement {
    std::string verb;     // upper-case verb: "JOBPARM", "ROUTE", ..., or "ROUTE XEQ" for JES3
    // The operands, read like a statement's operand dictionary: keyword entries
    // and positional ones. Blank-separated fields count as further operands
    // (/*ROUTE PRINT RMT1 gives two positionals); text after the verb's last
    // field is a comment and is left out. MESSAGE keeps its text as one positional.
    ParamMap operands;
    // The operand text after the verb, as given (for JES3, what follows
    // "ROUTE XEQ", trimmed). SIGNON keeps only its remote name: the passwords
    // that follow it are never stored.
    std::string raw;
    int line_number = 0;

    friend bool operator==(const JESStatement&, const JESStatement&) = default;
};

}  // namespace tarnwick
