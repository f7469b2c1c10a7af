// Arbitrary bytes as operand text: the operand dictionary of DD, EXEC and JOB
// statements, the list and split helpers, and the DCB and SPACE values with
// their properties and validation. JCLSyntaxError for unbalanced operand text
// is the expected answer to bad input; any other exception escaping is a fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tarnwick/model/errors.hpp"
#include "tarnwick/reading/param_tree.hpp"
#include "tarnwick/reading/statement_reader.hpp"
#include "tarnwick/support/text.hpp"

namespace {

using namespace tarnwick;

void read_statement(std::string_view prefix, std::string_view operands) {
    std::string line(prefix);
    line += operands;
    try {
        parse_statement(line, 1);
    } catch (const JCLSyntaxError&) {
    }
}

void read_values(std::string_view operands) {
    const ParameterParser parser;
    const DCBParameter dcb = parser.parse_dcb(operands, 1);
    (void)dcb.recfm(), (void)dcb.lrecl(), (void)dcb.blksize(), (void)dcb.bufno(), (void)dcb.dsorg();
    (void)dcb.validate();
    const SPACEParameter space = parser.parse_space(operands, 1);
    (void)space.unit(), (void)space.primary(), (void)space.secondary(), (void)space.directory();
    (void)space.rlse(), (void)space.contig(), (void)space.round();
    (void)space.validate();
    (void)parser._split_parameters(operands);
    (void)detail::_parse_list_parameter(operands);
    (void)detail::_read_operands(operands, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Operand text reaches the readers as the library's internal text: valid UTF-8.
    const std::string operands = text::repair_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
    read_statement("//S DD ", operands);
    read_statement("//S EXEC ", operands);
    read_statement("//J JOB ", operands);
    read_statement("//", operands);
    read_values(operands);
    return 0;
}
