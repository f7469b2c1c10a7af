/*
 * Checks that OrderedMap keeps insertion order while its lookups stay right on either side of the
 * size at which it builds a hash index. The parameterised tests fill a map with K0 to K<n-1>,
 * change it, and compare keys() with a plain vector kept alongside. A last test covers duplicates,
 * missing keys and equality.
 */
#include "tarnwick/support/ordered_map.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

namespace tarnwick {
namespace {

using Map = OrderedMap<std::string, int>;

std::string key(int i) { return "K" + std::to_string(i); }

std::vector<std::string> keys_of(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(key(i));
    return out;
}

// Stores i under key(i), so a lookup that lands on the wrong entry shows up as a wrong number.
Map filled(int n) {
    Map m;
    for (int i = 0; i < n; ++i) m.insert_or_assign(key(i), i);
    return m;
}

// Sizes below, at and past the point where the map builds its hash index.
class OrderedMapSizes : public ::testing::TestWithParam<int> {};

TEST_P(OrderedMapSizes, RestoreKeepsFirstPosition) {
    const int n = GetParam();
    Map m = filled(n);
    // Overwrites through both insert_or_assign and operator[]; neither may move the key or add an
    // entry. With the smallest size, 4, n / 2 is 2, so the two keys differ.
    m.insert_or_assign(key(0), 100);
    m[key(n / 2)] = 200;
    EXPECT_EQ(m.keys(), keys_of(n));
    EXPECT_EQ(m.at(key(0)), 100);
    EXPECT_EQ(*m.find(key(n / 2)), 200);
    EXPECT_EQ(m.size(), static_cast<std::size_t>(n));
}

TEST_P(OrderedMapSizes, EraseKeepsOrderAndLookups) {
    const int n = GetParam();
    Map m = filled(n);
    EXPECT_TRUE(m.erase(key(1)));
    EXPECT_FALSE(m.erase(key(1)));
    std::vector<std::string> expected = keys_of(n);
    expected.erase(expected.begin() + 1);
    EXPECT_EQ(m.keys(), expected);
    for (int i = 0; i < n; ++i) EXPECT_EQ(m.contains(key(i)), i != 1) << i;
    // Entries after the erased one move up a place, so these lookups fail if recorded positions
    // are not adjusted.
    for (int i = 2; i < n; ++i) EXPECT_EQ(m.at(key(i)), i);
    // An erased key stored again goes to the end.
    m.insert_or_assign(key(1), 1);
    expected.push_back(key(1));
    EXPECT_EQ(m.keys(), expected);
    EXPECT_EQ(m.entry(m.size() - 1).first, key(1));
}

TEST_P(OrderedMapSizes, ShrinkingBackBelowTheIndexThreshold) {
    const int n = GetParam();
    Map m = filled(n);
    // Erases from the back until K0, K1 and K2 remain: 37 erasures for 40 entries, one for 4. The
    // insert that follows must work on the shrunken map.
    for (int i = n - 1; i >= 3; --i) ASSERT_TRUE(m.erase(key(i)));
    m.insert_or_assign("NEW", 7);
    EXPECT_EQ(m.keys(), (std::vector<std::string>{key(0), key(1), key(2), "NEW"}));
    EXPECT_EQ(m.at("NEW"), 7);
    EXPECT_EQ(m.at(key(2)), 2);
    EXPECT_FALSE(m.contains(key(3)));
}

// A literal or a view that is no key finds what the key finds, below and
// past the index threshold; a text that only begins a key finds nothing.
TEST_P(OrderedMapSizes, LooksUpByTextsThatAreNoKeys) {
    const int n = GetParam();
    Map m = filled(n);
    for (int i = 0; i < n; ++i) {
        const std::string k = key(i);
        ASSERT_NE(m.find(std::string_view(k)), nullptr) << k;
        EXPECT_EQ(*m.find(std::string_view(k)), i) << k;
    }
    EXPECT_TRUE(m.contains("K0"));
    // as_const selects the const overload of find.
    EXPECT_EQ(*std::as_const(m).find("K1"), 1);
    EXPECT_FALSE(m.contains("K"));
    // K00 begins with the key K0 but is longer, so it must miss just as the shorter K does.
    EXPECT_EQ(m.find(std::string_view("K00")), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Sizes, OrderedMapSizes, ::testing::Values(4, 16, 17, 40),
                         [](const ::testing::TestParamInfo<int>& info) { return "Entries" + std::to_string(info.param); });

TEST(OrderedMap, MissingKeysAndEquality) {
    // The repeated A keeps its first position but takes the later value, 3.
    Map m{{"A", 1}, {"B", 2}, {"A", 3}};
    EXPECT_EQ(m.keys(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(m.at("A"), 3);
    EXPECT_EQ(m.find("Z"), nullptr);
    EXPECT_THROW(m.at("Z"), std::out_of_range);
    EXPECT_EQ(m, (Map{{"B", 2}, {"A", 3}}));  // dictionary equality ignores order
    EXPECT_NE(m, (Map{{"A", 3}}));
    EXPECT_NE(m, (Map{{"A", 3}, {"B", 9}}));
    m.clear();
    EXPECT_TRUE(m.empty());
}

}  // namespace
}  // namespace tarnwick
