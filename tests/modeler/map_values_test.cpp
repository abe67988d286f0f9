// Counting a map's values in a range: with records cleared, values set,
// both or neither, over ranges that start and end inside a word of the
// cleared bits, the count is the walk's.
#include <gtest/gtest.h>

#include "modeler/object/object.h"

namespace {

// Builds a one-dimensional WGHT map whose read records hold value i at point i * step. For
// example, mapOf(1000, 3) covers points 0, 3, up to 2997, and mapOf(0, 1) has no records at all.
VertexMap mapOf(uint32_t records, uint32_t step) {
    VertexMap map;
    map.type = makeLWID('W', 'G', 'H', 'T');
    map.dimension = 1;
    for (uint32_t i = 0; i < records; ++i) {
        map.read.points.push_back(i * step);
        map.read.values.push_back(float(i));
    }
    return map;
}

// The reference count walks every value mapValues gives and counts the points in the half-open
// range [first, end). An empty range or a reversed one gives 0.
uint64_t walkedCount(const VertexMap &map, uint64_t first, uint64_t end) {
    uint64_t count = 0;
    for (const auto &[point, value] : mapValues(map))
        count += point >= first && point < end;
    return count;
}

TEST(MapValues, CountsInARangeAgreeWithAWalk) {
    const float one = 1;
    struct Case {
        const char *what;
        VertexMap map;
    };
    std::vector<Case> cases;
    cases.push_back({"records only", mapOf(1000, 3)});
    cases.push_back({"records cleared", mapOf(1000, 3)});
    // Clears every seventh point below 3000, so some clears hit points that have records and
    // others hit points that never had one.
    for (uint32_t point = 0; point < 3000; point += 7)
        clearMapValue(cases.back().map, point);
    cases.push_back({"values set only", mapOf(0, 1)});
    for (uint32_t point = 1; point < 3000; point += 5)
        setMapValue(cases.back().map, point, &one, 1);
    cases.push_back({"cleared and set", mapOf(1000, 3)});
    for (uint32_t point = 0; point < 3000; point += 4) {
        clearMapValue(cases.back().map, point);
        setMapValue(cases.back().map, point + 1, &one, 1);
    }
    cases.push_back({"empty", mapOf(0, 1)});
    // The ranges include bounds that fall inside a word of the cleared bits, such as 63 to 65 and
    // 190 to 193. They also include an empty range, a reversed one, one reaching past the last
    // point, and one ending at UINT64_MAX.
    const uint64_t ranges[][2] = {{0, 3000},    {1, 2999}, {63, 65}, {190, 193}, {500, 2000},
                                  {2999, 5000}, {7, 7},    {9, 3},   {0, 1},     {0, UINT64_MAX}};
    for (const Case &c : cases) {
        for (const auto &range : ranges) {
            SCOPED_TRACE(std::string(c.what) + " [" + std::to_string(range[0]) + ", " +
                         std::to_string(range[1]) + ")");
            // For every case and every range, the fast count must equal the walked count,
            // including 0 for the empty and reversed ranges.
            EXPECT_EQ(countValuesIn(c.map, range[0], range[1]), walkedCount(c.map, range[0], range[1]));
        }
    }
}

} // namespace
