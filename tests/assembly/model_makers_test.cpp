/*
 * Checks how one Statement becomes a Step, a Job or a DDStatement, and how symbol references in
 * SET values are replaced or recognised. Apart from the first test, which reads real text with
 * parse_statement, the maker tests build a Statement with make(), pass it to one maker and compare
 * the fields of the object returned. They also pin down what stays in the parameters: a step or
 * job gives up the operand it has turned into a field, a DD keeps its operands.
 */
#include "tarnwick/assembly/model_makers.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tarnwick/reading/statement_reader.hpp"

namespace tarnwick {
namespace {

using List = std::vector<std::string>;

// The initializers must stay in the order in which Statement declares its members. Tests that pass
// no line expect 7 back.
Statement make(std::string type, std::string name, ParamMap parameters, int line = 7) {
    return Statement{.type = std::move(type), .name = std::move(name), .parameters = std::move(parameters), .line_number = line, .warnings = {}};
}

const std::string P0 = positional_key(0);
const std::string P1 = positional_key(1);

// --- what a statement read from text hands on ---

// The step and the DD take the operand field as read (comment cut), which
// symbol substitution reads again, together with the label; a field without
// "&" is not kept, as nothing reads it again.
TEST(CreateFromReadStatement, TakesLabelAndOperandField) {
    // The blank in 'A B' is inside quotes and does not end the operand field; the blanks after the
    // closing quote do. The &P in the comment behind them must not reach operand_text.
    std::optional<Statement> exec = parse_statement("//STEP1 EXEC PGM=&P,PARM='A B'  RUNS &P", 3);
    ASSERT_TRUE(exec);
    const std::shared_ptr<Step> step = _create_step_from_statement(*exec);
    EXPECT_EQ(step->name, "STEP1");
    EXPECT_EQ(step->operand_text, "PGM=&P,PARM='A B'");

    std::optional<Statement> dd = parse_statement("//IN   DD   DSN=&HLQ..DATA,DISP=SHR   INPUT", 4);
    ASSERT_TRUE(dd);
    const std::shared_ptr<DDStatement> made = _create_dd_from_statement(*dd);
    EXPECT_EQ(made->name, "IN");
    EXPECT_EQ(made->operand_text, "DSN=&HLQ..DATA,DISP=SHR");
    // Nothing is substituted at this stage, so both periods are still there: the first ends the
    // symbol name, the second belongs to the dataset name.
    EXPECT_EQ(made->dataset_name, "&HLQ..DATA");

    std::optional<Statement> plain = parse_statement("//OUT  DD   DSN=A.B,DISP=SHR", 5);
    ASSERT_TRUE(plain);
    EXPECT_EQ(_create_dd_from_statement(*plain)->operand_text, "");
}

// --- _exec_has_program_spec ---

TEST(ExecHasProgramSpec, CountsPgmProcOrAnyPositional) {
    struct Case {
        ParamMap parameters;
        bool expected;
    };
    // P1 without P0 is enough, so the check cannot look at the first position alone, and an empty
    // value counts like a full one.
    const std::vector<Case> cases = {
        {{{"PGM", std::string("IEFBR14")}}, true},
        {{{"PGM", std::string()}}, true},  // presence alone counts
        {{{"PROC", std::string("MYPROC")}}, true},
        {{{"PARM", std::string("X")}, {P1, std::string("NAME")}}, true},
        {{{P0, std::string()}, {"PARM", std::string("X")}}, true},
        {{{"PARM", std::string("X")}, {"REGION", std::string("4M")}}, false},
        {{}, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(_exec_has_program_spec(cases[i].parameters), cases[i].expected) << "case " << i;
}

// --- _create_step_from_statement ---

TEST(CreateStep, ProgramOrProcedureFromTheRightOperand) {
    struct Case {
        ParamMap parameters;
        std::optional<std::string> program;
        std::optional<std::string> procedure;
        std::vector<std::string> remaining_keys;
    };
    // PGM beats PROC, and the loser stays in the parameters. A first positional such as A.B or
    // /usr/bin/x is taken as a program, a plain name as a procedure. An empty P0 gives the
    // procedure "" rather than no procedure, a lone P1 gives neither and stays, and the list A, B
    // is written back as (A,B).
    const std::vector<Case> cases = {
        {{{"PGM", std::string("IEFBR14")}}, "IEFBR14", std::nullopt, {}},
        {{{P0, std::string("MYPROC")}, {"RGN", std::string("4M")}}, std::nullopt, "MYPROC", {"RGN"}},
        {{{"PROC", std::string("MYPROC")}}, std::nullopt, "MYPROC", {}},
        {{{P0, std::string("A.B")}}, "A.B", std::nullopt, {}},
        {{{P0, std::string("/usr/bin/x")}}, "/usr/bin/x", std::nullopt, {}},
        {{{"PROC", std::string("P")}, {"PGM", std::string("X")}}, "X", std::nullopt, {"PROC"}},
        {{{P0, std::string()}, {"PARM", std::string("X")}}, std::nullopt, "", {"PARM"}},
        {{{"PARM", std::string("X")}, {P1, std::string("NAME")}}, std::nullopt, std::nullopt, {"PARM", P1}},
        {{{"PGM", List{"A", "B"}}}, "(A,B)", std::nullopt, {}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Statement stmt = make("EXEC", "S1", cases[i].parameters);
        auto step = _create_step_from_statement(stmt);
        EXPECT_EQ(step->program, cases[i].program) << "case " << i;
        EXPECT_EQ(step->procedure, cases[i].procedure) << "case " << i;
        EXPECT_EQ(step->parameters.keys(), cases[i].remaining_keys) << "case " << i;
        EXPECT_EQ(step->name, "S1");
        EXPECT_EQ(step->line_number, 7);
    }
}

// --- _create_job_from_statement ---

TEST(CreateJob, AccountingInformationLosesOuterParentheses) {
    struct Case {
        std::optional<std::string> first;
        std::optional<std::string> expected;
    };
    // Parentheses are stripped from each end separately, not as matching pairs: ((A),B) loses two
    // in front and one behind, which leaves A),B.
    const std::vector<Case> cases = {
        {"(ACCT,DEPT)", "ACCT,DEPT"},
        {"ACCT", "ACCT"},
        {"((A),B)", "A),B"},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        ParamMap parameters;
        if (c.first) parameters.insert_or_assign(P0, *c.first);
        parameters.insert_or_assign(P1, std::string("'PROGRAMMER'"));
        parameters.insert_or_assign("CLASS", std::string("A"));
        Statement stmt = make("JOB", "MYJOB", parameters, 1);
        auto job = _create_job_from_statement(stmt);
        EXPECT_EQ(job->accounting_info, c.expected);
        EXPECT_EQ(job->parameters.keys(), (std::vector<std::string>{P1, "CLASS"}));
        // The statement keeps its own dictionary whole.
        EXPECT_EQ(stmt.parameters.contains(P0), c.first.has_value());
        EXPECT_EQ(job->name, "MYJOB");
        EXPECT_EQ(job->line_number, 1);
    }
}

// --- _create_dd_from_statement ---

TEST(CreateDD, DatasetNameAndDispositionFromDsnAndDisp) {
    Statement stmt = make("DD", "OUT", {{"DSN", std::string("A.B.C")}, {"DISP", List{"NEW", "CATLG", "DELETE"}}});
    auto dd = _create_dd_from_statement(stmt);
    EXPECT_EQ(dd->name, "OUT");
    EXPECT_EQ(dd->dataset_name, "A.B.C");
    ASSERT_TRUE(dd->disposition.has_value());
    EXPECT_EQ(*dd->disposition, ParamValue(List{"NEW", "CATLG", "DELETE"}));
    // Unlike a step, a DD keeps the operands it has copied into fields, so DSN and DISP are found
    // in both places.
    EXPECT_EQ(dd->parameters.keys(), (std::vector<std::string>{"DSN", "DISP"}));
    EXPECT_EQ(dd->line_number, 7);
}

TEST(CreateDD, DsnameIsTheSameOperandAndDsnWins) {
    struct Case {
        ParamMap parameters;
        std::optional<std::string> dataset_name;
    };
    const std::vector<Case> cases = {
        {{{"DSNAME", std::string("A.B")}}, "A.B"},
        {{{"DSNAME", std::string("&&TEMP")}, {"DISP", std::string("PASS")}}, "&&TEMP"},
        {{{"DSNAME", std::string("LOST")}, {"DSN", std::string("KEPT")}}, "KEPT"},
        {{{"DSN", std::string("KEPT")}, {"DSNAME", std::string("LOST")}}, "KEPT"},
        {{{"SYSOUT", std::string("*")}}, std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Statement stmt = make("DD", "", cases[i].parameters);
        auto dd = _create_dd_from_statement(stmt);
        EXPECT_EQ(dd->dataset_name, cases[i].dataset_name) << "case " << i;
        // The operands stay under the keys they were written with.
        EXPECT_EQ(dd->parameters.keys(), cases[i].parameters.keys()) << "case " << i;
    }
}

TEST(CreateDD, UnlabelledStatementLeavesFieldsEmpty) {
    Statement stmt = make("DD", "", {{"UNIT", std::string("SYSDA")}});
    auto dd = _create_dd_from_statement(stmt);
    EXPECT_EQ(dd->name, "");
    EXPECT_EQ(dd->dataset_name, std::nullopt);
    EXPECT_EQ(dd->disposition, std::nullopt);
}

// --- SET value resolution ---

TEST(ResolveSetValue, ReplacesKnownReferencesInOnePass) {
    // R holds a reference to the known B, which would expose a second pass, and WORK is known so
    // that &&WORK proves a doubled ampersand is left alone.
    const OrderedMap<std::string, std::string> known = {{"A", "X"}, {"E", ""}, {"R", "&B"}, {"B", "Y"}, {"WORK", "NO"}};
    struct Case {
        std::string value;
        std::string expected;
    };
    // The period after a name is used up with it: &A..B gives X.B. In &&&A the first two
    // ampersands are a pair that is kept and the third starts the reference, hence &&X. When the
    // inserted text itself ends in a reference the period stays, as &R.C would otherwise become
    // &BC, a different symbol.
    const std::vector<Case> cases = {
        {"&A", "X"},         {"&A.", "X"},          {"&A.B", "XB"},     {"&A..B", "X.B"},
        {"&AB", "&AB"},      {"&Q.", "&Q."},        {"&&WORK", "&&WORK"}, {"&&&A", "&&X"},
        {"&R", "&B"},        {"X&E.Y", "XY"},       {"PLAIN", "PLAIN"}, {"", ""},
        {"&", "&"},          {"& A", "& A"},        {"&abc", "&abc"},   {"&ABcd", "&ABcd"},
        {"&A&A.&A", "XXX"},
        // A value ending in a reference left for later keeps the period that ended it.
        {"&R..C", "&B..C"},  {"&R.C", "&B.C"},
    };
    for (const auto& c : cases) EXPECT_EQ(_resolve_set_value(c.value, known), c.expected) << c.value;
}

TEST(HasUnresolvedSymbolRef, OnlyGenuineReferencesCount) {
    // Ampersands pair off from the left, so &&&&B is two pairs and a plain B.
    for (std::string_view value : {"&&WORK", "A&&B", "&&&", "&&&&B", "&abc", "", "NONE", "& X", "&-&.&"})
        EXPECT_FALSE(_has_unresolved_symbol_ref(value)) << value;
    // In &&&B one pair is followed by the reference &B. An ampersand that starts no name is passed
    // over and the search goes on, as in &-&B.
    for (std::string_view value : {"&B.", "&&&B", "X&Y", "A&&B&C", "&-&B", "Ä&Ö&B"})
        EXPECT_TRUE(_has_unresolved_symbol_ref(value)) << value;
}

// A value as long SET chains make it: 65,536 "&&" pairs and a reference at
// the very end, or none.
TEST(HasUnresolvedSymbolRef, ManyPairsThenAReference) {
    std::string value;
    // Each round adds 8 characters, 524,288 in all. A22 is a known symbol in the calls below, yet
    // the doubled ampersand keeps it from being replaced.
    for (int i = 0; i < 65536; ++i) value += "2A2&&A22";
    EXPECT_FALSE(_has_unresolved_symbol_ref(value));
    EXPECT_EQ(_resolve_set_value(value, {{"A22", "NO"}}), value);
    value += "&A22.";
    EXPECT_TRUE(_has_unresolved_symbol_ref(value));
    // The 5 characters cut off are the reference with its closing period, which is used up in the
    // replacement.
    EXPECT_EQ(_resolve_set_value(value, {{"A22", "YES"}}), value.substr(0, value.size() - 5) + "YES");
}

}  // namespace
}  // namespace tarnwick
