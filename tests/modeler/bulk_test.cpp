// Bulk arrays: the same vectors whatever memory holds them, small or in
// large pages.
#include <gtest/gtest.h>

#include "modeler/object/bulk.h"

namespace {

TEST(Bulk, VectorsKeepTheirValuesAcrossTheBulkSize) {
    // The counts sit one below and at kBulkFrom / 4, plus a large count of 3 << 20 = 3145728
    // elements.
    for (size_t count : {size_t(10), kBulkFrom / 4 - 1, kBulkFrom / 4, size_t(3) << 20}) {
        SCOPED_TRACE(count);
        BulkVector<uint32_t> grown;
        for (uint32_t i = 0; i < count; ++i)
            grown.push_back(i * 2654435761u);
        BulkVector<uint32_t> filled;
        // A vector reserved up front and then filled must equal one grown by push_back.
        reserveFilled(filled, count);
        ASSERT_GE(filled.capacity(), count);
        for (uint32_t i = 0; i < count; ++i)
            filled.push_back(i * 2654435761u);
        EXPECT_EQ(filled, grown);
        // grown is left moved-from and is not read again; copy and moved must both still equal
        // filled.
        BulkVector<uint32_t> copy = grown, moved = std::move(grown);
        EXPECT_EQ(copy, filled);
        EXPECT_EQ(moved, filled);
        // After halving and shrink_to_fit, the remaining elements must still match the front of
        // filled.
        copy.resize(count / 2);
        copy.shrink_to_fit();
        EXPECT_TRUE(std::equal(copy.begin(), copy.end(), filled.begin()));
    }
}

} // namespace
