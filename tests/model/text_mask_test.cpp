// A mask built from a list of secret values hides them in free text: a value
// of three characters or more wherever it stands, except that digits alone
// never hide a number as the system writes it; a shorter value never.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_name.hpp"
#include "tarnwick/model/text_mask.hpp"

namespace tarnwick {
namespace {

std::string masked(const std::vector<std::string>& values, std::string text) {
    detail::make_text_mask(values)->mask(text);
    return text;
}

struct MaskCase {
    const char* name;
    std::vector<std::string> values;
    std::string text;
    std::string shown;
};

void PrintTo(const MaskCase& c, std::ostream* out) { *out << c.name; }

class TextMaskCases : public ::testing::TestWithParam<MaskCase> {};

TEST_P(TextMaskCases, ShowsExactly) { EXPECT_EQ(masked(GetParam().values, GetParam().text), GetParam().shown); }

INSTANTIATE_TEST_SUITE_P(
    TextMask, TextMaskCases,
    ::testing::Values(
        MaskCase{"LongValuesAnywhere", {"SECRET93", "HOSTPW"}, "PASS SECRET93;XSECRET93Y HOSTPW",
                 "PASS ********;X********Y ********"},
        MaskCase{"OverlappingValuesAsOne", {"ABCD", "CDEF", "BC"}, "xABCDEFx", "x********x"},
        MaskCase{"ValueSharingAPrefix", {"PWSECRET", "PWSE", "WSEC"}, "PWSECRE PWSECRET", "********RE ********"},
        MaskCase{"NothingToHide", {"SECRET"}, "nothing to hide", "nothing to hide"},
        MaskCase{"NoValues", {}, "PASS SECRET93", "PASS SECRET93"},
        MaskCase{"ShortValueNeverInFreeText", {"PW", "5", "1"}, "Line 5: PW=PW; 1 DD dispositions applied",
                 "Line 5: PW=PW; 1 DD dispositions applied"},
        MaskCase{"NumbersOfTheSystemShown", {"67108864", "12", "4096"},
                 "Line 4096: more than 67108864 bytes, 4096; (4096 lines) (line 4096)",
                 "Line 4096: more than 67108864 bytes, 4096; (4096 lines) (line 4096)"},
        MaskCase{"DigitsInEchoedJclHidden", {"84629173"},
                 "unresolved symbol &X in 'HOSTA 84629173 &X'; PARM=(84629173,1) (1,84629173) A.B84629173 X84629173.",
                 "unresolved symbol &X in 'HOSTA ******** &X'; PARM=(********,1) (1,********) A.B******** "
                 "X********."},
        MaskCase{"DigitsOfALongerNumberShown", {"4629", "846291"}, "read 84629173 bytes", "read 84629173 bytes"},
        MaskCase{"DigitsInsideANameHidden", {"4629", "846291"}, "read A84629173 bytes", "read A********73 bytes"},
        MaskCase{"NonAsciiValue", {"pässwörd"}, "x pässwörd y", "x ******** y"}),
    testing::CaseName());

// A mask of parts standing whole hides a part only where no name character
// touches it: inside a name that holds it, it stays shown.
TEST(TextMask, PartsStandingWhole) {
    const auto mask = detail::make_text_mask({"&ROLE", "PWSECRET"}, detail::Standing::WHOLE);
    std::string text = "output: &&ROLEOUT, C'&ROLE' (PWSECRET) XPWSECRET PWSECRETS";
    mask->mask(text);
    EXPECT_EQ(text, "output: &&ROLEOUT, C'********' (********) XPWSECRET PWSECRETS");
}

}  // namespace
}  // namespace tarnwick
