#pragma once
// JES2 control statements (/*JOBPARM, /*ROUTE, ...) and the JES3 //*ROUTE XEQ
// form, read into typed records.
#include <optional>
#include <string>
#include <string_view>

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

// A typed record for the JES2 verbs JOBPARM, ROUTE, OUTPUT, PRIORITY, MESSAGE,
// NOTIFY, SETUP, XEQ, XMIT, NETACCT, SIGNON and SIGNOFF; nullopt for any other verb.
std::optional<JESStatement> parse_jes_control(std::string_view verb, std::string_view raw, int line_number);
// A typed record for a JES3 "//*ROUTE XEQ node" comment line; nullopt for any other line.
std::optional<JESStatement> parse_jes3_route_xeq(std::string_view line, int line_num);

}  // namespace tarnwick
