// The work buffer: zeroed space handed out and given back last-in, first-out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "system/workbuf.h"

namespace {

std::string last_notice;
// Counts refused requests since SetUp; the tests compare it as a running total.
int exits = 0;

int record_notice(const char *text)
{
    // Keeps a copy of the text, so the check does not depend on how long the caller's string
    // lives.
    last_notice = text;
    return 0;
}

void record_exit()
{
    exits++;
}

class WorkBuffer : public ::testing::Test {
protected:
    void SetUp() override
    {
        last_notice.clear();
        exits = 0;
        work_notice = record_notice;
        work_exit = record_exit;
        work_buffer_init();
    }

    void TearDown() override { work_buffer_free(); }
};

TEST_F(WorkBuffer, AllocOfZeroReturnsThePositionAndChangesNothing)
{
    char *a = static_cast<char *>(work_alloc(10));
    uint32_t mark = work_mark();
    char *b = static_cast<char *>(work_alloc(0));
    EXPECT_EQ(b, a + 10);
    EXPECT_EQ(work_mark(), mark);
    EXPECT_EQ(exits, 0);
}

TEST_F(WorkBuffer, RequestEndingExactlyAtTheLimitSucceedsOneMoreFails)
{
    ASSERT_NE(work_alloc(100), nullptr);
    char *rest = static_cast<char *>(work_alloc(static_cast<int32_t>(WORK_BUFFER_SIZE - 100)));
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(work_mark(), WORK_BUFFER_SIZE);
    // rest starts at offset 100, so this index is offset WORK_BUFFER_SIZE - 1.
    rest[WORK_BUFFER_SIZE - 101] = 'x';  // the last byte is usable
    EXPECT_EQ(exits, 0);
    // A request for nothing succeeds even when the buffer is full.
    EXPECT_NE(work_alloc(0), nullptr);

    EXPECT_EQ(work_alloc(1), nullptr);
    EXPECT_EQ(last_notice, "Not Enough Memory !");
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(work_mark(), WORK_BUFFER_SIZE);
}

TEST_F(WorkBuffer, InvalidRequestsFailWithoutMovingTheFill)
{
    work_alloc(5);
    EXPECT_EQ(work_alloc(-1), nullptr);
    // Added to the fill of 5 as signed 32-bit numbers this would overflow, so the limit check must
    // not let the sum wrap.
    EXPECT_EQ(work_alloc(INT32_MAX), nullptr);
    EXPECT_EQ(exits, 2);
    EXPECT_EQ(work_mark(), 5u);

    // TearDown frees once more, so a second free has to be harmless.
    work_buffer_free();
    EXPECT_EQ(work_alloc(1), nullptr);
    EXPECT_EQ(exits, 3);
}

TEST_F(WorkBuffer, ReleaseGoesBackToTheMarkAndSpaceComesBackZeroed)
{
    work_alloc(3);
    uint32_t mark = work_mark();
    char *a = static_cast<char *>(work_alloc(64));
    // Dirties the space, so zeros found later prove that it was cleared again.
    memset(a, 0x5A, 64);
    work_alloc(100);
    work_release(mark);
    EXPECT_EQ(work_mark(), mark);

    char *b = static_cast<char *>(work_alloc(64));
    ASSERT_EQ(a, b);
    for (int i = 0; i < 64; i++)
        ASSERT_EQ(b[i], 0) << i;
}

TEST_F(WorkBuffer, AlignedRecordsStartOnTheirAlignmentAndFailWhole)
{
    ASSERT_NE(work_alloc(3), nullptr);
    uint32_t before = work_mark();
    void *rec = work_alloc_aligned(24, 8);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(rec) % 8, 0u);
    // The fill of 3 is padded by 5 to reach 8. The record then ends at 32, already a multiple of
    // 8, so the next one follows without padding.
    EXPECT_EQ(work_mark(), 8u + 24u);
    EXPECT_EQ(work_alloc_aligned(8, 8), static_cast<char *>(rec) + 24);
    // The padding is given back with a record that does not fit.
    ASSERT_NE(work_alloc(1), nullptr);
    uint32_t full = work_mark();
    // The fill is 41 here, so aligning would first move it to 48; the failure must bring it back
    // to 41.
    EXPECT_EQ(work_alloc_aligned(WORK_BUFFER_SIZE, 8), nullptr);
    EXPECT_EQ(work_mark(), full);
    EXPECT_GT(full, before);
}

}  // namespace
