#include "tarnwick/reading/source_kind.hpp"

#include <array>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "tarnwick/model/utilities.hpp"
#include "tarnwick/reading/statement_reader.hpp"
#include "tarnwick/support/log.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {

namespace {

constexpr Logger logger("tarnwick.source_kind");

// Types passed over when looking for the first significant statement.
constexpr std::array<std::string_view, 7> PREAMBLE_STATEMENTS = {"SET",  "JCLLIB", "IF",     "THEN",
                                                                  "ELSE", "ENDIF",  "INCLUDE"};
// Keywords recognised right after the two slashes, with or without a label-like blank.
constexpr std::array<std::string_view, 8> NAMELESS_STATEMENTS = {"SET",  "JCLLIB", "IF",      "THEN",
                                                                  "ELSE", "ENDIF",  "INCLUDE", "PEND"};
// Operation words recognised in the second field of a line.
constexpr std::array<std::string_view, 12> KNOWN_TYPES = {"JOB",     "EXEC", "DD",   "PROC", "PEND", "JCLLIB",
                                                           "INCLUDE", "SET",  "IF",   "THEN", "ELSE", "ENDIF"};
// Operation words accepted when the text after the slashes is a single word.
constexpr std::array<std::string_view, 4> SINGLE_WORD_TYPES = {"JOB", "EXEC", "DD", "PROC"};

template <std::size_t N>
std::optional<std::string_view> find_exact(const std::array<std::string_view, N>& set, std::string_view word) {
    for (std::string_view member : set) {
        if (member == word) return member;
    }
    return std::nullopt;
}

template <std::size_t N>
std::optional<std::string_view> find_prefix(const std::array<std::string_view, N>& set, std::string_view word) {
    for (std::string_view member : set) {
        if (word.starts_with(member)) return member;
    }
    return std::nullopt;
}

// Whether `cp` can continue a JCL name: a letter, a decimal digit or a national
// character (@ # $).
bool continues_name(char32_t cp) {
    return cp == U'@' || cp == U'#' || cp == U'$' || text::is_alpha(cp) || text::is_decimal(cp);
}

// A name-less keyword at the start of the upper-cased rest, counted only when
// the character after it cannot continue a name (so //SETUP JOB is a labelled
// JOB statement, while //SET A=1 and //IF(RC=0)THEN stay name-less statements).
std::optional<std::string_view> nameless_keyword(std::string_view upper_rest) {
    const auto keyword = find_prefix(NAMELESS_STATEMENTS, upper_rest);
    if (!keyword || keyword->size() == upper_rest.size()) return keyword;
    std::size_t pos = keyword->size();
    if (continues_name(text::decode_at(upper_rest, pos))) return std::nullopt;
    return keyword;
}

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& set, std::string_view word) {
    return find_exact(set, word).has_value();
}

FileType kind_of_type(std::optional<std::string_view> type) {
    if (!type) return FileType::UNKNOWN;
    return *type == "JOB" ? FileType::JCL : FileType::PROC;
}

constexpr const char* IS_JCL_FORMAT = "is_jcl_file: could not detect file type: %s";
constexpr const char* IS_PROC_FORMAT = "is_proc_file: could not detect file type: %s";

template <typename Source>
bool is_kind(Source&& source, FileType wanted, const char* format) {
    try {
        return detect_file_type(source) == wanted;
    } catch (const std::invalid_argument& error) {
        logger.debug(format, error.what());
    } catch (const std::system_error& error) {
        logger.debug(format, error.what());
    }
    return false;
}

}  // namespace

std::string_view to_string(FileType type) {
    switch (type) {
        case FileType::JCL: return "JCL";
        case FileType::PROC: return "PROC";
        case FileType::UNKNOWN: return "UNKNOWN";
    }
    return "UNKNOWN";
}

namespace detail {

std::optional<std::string_view> _extract_statement_type(std::string_view line) {
    const std::string_view stripped = text::trim(line);
    if (!stripped.starts_with("//")) return std::nullopt;
    const std::string_view rest = text::ltrim(stripped.substr(2));
    if (rest.empty()) return std::nullopt;

    const std::string upper_rest = text::upper(rest);
    const std::vector<std::string_view> pieces = text::split_words(rest, 2);
    if (const auto keyword = nameless_keyword(upper_rest)) {
        // The keyword as a word of its own in column 3, followed by an
        // operation, is that statement's label.
        const bool is_label = rest.data() == stripped.data() + 2 && pieces.size() > 1 &&
                              text::upper(pieces[0]) == *keyword && detail::is_statement_type(text::upper(pieces[1]));
        if (!is_label) return keyword;
    }
    if (pieces.size() == 1) return find_exact(SINGLE_WORD_TYPES, text::upper(pieces[0]));
    const std::string operation = text::upper(pieces[1]);
    if (const auto exact = find_exact(KNOWN_TYPES, operation)) return exact;
    return find_prefix(KNOWN_TYPES, operation);
}

std::optional<std::string_view> _find_first_statement_type(std::string_view content) {
    std::size_t start = 0;
    while (start <= content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string_view::npos) end = content.size();
        std::string_view line = content.substr(start, end - start);
        start = end + 1;

        while (line.ends_with('\r')) line.remove_suffix(1);
        const std::string_view lead_trimmed = text::ltrim(line);
        if (lead_trimmed.empty()) continue;  // ltrim leaves nothing only for white space
        if (lead_trimmed.starts_with("//*") || !lead_trimmed.starts_with("//")) continue;

        const auto type = _extract_statement_type(line);
        if (type && !contains(PREAMBLE_STATEMENTS, *type)) return type;
    }
    return std::nullopt;
}

}  // namespace detail

FileType detect_file_type_from_content(std::string_view content) {
    return kind_of_type(detail::_find_first_statement_type(content));
}

FileType detect_file_type(std::string_view content) { return detect_file_type_from_content(read_source(content)); }

FileType detect_file_type(std::istream& source) { return detect_file_type_from_content(read_source(source)); }

bool is_jcl_file(std::string_view content) { return is_kind(content, FileType::JCL, IS_JCL_FORMAT); }
bool is_jcl_file(std::istream& source) { return is_kind(source, FileType::JCL, IS_JCL_FORMAT); }
bool is_proc_file(std::string_view content) { return is_kind(content, FileType::PROC, IS_PROC_FORMAT); }
bool is_proc_file(std::istream& source) { return is_kind(source, FileType::PROC, IS_PROC_FORMAT); }

namespace detail {

FileType detect_file_type_of_file(const std::filesystem::path& source) {
    return detect_file_type_from_content(read_source(source));
}

bool is_jcl_file_at(const std::filesystem::path& source) { return is_kind(source, FileType::JCL, IS_JCL_FORMAT); }
bool is_proc_file_at(const std::filesystem::path& source) { return is_kind(source, FileType::PROC, IS_PROC_FORMAT); }

}  // namespace detail

}  // namespace tarnwick
