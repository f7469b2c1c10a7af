#pragma once
// The upper-case EXEC program names of the programs whose input may hold a
// login, or whose output the FTP client may read: the client, TSO (which may
// start it), and the programs that copy literal text into their output. Each
// list is the one its program profile covers.
#include <array>
#include <string_view>

namespace tarnwick::detail {

// The z/OS FTP client.
inline constexpr std::array<std::string_view, 1> FTP_PROGRAM_NAMES{"FTP"};
// The TSO terminal monitor program and its aliases.
inline constexpr std::array<std::string_view, 3> TSO_PROGRAM_NAMES{"IKJEFT01", "IKJEFT1A", "IKJEFT1B"};
// The source-library update utility, whose SYSIN holds member data.
inline constexpr std::array<std::string_view, 1> IEBUPDTE_PROGRAM_NAMES{"IEBUPDTE"};
// The programs whose control statements hold constants that they write into
// their output: the copy and sort programs, the test-data generator and the
// print-and-punch utility.
inline constexpr std::array<std::string_view, 1> IEBGENER_PROGRAM_NAMES{"IEBGENER"};
inline constexpr std::array<std::string_view, 1> ICEGENER_PROGRAM_NAMES{"ICEGENER"};
inline constexpr std::array<std::string_view, 4> SORT_PROGRAM_NAMES{"SORT", "DFSORT", "ICEMAN", "SORTD"};
inline constexpr std::array<std::string_view, 1> ICETOOL_PROGRAM_NAMES{"ICETOOL"};
inline constexpr std::array<std::string_view, 1> IEBDG_PROGRAM_NAMES{"IEBDG"};
inline constexpr std::array<std::string_view, 1> IEBPTPCH_PROGRAM_NAMES{"IEBPTPCH"};

}  // namespace tarnwick::detail
