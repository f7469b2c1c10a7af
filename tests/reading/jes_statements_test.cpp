#include "tarnwick/reading/jes_statements.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tarnwick {
namespace {

using Entries = std::vector<std::pair<std::string, ParamValue>>;

// Shorthand that wraps a text as the value of an operand, to keep the tables readable.
ParamValue T(std::string s) { return ParamValue{std::move(s)}; }
// The key of an operand without a keyword, counted from 0: "PRINT  RMT1" is stored under P(0) and
// P(1).
std::string P(std::size_t i) { return positional_key(i); }
// The copy into a vector makes the order part of the comparison. LINES=100,COPIES=2 has to come
// back with LINES first, which a map sorted by key would not give.
Entries entries(const ParamMap& params) { return Entries(params.begin(), params.end()); }

struct JesCase {
    std::string verb;
    std::string raw;
    std::string expected_verb;  // empty: no record
    Entries operands;
    // The raw text stays as written, blanks and trailing comment included, even where the operand
    // itself is trimmed.
    std::string kept_raw;
};

// The verb decides how the text is split: ROUTE at blanks, SETUP at commas, while MESSAGE keeps
// "CALL OPS, EXT 42" as one operand.
TEST(ParseJesControl, ReadsKnownVerbs) {
    const std::vector<JesCase> cases = {
        {"JOBPARM", "SYSAFF=*", "JOBPARM", {{"SYSAFF", T("*")}}, "SYSAFF=*"},
        {"jobparm", "LINES=100,COPIES=2  print two", "JOBPARM", {{"LINES", T("100")}, {"COPIES", T("2")}},
         "LINES=100,COPIES=2  print two"},
        {"ROUTE", "PRINT  RMT1", "ROUTE", {{P(0), T("PRINT")}, {P(1), T("RMT1")}}, "PRINT  RMT1"},
        {"OUTPUT", "A COPIES=2,FORMS=STD", "OUTPUT", {{P(0), T("A")}, {"COPIES", T("2")}, {"FORMS", T("STD")}},
         "A COPIES=2,FORMS=STD"},
        {"PRIORITY", "5", "PRIORITY", {{P(0), T("5")}}, "5"},
        {"MESSAGE", " CALL OPS, EXT 42 ", "MESSAGE", {{P(0), T("CALL OPS, EXT 42")}}, " CALL OPS, EXT 42 "},
        {"NOTIFY", "NODE1.USER1", "NOTIFY", {{P(0), T("NODE1.USER1")}}, "NODE1.USER1"},
        {"SETUP", "VOL001,VOL002", "SETUP", {{P(0), T("VOL001")}, {P(1), T("VOL002")}}, "VOL001,VOL002"},
        {"XEQ", "NODE2", "XEQ", {{P(0), T("NODE2")}}, "NODE2"},
        {"XMIT", "NODE3 DLM=ZZ", "XMIT", {{P(0), T("NODE3")}, {"DLM", T("ZZ")}}, "NODE3 DLM=ZZ"},
        {"NETACCT", "ACCT99", "NETACCT", {{P(0), T("ACCT99")}}, "ACCT99"},
        {"SIGNOFF", "", "SIGNOFF", {}, ""},
        {"JOBPARM", "FORMS='A B',LINES=5", "JOBPARM", {{"FORMS", T("A B")}, {"LINES", T("5")}},
         "FORMS='A B',LINES=5"},
        // Malformed operands never raise.
        {"JOBPARM", "LINES=(5", "JOBPARM", {{"LINES", T("(5")}}, "LINES=(5"},
        // Not a JES2 verb.
        {"MAIN", "CLASS=A", "", {}, ""},
        {"", "", "", {}, ""},
    };
    for (const JesCase& c : cases) {
        const std::optional<JESStatement> got = parse_jes_control(c.verb, c.raw, 11);
        // A row that disagrees about whether there is a record ends the test here, before the
        // optional is read.
        ASSERT_EQ(got.has_value(), !c.expected_verb.empty()) << c.verb;
        if (!got) continue;
        EXPECT_EQ(got->verb, c.expected_verb);
        EXPECT_EQ(entries(got->operands), c.operands) << c.verb << " " << c.raw;
        EXPECT_EQ(got->raw, c.kept_raw);
        EXPECT_EQ(got->line_number, 11);
    }
}

// Only the first word survives, in the operands and in the raw text alike; a raw text kept whole
// would still carry the passwords.
TEST(ParseJesControl, SignonPasswordsAreNotKept) {
    const auto got = parse_jes_control("SIGNON", "REMOTE5  SECRET1  NEWSEC  SECRET2", 2);
    ASSERT_TRUE(got);
    EXPECT_EQ(entries(got->operands), (Entries{{P(0), T("REMOTE5")}}));
    EXPECT_EQ(got->raw, "REMOTE5");
}

TEST(ParseJes3RouteXeq, ReadsRouteXeqCommentLines) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"//*ROUTE XEQ NODE1", "NODE1"},
        {"  //*route   xeq   node1   trailing comment  ", "node1"},
        {"//*ROUTE XEQ", ""},
        {"//* ROUTE XEQ NODE1", std::nullopt},
        {"//*ROUTEXEQ NODE1", std::nullopt},
        {"//*ROUTE PRINT NODE1", std::nullopt},
        {"//*ROUTE XEQNODE1", std::nullopt},
        {"//*MAIN CLASS=A", std::nullopt},
        {"//ROUTE XEQ NODE1", std::nullopt},
        {"/*ROUTE XEQ NODE1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [line, node] : cases) {
        const std::optional<JESStatement> got = parse_jes3_route_xeq(line, 4);
        ASSERT_EQ(got.has_value(), node.has_value()) << line;
        if (!got) continue;
        // The verb has one fixed spelling, however the line wrote it.
        EXPECT_EQ(got->verb, "ROUTE XEQ");
        EXPECT_EQ(got->line_number, 4);
        // A node that is present but empty stands for a record without operands, as opposed to no
        // record.
        const Entries expected = node->empty() ? Entries{} : Entries{{P(0), T(*node)}};
        EXPECT_EQ(entries(got->operands), expected) << line;
    }
}

}  // namespace
}  // namespace tarnwick
