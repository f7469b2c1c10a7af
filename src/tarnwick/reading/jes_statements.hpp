#pragma once
// JES2 control statements (/*JOBPARM, /*ROUTE, ...) and the JES3 //*ROUTE XEQ
// form, read into typed records.
#include <optional>
#include <string_view>

#include "tarnwick/model/jes_statements.hpp"

namespace tarnwick {

// A typed record for the JES2 verbs JOBPARM, ROUTE, OUTPUT, PRIORITY, MESSAGE,
// NOTIFY, SETUP, XEQ, XMIT, NETACCT, SIGNON and SIGNOFF; nullopt for any other verb.
std::optional<JESStatement> parse_jes_control(std::string_view verb, std::string_view raw, int line_number);
// A typed record for a JES3 "//*ROUTE XEQ node" comment line; nullopt for any other line.
std::optional<JESStatement> parse_jes3_route_xeq(std::string_view line, int line_num);

}  // namespace tarnwick
