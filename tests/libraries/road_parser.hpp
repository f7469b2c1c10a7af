#pragma once
// The member parser that the parse road hands to the procedure loaders.
#include <memory>
#include <string_view>

#include "tarnwick/parse.hpp"

namespace tarnwick::testing {

inline std::shared_ptr<Job> parse_member(std::string_view content, const LibraryMember& member = {}) {
    static const MemberParser road = parse_jcl("//J JOB\n")->_member_parser;
    return road(content, member);
}

}  // namespace tarnwick::testing
