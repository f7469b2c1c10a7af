#pragma once
// The member parser that the parse road hands to the procedure loaders.
#include <memory>
#include <string_view>

#include "tarnwick/parse.hpp"

namespace tarnwick::testing {

inline std::shared_ptr<Job> parse_member(std::string_view content, const LibraryMember& = {}) {
    return parse_jcl(content);
}

}  // namespace tarnwick::testing
