#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "explosion_test_helpers.hpp"
#include "support/log_capture.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/expansion/symbol_providers.hpp"
#include "tarnwick/model/errors.hpp"

namespace tarnwick {
namespace {

using namespace testing;

// A provider that counts its lookups and knows one name.
class CountingProvider : public SystemSymbolProvider {
public:
    std::optional<std::string> get_symbol(std::string_view name) const override {
        ++calls;
        return name == "SYS" ? std::optional<std::string>("sysval") : std::nullopt;
    }
    mutable int calls = 0;
};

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
    EXPECT_EQ(provider->calls, 0);
    scope.set_symbols.erase("SYS");
    EXPECT_EQ(scope.resolve("sys"), "sysval");
    EXPECT_EQ(scope.resolve("NONE"), std::nullopt);
    EXPECT_EQ(provider->calls, 2);
    EXPECT_EQ(SymbolScope{}.resolve("A"), std::nullopt);

    try {
        scope.resolve("hlq", true);
        FAIL() << "no error";
    } catch (const UndefinedSymbolError& error) {
        EXPECT_EQ(error.symbol_name(), "hlq");  // as the caller wrote it
        EXPECT_EQ(error.source_text(), std::nullopt);
    }
}

TEST(SymbolScope, OperandValuesInJclForm) {
    SymbolScope scope{.proc_params = {{"SPACE", list_value({"TRK", "(1,1)"})}, {"FLAG", ParamValue(true)}},
                      .exec_overrides = {{"EMPTY", text_value("")}}};
    EXPECT_EQ(scope.resolve("SPACE"), "(TRK,(1,1))");
    EXPECT_EQ(scope.resolve("FLAG"), "");
    EXPECT_EQ(scope.resolve("EMPTY"), "");
    EXPECT_EQ(substitute_symbols("SPACE=&SPACE", scope), "SPACE=(TRK,(1,1))");
}

TEST(SubstituteSymbols, ScanningRules) {
    SymbolScope scope{.set_symbols = {{"A", "X"}, {"AB", "Y"}, {"1HLQ", "P"}, {"Q", "&A"}}};
    struct Case {
        const char* text;
        const char* expected;
    };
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
        {"&1HLQ.LIB", "PLIB"},
        {"&Q", "&A"},  // inserted values are not scanned again
        {"&", "&"},
        {"A&", "A&"},
        {"&a", "&a"},
        {"& A", "& A"},
        {"ÄÖ&A.Ü", "ÄÖXÜ"},
        {"&A&A.&A", "XXX"},
    };
    for (const auto& c : cases) EXPECT_EQ(substitute_symbols(c.text, scope), c.expected) << c.text;
    EXPECT_EQ(substitute_symbols("&&TEMP.&A", scope, {.collapse_double_amp = false}), "&&TEMP.X");
}

TEST(SubstituteSymbols, UndefinedSymbolsByMode) {
    SymbolScope scope{.set_symbols = {{"A", "X"}}};
    std::vector<std::string> warnings;
    EXPECT_EQ(substitute_symbols("&U..B&U", scope, {.warnings = &warnings}), ".B");
    EXPECT_EQ(warnings, (std::vector<std::string>{"unresolved symbol &U in '&U..B&U' resolved to empty string",
                                                  "unresolved symbol &U in '&U..B&U' resolved to empty string"}));
    warnings.clear();

    EXPECT_EQ(substitute_symbols("&U.&A", scope, {.allow_undefined = true, .warnings = &warnings}), "&U.X");
    EXPECT_EQ(substitute_symbols("&U.", scope, {.strict = true, .allow_undefined = true}), "&U.");
    EXPECT_TRUE(warnings.empty());

    try {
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
    substitute_symbols("&A.&A", scope);
    EXPECT_EQ(capture.messages("tarnwick.explosion", LogLevel::DEBUG),
              (std::vector<std::string>{"resolved &A -> X", "resolved &A -> X"}));
}

TEST(SubstituteSymbols, RunawayGrowthRaises) {
    // A chain of SET values, each referring to the previous one twice.
    SymbolScope scope{.set_symbols = {{"V", std::string(600 * 1024, 'x')}}};
    EXPECT_EQ(substitute_symbols("&V", scope).size(), 600u * 1024);
    EXPECT_THROW(substitute_symbols("&V&V", scope), JCLStructureError);
    scope.set_symbols.insert_or_assign("V", std::string(MAX_SUBSTITUTED_LENGTH / 2, 'x'));
    EXPECT_EQ(substitute_symbols("&V&V", scope).size(), MAX_SUBSTITUTED_LENGTH);
    EXPECT_THROW(substitute_symbols("&V&V.Z", scope), JCLStructureError);
}

TEST(SubstituteParametersDict, ValuesSubstitutedKeysAndInputKept) {
    SymbolScope scope{.set_symbols = {{"HLQ", "PROD"}}};
    const ParamMap input{{"&HLQ", text_value("&HLQ..A")},
                         {"DCB", list_value({"RECFM=&HLQ", "&NONE"})},
                         {"DATA", ParamValue(true)}};
    std::vector<std::string> warnings;
    ParamMap out = substitute_parameters_dict(input, scope, {.warnings = &warnings});
    EXPECT_EQ(out.keys(), (std::vector<std::string>{"&HLQ", "DCB", "DATA"}));
    EXPECT_EQ(std::get<std::string>(out.at("&HLQ")), "PROD.A");
    EXPECT_EQ(std::get<std::vector<std::string>>(out.at("DCB")), (std::vector<std::string>{"RECFM=PROD", ""}));
    EXPECT_EQ(std::get<bool>(out.at("DATA")), true);
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_EQ(std::get<std::string>(input.at("&HLQ")), "&HLQ..A");
}

TEST(StripEmptyMember, Cases) {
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
    dd->parameters.insert_or_assign("DSN", text_value("&LIB(&MEM)"));
    dd->parameters.insert_or_assign("UNIT", text_value("&NOUNIT"));
    const std::vector<std::string> old_disp{"&ST", "CATLG", "&ABEND"};
    dd->disposition = old_disp;
    std::vector<std::string> warnings;
    substitute_dd_statement(*dd, scope, {.warnings = &warnings});
    EXPECT_EQ(dd->dataset_name, "A..B");
    EXPECT_EQ(std::get<std::vector<std::string>>(*dd->disposition), (std::vector<std::string>{"NEW", "CATLG", ""}));
    EXPECT_EQ(std::get<std::string>(dd->parameters.at("DSN")), "MY.LIB()");  // the operand is not stripped
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "Line 12: DD SYSUT1: unresolved symbol &X in 'A.&X..B' resolved to empty string",
                            "Line 12: DD SYSUT1: unresolved symbol &ABEND in '&ABEND' resolved to empty string"}));

    auto unnamed = make_dd("", "&LIB(&MEM)", 3);
    unnamed->disposition = text_value("&ST");
    warnings.clear();
    substitute_dd_statement(*unnamed, scope, {.warnings = &warnings});
    EXPECT_EQ(unnamed->dataset_name, "MY.LIB");
    EXPECT_EQ(std::get<std::string>(*unnamed->disposition), "NEW");
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "Line 3: DD (unnamed): unresolved symbol &MEM in '&LIB(&MEM)' resolved to empty string"}));
}

TEST(SubstituteDDStatement, StrictErrorLeavesEarlierMembersReplaced) {
    SymbolScope scope{.set_symbols = {{"LIB", "MY.LIB"}}};
    auto dd = make_dd("IN", "&LIB", 1);
    dd->disposition = text_value("&NOPE");
    EXPECT_THROW(substitute_dd_statement(*dd, scope, {.strict = true}), UndefinedSymbolError);
    EXPECT_EQ(dd->dataset_name, "MY.LIB");
    EXPECT_EQ(std::get<std::string>(*dd->disposition), "&NOPE");
    EXPECT_EQ(std::get<std::string>(dd->parameters.at("DSN")), "&LIB");
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

TEST(SubstituteSymbols, WarningsOfOneLongTextStayBounded) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "&A";
    std::vector<std::string> warnings;
    EXPECT_EQ(substitute_symbols(text, SymbolScope{}, {.warnings = &warnings}), "");
    std::size_t bytes = 0;
    for (const auto& w : warnings) bytes += w.size();
    EXPECT_FALSE(warnings.empty());
    EXPECT_LT(bytes, 2 * MAX_SUBSTITUTED_LENGTH);
}

}  // namespace
}  // namespace tarnwick
