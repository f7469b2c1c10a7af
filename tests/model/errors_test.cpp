/*
 * Checks that the error types hand back what they were built with and that error_class_name turns
 * an exception into a fixed name for logs. The tests build the errors directly, without throwing
 * them, and inspect them in place, so nothing here depends on a parse or an expansion.
 */
#include "tarnwick/model/errors.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(Errors, SyntaxErrorKeepsMessageAndPosition) {
    JCLSyntaxError e("Unbalanced parentheses", 12, 7);
    EXPECT_STREQ(e.what(), "Unbalanced parentheses");
    EXPECT_EQ(e.line_number(), 12);
    EXPECT_EQ(e.column_number(), 7);
    EXPECT_EQ(JCLSyntaxError("x", 0).column_number(), std::nullopt);
}

TEST(Errors, ExpansionErrorsKeepTheirFields) {
    ExplosionDepthError depth(3, 2, {"A", "B"});
    EXPECT_EQ(depth.depth(), 3);
    EXPECT_EQ(depth.max_depth(), 2);
    EXPECT_EQ(depth.call_chain(), (std::vector<std::string>{"A", "B"}));
    CircularProcedureError circular("a", {"A", "B", "a"});
    EXPECT_EQ(circular.proc_name(), "a");
    ProcedureNotFoundError missing("P", 9);
    EXPECT_EQ(missing.line_number(), 9);
    UndefinedSymbolError undefined("HLQ", std::string("&HLQ..X"));
    EXPECT_EQ(undefined.symbol_name(), "HLQ");
    EXPECT_EQ(undefined.source_text(), "&HLQ..X");
}

TEST(Errors, ClassNamesForLogLines) {
    EXPECT_EQ(error_class_name(JCLSyntaxError("x", 1)), "JCLSyntaxError");
    EXPECT_EQ(error_class_name(JCLValidationError("x")), "JCLValidationError");
    EXPECT_EQ(error_class_name(std::invalid_argument("x")), "ValueError");
    // Both filesystem errors have the same type and text, so only the error code can separate
    // them: no_such_file_or_directory gets a name of its own, permission_denied the general
    // OSError.
    EXPECT_EQ(error_class_name(std::filesystem::filesystem_error(
                  "x", std::make_error_code(std::errc::permission_denied))),
              "OSError");
    EXPECT_EQ(error_class_name(std::filesystem::filesystem_error(
                  "x", std::make_error_code(std::errc::no_such_file_or_directory))),
              "FileNotFoundError");
}

}  // namespace
}  // namespace tarnwick
