// The kit's cells: texts cut or padded to a cell (terminated or not), and
// grid columns and list rows built from an allocator, one that refuses
// included.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "screen/cells.h"

namespace {

TEST(Cells, TextsAreCutOrPaddedToTheCell)
{
    struct Case {
        const char *text;
        int width;
        const char *cell;
    } cases[] = {
        {"", 4, "    "}, {"ab", 4, "ab  "}, {"abcd", 4, "abcd"}, {"abcdef", 4, "abcd"}, {"x", 0, ""},
    };
    for (const Case &c : cases) {
        char put[16], set[16];
        memset(put, '#', sizeof put);
        memset(set, '#', sizeof set);
        put_cell_text(put, c.width, c.text);
        set_cell(set, c.width, c.text);
        EXPECT_EQ(std::string(put, static_cast<size_t>(c.width)), c.cell) << c.text;
        EXPECT_EQ(put[c.width], '#') << c.text << ": the byte after the cell is not the cell's";
        EXPECT_STREQ(set, c.cell) << c.text;
        EXPECT_EQ(set[c.width + 1], '#') << c.text;
    }
}

// A zero-filled arena standing for the work buffer, refusing once its
// budget of allocations is spent.
char arena[4096];
int arena_used = 0;
int allocations_left = 0;

void *arena_alloc(int32_t size)
{
    if (allocations_left == 0 || arena_used + size > static_cast<int>(sizeof arena))
        return nullptr;
    allocations_left--;
    void *p = arena + arena_used;
    memset(p, 0, static_cast<size_t>(size));
    arena_used += size;
    return p;
}

void arena_reset(int allocations)
{
    memset(arena, '#', sizeof arena);
    arena_used = 0;
    allocations_left = allocations;
}

TEST(Cells, AGridColumnGetsItsCellsAfreshFromTheAllocator)
{
    Menu menu{};
    ColumnLayout layout = {GRID_CHOICE, "Speed", 6, &menu};
    GridColumn col{};
    col.current_cell = 3;
    col.choice[1] = 5;
    col.value[4] = arena;  // left from an earlier build: cleared
    arena_reset(100);
    ASSERT_TRUE(grid_column_build(col, layout, 3, 1, arena_alloc));
    EXPECT_EQ(col.flags, GRID_CHOICE);
    EXPECT_STREQ(col.header, "Speed");
    EXPECT_EQ(col.cells, 3);
    EXPECT_EQ(col.current_cell, 0);
    for (int i = 0; i < 3; i++) {
        EXPECT_STREQ(col.value[i], "      ") << i;  // the extra byte is the allocator's zero
        EXPECT_EQ(col.width[i], 6);
        EXPECT_EQ(col.choice[i], 0);
        EXPECT_EQ(col.menu[i], &menu);
    }
    EXPECT_EQ(col.value[3], nullptr);
    EXPECT_EQ(col.value[4], nullptr);
    EXPECT_EQ(arena_used, 3 * 7);

    // Without the extra byte the cells lie end to end.
    arena_reset(100);
    ASSERT_TRUE(grid_column_build(col, layout, 2, 0, arena_alloc));
    EXPECT_EQ(col.value[1], col.value[0] + 6);
    EXPECT_EQ(std::string(arena, 13), "            #");

    arena_reset(2);
    EXPECT_FALSE(grid_column_build(col, layout, 3, 1, arena_alloc));
}

TEST(Cells, AListRowGetsItsCellsAfreshFromTheAllocator)
{
    ListRow row{};
    row.current_cell = 2;
    row.choice[0] = 7;
    arena_reset(100);
    ASSERT_TRUE(list_row_build(row, LIST_DISPLAY, "Speed", 2, 5, 1, arena_alloc));
    EXPECT_EQ(row.flags, LIST_DISPLAY);
    EXPECT_STREQ(row.label, "Speed");
    EXPECT_EQ(row.cells, 2);
    EXPECT_EQ(row.current_cell, 0);
    EXPECT_STREQ(row.value[0], "     ");
    EXPECT_STREQ(row.value[1], "     ");
    EXPECT_EQ(row.choice[0], 0);
    EXPECT_EQ(row.value[2], nullptr);

    arena_reset(1);
    EXPECT_FALSE(list_row_build(row, LIST_DISPLAY, "Speed", 2, 5, 1, arena_alloc));
    arena_reset(0);
    EXPECT_EQ(cell_alloc(5, 1, arena_alloc), nullptr);
}

}  // namespace
