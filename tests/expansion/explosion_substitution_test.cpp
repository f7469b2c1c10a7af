/*
 * Exercises symbol substitution from single strings up to whole expanded jobs. The first tests fix
 * how a scope orders its layers and how a text is scanned; later ones cover parameter maps, DD
 * statements, SET values that refer to other symbols, and the limits on length, work and warnings.
 * Most tests build a scope, pass a text or statement through it and compare the result together
 * with the warnings or the thrown error. The ExpandedJob tests send JCL text through parse_jcl and
 * then explode_job, so they also catch a rule that holds for a lone string but is lost on the way
 * through a job.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "explosion_test_helpers.hpp"
#include "support/log_capture.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/expansion/statement_substitution.hpp"
#include "tarnwick/expansion/symbol_providers.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/parse.hpp"

namespace tarnwick {
namespace {

using namespace testing;

// A provider that counts its lookups and knows one name.
class CountingProvider : public SystemSymbolProvider {
public:
    std::optional<std::string> get_symbol(std::string_view name) const override {
        // Counts the lookup before the answer is known, so a name that is not found counts too.
        // The comparison is exact and in upper case, so a lookup of "sys" succeeds here if the
        // scope has upper-cased the name first.
        ++calls;
        return name == "SYS" ? std::optional<std::string>("sysval") : std::nullopt;
    }
    // Mutable because get_symbol is const in the provider interface. It is a plain int without
    // synchronisation, so this provider suits single-threaded tests.
    mutable int calls = 0;
};

// A stands in three layers, B in two and C in one, each value naming its layer, so a resolved text
// shows directly which layer won. SYS stands in the SET symbols although a CountingProvider knows
// it as well, which lets a test see whether the SET value hides the system one.
SymbolScope layered_scope(std::shared_ptr<SystemSymbolProvider> provider = nullptr) {
    return SymbolScope{
        .set_symbols = {{"A", "set-a"}, {"B", "set-b"}, {"C", "set-c"}, {"SYS", "set-sys"}},
        .proc_params = {{"A", text_value("proc-a")}, {"B", text_value("proc-b")}},
        .exec_overrides = {{"A", text_value("exec-a")}},
        .system_provider = std::move(provider),
    };
}

TEST(SymbolScope, LayersInPrecedenceOrder) {
    auto provider = std::make_shared<CountingProvider>();
    SymbolScope scope = layered_scope(provider);
    EXPECT_EQ(scope.resolve("A"), "exec-a");
    EXPECT_EQ(scope.resolve("b"), "proc-b");  // names are upper-cased
    EXPECT_EQ(scope.resolve("C"), "set-c");
    EXPECT_EQ(scope.resolve("SYS"), "set-sys");
    // The four lookups above were answered by the scope's own layers. A count above zero would
    // mean that the provider is asked even when an earlier layer has the name.
    EXPECT_EQ(provider->calls, 0);
    // With the SET value gone, SYS can come from the provider alone. The two lookups that follow,
    // one found and one not, bring the count from 0 to 2.
    scope.set_symbols.erase("SYS");
    EXPECT_EQ(scope.resolve("sys"), "sysval");
    EXPECT_EQ(scope.resolve("NONE"), std::nullopt);
    EXPECT_EQ(provider->calls, 2);
    // A default scope has no tables and a null provider; an unknown name must give nullopt rather
    // than reach through the null pointer.
    EXPECT_EQ(SymbolScope{}.resolve("A"), std::nullopt);

    try {
        // The second argument asks for an error instead of nullopt. There is no surrounding text
        // in a direct lookup, so source_text stays empty, unlike in the substitute_symbols tests.
        scope.resolve("hlq", true);
        FAIL() << "no error";
    } catch (const UndefinedSymbolError& error) {
        EXPECT_EQ(error.symbol_name(), "hlq");  // as the caller wrote it
        EXPECT_EQ(error.source_text(), std::nullopt);
    }
}

TEST(SymbolScope, OperandValuesInJclForm) {
    // Operand values are not always text: a list is written back in parentheses with commas, so
    // {"TRK", "(1,1)"} gives "(TRK,(1,1))", and a bare flag has no text to insert.
    SymbolScope scope{.proc_params = {{"SPACE", list_value({"TRK", "(1,1)"})}, {"FLAG", ParamValue(true)}},
                      .exec_overrides = {{"EMPTY", text_value("")}}};
    EXPECT_EQ(scope.resolve("SPACE"), "(TRK,(1,1))");
    EXPECT_EQ(scope.resolve("FLAG"), "");
    EXPECT_EQ(scope.resolve("EMPTY"), "");
    EXPECT_EQ(substitute_symbols("SPACE=&SPACE", scope), "SPACE=(TRK,(1,1))");
}

TEST(SubstituteSymbols, ScanningRules) {
    // The tables deliberately hold "1HLQ", which can never be referenced because of its leading
    // digit, next to "@1", which can. "A" and "AB" together show that the longest name is taken:
    // "&AB" gives Y, not X followed by B.
    SymbolScope scope{.set_symbols = {{"A", "X"}, {"AB", "Y"}, {"1HLQ", "P"}, {"@1", "N"}},
                      .proc_params = {{"Q", text_value("&A")}}};
    struct Case {
        const char* text;
        const char* expected;
    };
    // Some rows traced: in "&A..B" the first period ends the name and is dropped, the second is
    // text, giving "X.B". In "&&&A" the first two ampersands become one and "&A" is then resolved,
    // giving "&X". In "&A&A.&A" the first name is ended by the next ampersand and the second by
    // its period, giving "XXX".
    const Case cases[] = {
        {"", ""},
        {"PLAIN.TEXT", "PLAIN.TEXT"},
        {"&&", "&"},
        {"&&&A", "&X"},
        {"&&A", "&A"},  // one ampersand, A not resolved in the same pass
        {"&A.B", "XB"},
        {"&A..B", "X.B"},
        {"&AB", "Y"},
        {"&Abc", "Xbc"},  // a lower-case letter ends the name
        // A name begins with a letter or national character: "&" before
        // anything else is text, even where a table holds such a name.
        {"&1HLQ.LIB", "&1HLQ.LIB"},
        {"TCPIP&10)", "TCPIP&10)"},
        {"&(A)&'A'", "&(A)&'A'"},
        {"&@1.&1A", "N&1A"},
        {"&Q", "&A"},  // an inserted operand value is not scanned again
        {"&", "&"},
        {"A&", "A&"},
        {"&a", "&a"},
        {"& A", "& A"},
        {"ÄÖ&A.Ü", "ÄÖXÜ"},
        {"&A&A.&A", "XXX"},
    };
    for (const auto& c : cases) EXPECT_EQ(substitute_symbols(c.text, scope), c.expected) << c.text;
    // Without collapsing, the pair is copied as it stands and TEMP after it is still not taken for
    // a symbol, while the later "&A" is resolved as usual.
    EXPECT_EQ(substitute_symbols("&&TEMP.&A", scope, {.collapse_double_amp = false}), "&&TEMP.X");
}

TEST(SubstituteSymbols, UndefinedSymbolsByMode) {
    SymbolScope scope{.set_symbols = {{"A", "X"}}};
    std::vector<std::string> warnings;
    // Never emptied: left as written, period included, one warning each.
    EXPECT_EQ(substitute_symbols("&U..B&U", scope, {.warnings = &warnings}), "&U..B&U");
    EXPECT_EQ(warnings, (std::vector<std::string>{"unresolved symbol &U in '&U..B&U' left as written",
                                                  "unresolved symbol &U in '&U..B&U' left as written"}));
    warnings.clear();

    // With allow_undefined the unknown reference keeps its period, "&U.", and no warning is
    // written; the known one beside it is still replaced.
    EXPECT_EQ(substitute_symbols("&U.&A", scope, {.allow_undefined = true, .warnings = &warnings}), "&U.X");
    // When both options are set, allow_undefined wins over strict: nothing is thrown.
    EXPECT_EQ(substitute_symbols("&U.", scope, {.strict = true, .allow_undefined = true}), "&U.");
    EXPECT_TRUE(warnings.empty());

    try {
        // &A resolves before &MISSING is met, yet the error quotes the text as it was passed in,
        // not the half-substituted one. The failure is reported by the exception alone, so the
        // warning list must stay empty.
        substitute_symbols("DSN=&A..&MISSING", scope, {.strict = true, .warnings = &warnings});
        FAIL() << "no error";
    } catch (const UndefinedSymbolError& error) {
        EXPECT_EQ(error.symbol_name(), "MISSING");
        EXPECT_EQ(error.source_text(), "DSN=&A..&MISSING");
    }
    EXPECT_TRUE(warnings.empty());
}

TEST(SubstituteSymbols, LogsEachResolution) {
    testing::LogCapture capture;
    SymbolScope scope{.set_symbols = {{"A", "X"}}};
    // Two references to one symbol give two log lines: the message belongs to the reference, not
    // to the symbol.
    substitute_symbols("&A.&A", scope);
    EXPECT_EQ(capture.messages("tarnwick.explosion", LogLevel::DEBUG),
              (std::vector<std::string>{"resolved &A -> X", "resolved &A -> X"}));
}

TEST(SubstituteSymbols, RunawayGrowthRaises) {
    // A chain of SET values, each referring to the previous one twice.
    SymbolScope scope{.set_symbols = {{"V", std::string(600 * 1024, 'x')}}};
    // 600 KiB lies under the limit, while two copies, 1200 KiB, lie over it. The lines after this
    // pin the exact edge.
    EXPECT_EQ(substitute_symbols("&V", scope).size(), 600u * 1024);
    EXPECT_THROW(substitute_symbols("&V&V", scope), JCLStructureError);
    scope.set_symbols.insert_or_assign("V", std::string(MAX_SUBSTITUTED_LENGTH / 2, 'x'));
    // Two halves reach exactly the limit, which is still allowed. In the next line the period is
    // consumed by the second reference, so "Z" adds the single byte that goes past it.
    EXPECT_EQ(substitute_symbols("&V&V", scope).size(), MAX_SUBSTITUTED_LENGTH);
    EXPECT_THROW(substitute_symbols("&V&V.Z", scope), JCLStructureError);
}

TEST(SubstituteParametersDict, ValuesSubstitutedKeysAndInputKept) {
    // The first key of the input looks like a reference to this very symbol, so a substitution
    // applied to keys by mistake would show up as a key "PROD".
    SymbolScope scope{.set_symbols = {{"HLQ", "PROD"}}};
    const ParamMap input{{"&HLQ", text_value("&HLQ..A")},
                         {"DCB", list_value({"RECFM=&HLQ", "&NONE"})},
                         {"DATA", ParamValue(true)}};
    std::vector<std::string> warnings;
    ParamMap out = substitute_parameters_dict(input, scope, {.warnings = &warnings});
    EXPECT_EQ(out.keys(), (std::vector<std::string>{"&HLQ", "DCB", "DATA"}));
    EXPECT_EQ(std::get<std::string>(out.at("&HLQ")), "PROD.A");
    // Each element of a list is substituted on its own, and the list stays a list. "&NONE" is
    // undefined and gives the one warning counted below; the flag value passes through with its
    // bool type kept.
    EXPECT_EQ(std::get<std::vector<std::string>>(out.at("DCB")), (std::vector<std::string>{"RECFM=PROD", "&NONE"}));
    EXPECT_EQ(std::get<bool>(out.at("DATA")), true);
    EXPECT_EQ(warnings.size(), 1u);
    // The input map is read again after the call, to show that the result was built apart from it.
    EXPECT_EQ(std::get<std::string>(input.at("&HLQ")), "&HLQ..A");
}

TEST(StripEmptyMember, Cases) {
    // The last pair of parentheses goes when it holds nothing but blanks or tabs; a member or a
    // generation number stays. "A(B)()" loses its final pair alone, and "NOOPEN)" is left as it is
    // because no parenthesis opens.
    const std::pair<const char*, const char*> cases[] = {
        {"LIB.PDS()", "LIB.PDS"}, {"LIB.PDS(  )", "LIB.PDS"}, {"LIB.PDS(\t)", "LIB.PDS"},
        {"LIB.PDS(MEM)", "LIB.PDS(MEM)"}, {"GDG(+1)", "GDG(+1)"}, {"()", ""},
        {"NOOPEN)", "NOOPEN)"}, {"A(B)()", "A(B)"}, {"PLAIN", "PLAIN"}, {"", ""},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(detail::_strip_empty_member(input), expected) << input;
}

TEST(SubstituteDDStatement, MembersWarningsAndStrip) {
    SymbolScope scope{.set_symbols = {{"ST", "NEW"}, {"LIB", "MY.LIB"}}};
    auto dd = make_dd("SYSUT1", "A.&X..B", 12);
    // The operand now differs from the dataset name given to make_dd. No warning about &X of
    // "A.&X..B" may appear below, since that name is not the one read.
    dd->parameters.insert_or_assign("DSN", text_value("&LIB(&MEM)"));
    dd->parameters.insert_or_assign("UNIT", text_value("&NOUNIT"));
    const std::vector<std::string> old_disp{"&ST", "CATLG", "&ABEND"};
    dd->disposition = old_disp;
    std::vector<std::string> warnings;
    substitute_dd_statement(*dd, scope, {.warnings = &warnings});
    // The statement is read from its DSN operand: the DD built by hand names
    // another dataset beside it, which the equivalent JCL cannot hold.
    EXPECT_EQ(dd->dataset_name, "MY.LIB(&MEM)");
    EXPECT_EQ(std::get<std::vector<std::string>>(*dd->disposition),
              (std::vector<std::string>{"NEW", "CATLG", "&ABEND"}));
    EXPECT_EQ(std::get<std::string>(dd->parameters.at("DSN")), "MY.LIB(&MEM)");
    EXPECT_EQ(std::get<std::string>(dd->parameters.at("UNIT")), "&NOUNIT");
    // The order is part of what is checked: the disposition comes first, then the operands in the
    // order of the map. &MEM is reported once, although the dataset name and the DSN operand both
    // show it in the result. Each text carries the statement's line number and DD name in front.
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "Line 12: DD SYSUT1: unresolved symbol &ABEND in '&ABEND' left as written",
                            "Line 12: DD SYSUT1: unresolved symbol &MEM in '&LIB(&MEM)' left as written",
                            "Line 12: DD SYSUT1: unresolved symbol &NOUNIT in '&NOUNIT' left as written"}));

    // A DD without a name is reported as "(unnamed)" in the warning prefix. The disposition here
    // is a single text instead of a list, and must still be one afterwards.
    auto unnamed = make_dd("", "&LIB(&MEM)", 3);
    unnamed->disposition = text_value("&ST");
    warnings.clear();
    substitute_dd_statement(*unnamed, scope, {.warnings = &warnings});
    EXPECT_EQ(unnamed->dataset_name, "MY.LIB(&MEM)");
    EXPECT_EQ(std::get<std::string>(*unnamed->disposition), "NEW");
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "Line 3: DD (unnamed): unresolved symbol &MEM in '&LIB(&MEM)' left as written"}));

    // A member defined as the empty text is still nullified, and the empty
    // parentheses go.
    scope.set_symbols.insert_or_assign("MEM", "");
    auto emptied = make_dd("", "&LIB(&MEM)", 3);
    substitute_dd_statement(*emptied, scope);
    EXPECT_EQ(emptied->dataset_name, "MY.LIB");
}

TEST(SubstituteDDStatement, StrictErrorLeavesTheStatementAsItWas) {
    SymbolScope scope{.set_symbols = {{"LIB", "MY.LIB"}}};
    auto dd = make_dd("IN", "&LIB", 1);
    // LIB can be resolved and NOPE cannot, so the call fails with part of the statement
    // resolvable. The checks below require that the name, the disposition and the DSN operand all
    // still hold what was written: a caller that catches the error finds no mixture of old and new
    // values.
    dd->disposition = text_value("&NOPE");
    EXPECT_THROW(substitute_dd_statement(*dd, scope, {.strict = true}), UndefinedSymbolError);
    EXPECT_EQ(dd->dataset_name, "&LIB");
    EXPECT_EQ(std::get<std::string>(*dd->disposition), "&NOPE");
    EXPECT_EQ(std::get<std::string>(dd->parameters.at("DSN")), "&LIB");
}

// ---------------------------------------------------------------------------
// SET values that still refer to symbols are resolved where they are used.

struct SetUseCase {
    // Used as the test name by the generator at the end of the instantiation, so it must be unique
    // in the list and made of letters, digits or underscores.
    const char* label;
    // Keeps the order of the SET statements, so a case can place a value before the one it refers
    // to.
    OrderedMap<std::string, std::string> sets;
    const char* text;
    const char* expected;
    // Warnings in the order of the references that cause them; the whole list is compared, so an
    // empty one demands silence.
    std::vector<std::string> warnings;
};

class SetValuesInUse : public ::testing::TestWithParam<SetUseCase> {};

TEST_P(SetValuesInUse, ResolveThroughSetSymbolsThenTheProvider) {
    const SetUseCase& c = GetParam();
    // The mock provider answers SYSUID with TESTUSER, which is where that text in the expected
    // results comes from.
    SymbolScope scope{.set_symbols = c.sets, .system_provider = std::make_shared<MockSystemSymbolProvider>()};
    std::vector<std::string> warnings;
    EXPECT_EQ(substitute_symbols(c.text, scope, {.warnings = &warnings}), c.expected);
    EXPECT_EQ(warnings, c.warnings);
}

// Builds the warning expected for one reference. The text quoted is the one handed to the
// substitution, not the SET value in which the symbol was found.
std::string unresolved(const std::string& name, const std::string& text) {
    return "unresolved symbol &" + name + " in '" + text + "' left as written";
}

// ChainOfLaterSets: C is "&B&B", B is "&A." and A is "Z"; the period in B ends the name, so "<&C>"
// becomes "<ZZ>". UndefinedBelowAChain: A becomes "&N1..TESTUSER", T appends "&N2", and the result
// names both unknown symbols. In CycleBelowAChain the warning names T, the symbol the text uses,
// not A or B, which form the ring. In PairsInValueStay the text's own pair gives one ampersand and
// T gives "&&TMP1", three ampersands together.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetValuesInUse,
    ::testing::Values(SetUseCase{"SystemSymbol", {{"U", "&SYSUID"}}, "&U..DATA", "TESTUSER.DATA", {}},
                      SetUseCase{"SetLater", {{"B", "&A..X"}, {"A", "VALUE"}}, "&B", "VALUE.X", {}},
                      SetUseCase{"ChainOfLaterSets", {{"C", "&B&B"}, {"B", "&A."}, {"A", "Z"}}, "<&C>", "<ZZ>", {}},
                      // A cycle leaves the use as written.
                      SetUseCase{"Cycle", {{"A", "&B"}, {"B", "&A"}}, "&A", "&A", {unresolved("A", "&A")}},
                      SetUseCase{"SelfReference", {{"A", "X&A"}}, "P&A.Q", "P&A.Q", {unresolved("A", "P&A.Q")}},
                      // A value keeps the symbol nothing defines; each use names it.
                      SetUseCase{"UndefinedInside", {{"X", "PRE&UNDEF"}}, "&X.1&X", "PRE&UNDEF1PRE&UNDEF",
                                 {unresolved("UNDEF", "&X.1&X"), unresolved("UNDEF", "&X.1&X")}},
                      SetUseCase{"UndefinedBelowAChain",
                                 {{"T", "&A.&N2"}, {"A", "&N1..&SYSUID"}},
                                 "&T",
                                 "&N1..TESTUSER&N2",
                                 {unresolved("N1", "&T"), unresolved("N2", "&T")}},
                      SetUseCase{"CycleBelowAChain", {{"T", "&A"}, {"A", "&B"}, {"B", "&A"}}, "&T", "&T",
                                 {unresolved("T", "&T")}},
                      // The pairs of a stored value stay as written; the text's own collapse.
                      SetUseCase{"PairsInValueStay", {{"T", "&&TMP&S"}, {"S", "1"}}, "&&&T", "&&&TMP1", {}},
                      SetUseCase{"LowerCaseIsText", {{"L", "&abc&SYSUID"}}, "&L", "&abcTESTUSER", {}}),
    [](const ::testing::TestParamInfo<SetUseCase>& info) { return std::string(info.param.label); });

TEST(SetValueResolution, ProcedureLayersDoNotReachSetValues) {
    SymbolScope scope{.set_symbols = {{"X", "&P"}, {"P", "set-p"}, {"Y", "&Q"}},
                      .proc_params = {{"P", text_value("proc-p")}, {"Q", text_value("proc-q")}}};
    // X holds "&P", and P stands in both the SET symbols and the procedure parameters. The
    // reference inside a SET value takes the SET one, although the text "&P" itself would take the
    // procedure's value under the layer order tested above.
    EXPECT_EQ(substitute_symbols("&X", scope), "set-p");
    // Q is no symbol of the SET statements: Y keeps it as written.
    std::vector<std::string> warnings;
    EXPECT_EQ(substitute_symbols("&Y", scope, {.warnings = &warnings}), "&Q");
    EXPECT_EQ(warnings, (std::vector<std::string>{"unresolved symbol &Q in '&Y' left as written"}));
    // A direct lookup gives the partly resolved value rather than nullopt: Y is defined, even
    // though the symbol inside it is not.
    EXPECT_EQ(scope.resolve("y"), "&Q");
    EXPECT_EQ(scope.resolve("x"), "set-p");
}

TEST(SetValueResolution, StrictAndAllowUndefinedTreatAnUnresolvableValueAsUndefined) {
    SymbolScope scope{.set_symbols = {{"A", "&B"}, {"B", "&A"}, {"OK", "&SYSUID"}},
                      .system_provider = std::make_shared<MockSystemSymbolProvider>()};
    // A and B refer to each other and so have no value. That counts as undefined, while &OK in the
    // same text is still resolved: "&OK." becomes TESTUSER, the second period stays, and "&A" is
    // left.
    EXPECT_EQ(substitute_symbols("&OK..&A", scope, {.allow_undefined = true}), "TESTUSER.&A");
    try {
        substitute_symbols("DSN=&OK..&A", scope, {.strict = true});
        FAIL() << "no error";
    } catch (const UndefinedSymbolError& error) {
        EXPECT_EQ(error.symbol_name(), "A");
        EXPECT_EQ(error.source_text(), "DSN=&OK..&A");
    }
    EXPECT_THROW(scope.resolve("b", true), UndefinedSymbolError);
    EXPECT_EQ(scope.resolve("ok", true), "TESTUSER");

    // A value that keeps an undefined symbol: used only once all are known
    // when undefined symbols are kept; strict mode names the inner symbol.
    scope.set_symbols.insert_or_assign("E", "&SYSUID..&NOSUCH");
    // Here the whole reference stays as written, although &SYSUID inside the value is known. The
    // default mode in the next line inserts what it has: "TESTUSER.&NOSUCH" for "&E.", followed by
    // ".X".
    EXPECT_EQ(substitute_symbols("&E..X", scope, {.allow_undefined = true}), "&E..X");
    EXPECT_EQ(substitute_symbols("&E..X", scope), "TESTUSER.&NOSUCH.X");
    try {
        substitute_symbols("&E..X", scope, {.strict = true});
        FAIL() << "no error";
    } catch (const UndefinedSymbolError& error) {
        EXPECT_EQ(error.symbol_name(), "NOSUCH");
    }
}

TEST(SetValueResolution, LongChainsAndRingsOfLaterSets) {
    // Each value refers to the next one, set after it: resolved without
    // nesting calls, so the chain's length is no limit.
    constexpr int N = 30000;
    // The two tables are the same except for the last entry: the chain ends in a plain text, the
    // ring leads back to A0.
    SymbolScope chain;
    SymbolScope ring;
    for (int i = 0; i < N; ++i) {
        const std::string name = "A" + std::to_string(i);
        // The closing period belongs to the reference and is dropped on substitution, so the final
        // "END" arrives without extra characters however many links it passes.
        const std::string next = "&A" + std::to_string(i + 1) + ".";
        chain.set_symbols.insert_or_assign(name, i + 1 < N ? next : std::string("END"));
        ring.set_symbols.insert_or_assign(name, i + 1 < N ? next : std::string("&A0"));
    }
    // The second reference enters the chain in the middle, at a value the first has already passed
    // through, and must give the same end.
    EXPECT_EQ(substitute_symbols("&A0.&A5000", chain), "ENDEND");
    // A ring of 30000 values must be recognised and end the search. The use keeps its period too,
    // since nothing was substituted.
    EXPECT_EQ(substitute_symbols("X&A0.Y", ring), "X&A0.Y");
}

// A public scope keeps nothing between calls: one scope read by several
// threads at once gives each the same answers.
TEST(SetValueResolution, OneScopeServesSeveralThreads) {
    const SymbolScope scope{.set_symbols = {{"A", "&B..X"}, {"B", "&C"}, {"C", "&SYSUID"}, {"R", "&R"}},
                            .system_provider = std::make_shared<MockSystemSymbolProvider>()};
    constexpr int THREADS = 4;
    // Sized before the threads start and not resized afterwards, so each thread can write its own
    // element without a lock.
    std::vector<std::string> answers(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&scope, &answers, t] {
            // The repetition makes the threads likely to overlap; the last answer of each is the
            // one compared. Traced: A is "&B..X", B leads over C to TESTUSER, which gives
            // "TESTUSER.X"; R refers to itself and stays "&R"; the lookup of "b" adds TESTUSER.
            for (int i = 0; i < 200; ++i)
                answers[t] = substitute_symbols("&A/&R/", scope) + scope.resolve("b").value_or("?");
        });
    // The threads hold references to the scope and to the answers, so they must be joined before
    // the answers are read and before either goes out of scope.
    for (auto& thread : threads) thread.join();
    for (const auto& answer : answers) EXPECT_EQ(answer, "TESTUSER.X/&R/TESTUSER");
}

// Layers of one expansion may keep the SET values they resolve, and layers
// over the same SET symbols and provider may share them.
TEST(SetValueResolution, LayersCanShareResolvedValues) {
    const OrderedMap<std::string, std::string> sets{{"A", "&B..X"}, {"B", "&C"}, {"C", "&SYSUID"}, {"R", "&R"}};
    const MockSystemSymbolProvider provider;
    // The layers below hold plain pointers to this slot, to the SET values and to the provider, so
    // all three must outlive them.
    const detail::ResolvedSetValuesSlot kept;
    const detail::ScopeLayers layers{.set_symbols = &sets, .system_provider = &provider, .shared_set_values = &kept};
    const detail::ScopeLayers other{.set_symbols = &sets, .system_provider = &provider, .shared_set_values = &kept};
    // The later rounds may be answered from the slot. They must equal the first one, also for R,
    // which refers to itself and has no value to keep, and for C, which the other layers reach
    // first as a link of A.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(detail::substitute_symbols("&A", layers, {}), "TESTUSER.X");
        EXPECT_EQ(detail::substitute_symbols("<&R>", other, {}), "<&R>");
        EXPECT_EQ(detail::substitute_symbols("&C", other, {}), "TESTUSER");
    }
}

// What substitution costs follows the charges of its layers: a parse
// charges growth to its SET growth and writes warnings for free; an
// expansion charges growth and every warning to what it produces.
TEST(SubstitutionCharges, AParseAndAnExpansionChargeTheirOwnAccounts) {
    // "&A." takes 3 bytes and its value 6, a growth of 3. "&U" is undefined, stays as it is and
    // causes one warning in each run.
    const OrderedMap<std::string, std::string> sets{{"A", "LONGER"}};
    const std::string text = "&A.&U";  // 5 bytes become 8
    WorkBudget parse = detail::assembly_budget();
    WorkBudget expansion = detail::expansion_budget({});
    std::vector<std::string> parse_warnings;
    std::vector<std::string> expansion_warnings;
    std::string parsed = text;
    detail::substitute_text_in_place(
        parsed, {.set_symbols = &sets, .charges = detail::SubstitutionCharges::of_parse(&parse)},
        {.warnings = &parse_warnings});
    // A fresh copy, because the call above replaced its text in place.
    std::string expanded = text;
    detail::substitute_text_in_place(
        expanded, {.set_symbols = &sets, .charges = detail::SubstitutionCharges::of_expansion(expansion)},
        {.warnings = &expansion_warnings});
    EXPECT_EQ(parsed, "LONGER&U");
    EXPECT_EQ(expanded, "LONGER&U");
    ASSERT_EQ(expansion_warnings, parse_warnings);
    ASSERT_EQ(parse_warnings.size(), 1u);
    EXPECT_EQ(parse.spent(Work::SET_GROWTH_BYTES), 3u);
    EXPECT_EQ(parse.spent(Work::EXPANDED_BYTES), 0u);
    // The expansion pays for the 3 bytes of growth and for the length of the warning; the parse
    // paid for the growth alone. The zero checks around this show that neither run touches the
    // other's account.
    EXPECT_EQ(expansion.spent(Work::EXPANDED_BYTES), 3u + expansion_warnings[0].size());
    EXPECT_EQ(expansion.spent(Work::SET_GROWTH_BYTES), 0u);
}

TEST(SetValueResolution, GrowthStaysBounded) {
    // D0 = &D1&D1, D1 = &D2&D2, ...: each value twice the next one.
    SymbolScope scope;
    // The loop ends with D39 = "&D40&D40", so each step down towards D0 doubles the length.
    for (int i = 0; i < 40; ++i)
        scope.set_symbols.insert_or_assign("D" + std::to_string(i),
                                           "&D" + std::to_string(i + 1) + "&D" + std::to_string(i + 1));
    scope.set_symbols.insert_or_assign("D40", "XXXXXXXX");
    // D24 is 16 doublings above the 8 bytes of D40: 8 times 65536, or 512 KiB, which passes. D0
    // would be 40 doublings, 8 TiB, so the error has to come before such a text is built.
    EXPECT_EQ(substitute_symbols("&D24", scope).size(), 8u << 16);
    EXPECT_THROW(substitute_symbols("&D0", scope), JCLStructureError);
}

// ---------------------------------------------------------------------------
// The length limit bounds growth: a long text that does not grow passes.

TEST(SubstitutionLimit, LongTextsThatDoNotGrowPass) {
    // Longer than the limit before any substitution, so a check on the length of the result alone
    // would reject each text here.
    const std::string letters(MAX_SUBSTITUTED_LENGTH + 100 * 1024, 'A');
    SymbolScope scope{.set_symbols = {{"V", "XYZ"}, {"E", ""}}};
    EXPECT_EQ(substitute_symbols(letters, scope), letters);
    EXPECT_EQ(substitute_symbols("&&" + letters + "&E", scope), "&" + letters);
    // "&V." and "XYZ" are both 3 bytes, so the length stays the same. Without the period, in the
    // next line, 2 bytes become 3, and a single byte of growth is enough to fail, because the text
    // already lies over the limit.
    EXPECT_EQ(substitute_symbols(letters + "&V.", scope), letters + "XYZ");  // as long as before
    EXPECT_THROW(substitute_symbols(letters + "&V", scope), JCLStructureError);

    auto dd = make_dd("BIG", letters, 1);
    substitute_dd_statement(*dd, scope);
    EXPECT_EQ(dd->dataset_name, letters);
}

TEST(SubstitutionLimit, LongLiteralDatasetNameParsesAndExpands) {
    const std::string letters(MAX_SUBSTITUTED_LENGTH + 100 * 1024, 'A');
    auto job = parse_jcl("//J JOB\n//S EXEC PGM=X\n//D DD DSN=" + letters + "\n");
    // Runs with default options: neither the parse nor the expansion may refuse a long name that
    // holds no symbols.
    auto exploded = explode_job(*job);
    const auto steps = iter_execution_steps(exploded->steps);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0]->dd_statements.at(0)->dataset_name, letters);
}

// ---------------------------------------------------------------------------
// A dataset name that begins with "&&" names a temporary dataset and keeps
// both ampersands; "&&" elsewhere still collapses.

struct TemporaryNameCase {
    const char* label;
    // Placed in the dataset name, in its operand and in an unrelated operand, all of which must
    // end as the expected text.
    const char* dataset_name;
    const char* expected;
};

class TemporaryDatasetNames : public ::testing::TestWithParam<TemporaryNameCase> {};

TEST_P(TemporaryDatasetNames, KeepTheirPairInNameAndOperands) {
    const TemporaryNameCase& c = GetParam();
    SymbolScope scope{.set_symbols = {{"SUF", "1"}}};
    // Both spellings of the operand have to be recognised as the dataset name.
    for (const char* key : {"DSN", "DSNAME"}) {
        auto dd = make_dd("D", c.dataset_name, 4);
        // Drops the operands make_dd supplied, so that the spelling under test is the one that
        // names the dataset.
        dd->parameters.clear();
        dd->parameters.insert_or_assign(key, text_value(c.dataset_name));
        dd->parameters.insert_or_assign("PARM", text_value(c.dataset_name));
        substitute_dd_statement(*dd, scope);
        EXPECT_EQ(dd->dataset_name, c.expected) << key;
        EXPECT_EQ(std::get<std::string>(dd->parameters.at(key)), c.expected) << key;
        // A statement keeps every "&&" written in it, in any operand.
        EXPECT_EQ(std::get<std::string>(dd->parameters.at("PARM")), c.expected);

        // The same name goes through the in-place form that works on layers and a budget, so that
        // the public call and the internal one cannot drift apart.
        auto clone = make_dd("D", c.dataset_name, 4);
        WorkBudget budget;
        detail::substitute_dd_in_place(*clone, detail::ScopeLayers::of(scope, budget), {});
        EXPECT_EQ(clone->dataset_name, c.expected);
    }
}

// In "&&&SUF.X" the first two ampersands are the pair and stay, "&SUF." becomes 1 and X follows:
// "&&1X". "A&&B" keeps its pair as well, whereas substitute_symbols with its default options would
// collapse it.
INSTANTIATE_TEST_SUITE_P(
    Cases, TemporaryDatasetNames,
    ::testing::Values(TemporaryNameCase{"Plain", "&&TEMP", "&&TEMP"},
                      TemporaryNameCase{"SymbolLaterInTheName", "&&T&SUF", "&&T1"},
                      TemporaryNameCase{"SymbolRightAfterThePair", "&&&SUF.X", "&&1X"},
                      TemporaryNameCase{"LaterPairStays", "&&T&&X", "&&T&&X"},
                      TemporaryNameCase{"NotATemporaryName", "A&&B", "A&&B"},
                      TemporaryNameCase{"MemberOfATemporary", "&&PDS(&SUF)", "&&PDS(1)"}),
    [](const ::testing::TestParamInfo<TemporaryNameCase>& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// Whole jobs through parse_jcl and explode_job

// "STEP.DD=dataset name" for every DD of the expanded job, in order.
std::vector<std::string> expanded_dataset_names(const Job& job) {
    // A DD without a dataset name, such as one with SYSOUT, shows "-" so that it still appears in
    // the list and its place is checked.
    std::vector<std::string> out;
    for (const auto& step : iter_execution_steps(job.steps))
        for (const auto& dd : step->dd_statements)
            out.push_back(step->name + "." + dd->name + "=" + dd->dataset_name.value_or("-"));
    return out;
}

// Expansion leaves a written "&&" as it is: PARM processing reads it as one "&".
TEST(ExpandedJob, TemporaryDatasetAndParmKeepTheirPair) {
    auto job = parse_jcl(
        "//TEMPJOB  JOB (ACCT),'TEMP',CLASS=A\n"
        "//S1       EXEC PGM=IEFBR14,PARM='A&&B'\n"
        "//D1       DD DSN=&&TEMP,DISP=(NEW,PASS),SPACE=(TRK,1)\n"
        "//S2       EXEC PGM=IEBGENER\n"
        "//SYSUT1   DD DSN=&&TEMP,DISP=(OLD,DELETE)\n"
        "//SYSUT2   DD SYSOUT=*\n");
    auto exploded = explode_job(*job);
    EXPECT_EQ(expanded_dataset_names(*exploded),
              (std::vector<std::string>{"S1.D1=&&TEMP", "S2.SYSUT1=&&TEMP", "S2.SYSUT2=-"}));
    const auto steps = iter_execution_steps(exploded->steps);
    EXPECT_EQ(param_to_jcl(steps[0]->parameters.at("PARM")), "A&&B");
    EXPECT_EQ(param_to_jcl(steps[0]->dd_statements[0]->parameters.at("DSN")), "&&TEMP");
    EXPECT_EQ(param_to_jcl(steps[1]->dd_statements[0]->parameters.at("DSN")), "&&TEMP");
}

TEST(ExpandedJob, TemporaryPassedIntoAProcedureStepAndBack) {
    // The call's SUF=2 replaces the default 1, so "&&SORTED&SUF" becomes "&&SORTED2", the name the
    // step USE reads. If the pair collapsed or the default were used, the steps would no longer
    // name the same dataset.
    auto job = parse_jcl(
        "//TEMPJOB JOB\n"
        "//SORTIT  PROC SUF=1\n"
        "//P1      EXEC PGM=SORT\n"
        "//SORTIN  DD DSN=&&EXTRACT,DISP=(OLD,DELETE)\n"
        "//SORTOUT DD DSNAME=&&SORTED&SUF,DISP=(NEW,PASS)\n"
        "//        PEND\n"
        "//MAKE    EXEC PGM=IEBGENER\n"
        "//SYSUT2  DD DSN=&&EXTRACT,DISP=(NEW,PASS)\n"
        "//SORT    EXEC SORTIT,SUF=2\n"
        "//USE     EXEC PGM=IEBGENER\n"
        "//SYSUT1  DD DSN=&&SORTED2,DISP=(OLD,DELETE)\n");
    auto exploded = explode_job(*job);
    EXPECT_EQ(expanded_dataset_names(*exploded),
              (std::vector<std::string>{"MAKE.SYSUT2=&&EXTRACT", "SORT.P1.SORTIN=&&EXTRACT",
                                        "SORT.P1.SORTOUT=&&SORTED2", "USE.SYSUT1=&&SORTED2"}));
}

TEST(ExpandedJob, SetValuesWithSymbolsResolveOnExpansion) {
    const std::string text =
        "//SETSYS   JOB (ACCT),'SET TEST',CLASS=A\n"
        "// SET U=&SYSUID\n"
        "// SET A=&B\n"
        "// SET B=&A\n"
        "//S1       EXEC PGM=IEFBR14\n"
        "//D1       DD DSN=&U..DATA,DISP=SHR\n"
        "//D3       DD DSN=&A,DISP=SHR\n";
    auto job = parse_jcl(text);
    // A table of its own gives SYSUID the value ME, which shows that the result comes from the
    // provider passed in.
    auto provider = std::make_shared<MockSystemSymbolProvider>(OrderedMap<std::string, std::string>{{"SYSUID", "ME"}});
    auto exploded = explode_job(*job, {.system_provider = provider});
    // U is "&SYSUID" and resolves to ME. A and B refer to each other, so D3 keeps "&A", and the
    // warning below carries its line in the job, 7.
    EXPECT_EQ(expanded_dataset_names(*exploded), (std::vector<std::string>{"S1.D1=ME.DATA", "S1.D3=&A"}));
    EXPECT_EQ(exploded->warnings,
              (std::vector<std::string>{"Line 7: DD D3: " + unresolved("A", "&A")}));

    try {
        // Expands the same parsed job a second time, so the first expansion must have left its
        // symbols unresolved in it. In strict mode the ring raises an error that names A, the
        // symbol the DD uses.
        explode_job(*job, {.system_provider = provider, .strict_symbols = true});
        FAIL() << "no error";
    } catch (const UndefinedSymbolError& error) {
        EXPECT_EQ(error.symbol_name(), "A");
    }
}

// A DD that an override changed, substituted again, keeps what the override
// made of it.
TEST(ExpandedJob, OverriddenDdSubstitutedAgainKeepsTheOverride) {
    auto job = parse_jcl(
        "//J JOB 1\n//P PROC Q=B\n//S EXEC PGM=X\n//O DD DSN=A.&Q,DISP=SHR\n// PEND\n//C EXEC P\n"
        "//S.O DD DISP=OLD\n");
    auto exploded = explode_job(*job);
    const auto dd = iter_execution_steps(exploded->steps).front()->dd_statements.front();
    ASSERT_EQ(dd->disposition, ParamValue(std::string("OLD")));
    // The procedure wrote DISP=SHR and the override OLD. Substituting with an empty scope must not
    // bring SHR back from the statement as first written, neither in the disposition nor in the
    // operand, and "A.B" from Q=B stays resolved.
    substitute_dd_statement(*dd, SymbolScope{});
    EXPECT_EQ(dd->disposition, ParamValue(std::string("OLD")));
    EXPECT_EQ(dd->dataset_name, "A.B");
    EXPECT_EQ(param_to_jcl(dd->parameters.at("DISP")), "OLD");
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

TEST(SubstituteSymbols, WarningsOfOneLongTextStayBounded) {
    std::string text;
    // The text is 40000 bytes long with 20000 undefined references; one warning for each, quoting
    // the whole text, would need about 800 MB.
    for (int i = 0; i < 20000; ++i) text += "&A";
    // Each warning quotes the text; the text's share holds as many as the
    // bytes they quote (the text and the symbol's name) fit, then one note
    // says the rest are left out, and the further references are left as
    // written without a word.
    const std::size_t quoted = text.size() + 1;
    std::vector<std::string> warnings;
    EXPECT_EQ(substitute_symbols(text, SymbolScope{}, {.warnings = &warnings}), text);
    // The whole number of warnings that fit into the share, plus one for the closing note. The
    // loop below therefore stops before the last entry.
    ASSERT_EQ(warnings.size(), MAX_TEXT_WARNING_BYTES / quoted + 1);
    EXPECT_EQ(warnings.back(), FURTHER_WARNINGS_LEFT_OUT);
    for (std::size_t i = 0; i + 1 < warnings.size(); ++i)
        EXPECT_EQ(warnings[i], "unresolved symbol &A in '" + text + "' left as written");

    // The share is each text's: one budget gives the next text as many
    // warnings, and is left with none of them charged.
    WorkBudget budget = detail::assembly_budget();
    // No SET table or provider is given, so &A is undefined here just as with the empty scope
    // above, and the two results can be compared with the first list entry by entry.
    const detail::ScopeLayers layers{.charges = detail::SubstitutionCharges::of_parse(&budget)};
    std::vector<std::string> first;
    std::vector<std::string> second;
    detail::substitute_symbols(text, layers, {.warnings = &first});
    detail::substitute_symbols(text, layers, {.warnings = &second});
    EXPECT_EQ(first, warnings);
    EXPECT_EQ(second, warnings);
    EXPECT_EQ(budget.spent(Work::TEXT_WARNINGS), 0u);
}

}  // namespace
}  // namespace tarnwick
