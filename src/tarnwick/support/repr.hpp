#pragma once
// Display forms of values, as they appear in messages: a text in quotes with
// escapes ('ABC', "O'HARE", 'A\tB'), a list in brackets (['NEW', 'CATLG']),
// true as True, and an absent value as None.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

std::string repr(std::string_view s);
// These two keep a std::string from being ambiguous between the text and the
// optional overloads, and a string literal from converting to bool.
inline std::string repr(const std::string& s) { return repr(std::string_view(s)); }
inline std::string repr(const char* s) { return repr(std::string_view(s)); }
std::string repr(const std::vector<std::string>& items);
std::string repr(bool value);
std::string repr(const std::optional<std::string>& s);

}  // namespace tarnwick
