// The lifecycle every element kind shares: menus, lists, grids and panels
// opened past their stack of 20 are counted but not shown, run as cancelled
// and close without drawing, so that opening and closing stay paired.
#include "screen/grid.h"
#include "screen/list.h"
#include "screen/menu.h"
#include "screen/panel.h"

#include "kit_fixture.h"

namespace {

constexpr int OPENED = 22;  // two past the stack

MenuItem item_table[1] = {{1, "Item", 'I', 0, 0}};
char values[OPENED][5];
Menu menus[OPENED];
ListRow list_rows[OPENED];
SelectList lists[OPENED];
GridColumn grid_columns[OPENED];
FormGrid grids[OPENED];
PanelField panel_rows[OPENED];
EntryPanel panels[OPENED];

// Opens menu i; every element of a kind sits at a place of its own.
void open_menu(int i)
{
    menus[i] = Menu{i, 0, nullptr, 1, 0, 0, nullptr, 1, item_table, {}, 0};
    menu_open(&menus[i]);
}

// Opens list i.
void open_list(int i)
{
    list_rows[i] = ListRow{LIST_TEXT, "L", 1, 0, {values[i]}, {}, {}, 0, {}, {}};
    lists[i] = SelectList{0, i, 0, 1, nullptr, 0, nullptr, {}, &list_rows[i]};
    list_open(&lists[i]);
}

// Opens grid i.
void open_grid(int i)
{
    grid_columns[i] = GridColumn{GRID_TEXT, "G", 1, 0, {values[i]}, {}, 0, {}, {4}, {}};
    grids[i] = FormGrid{0, i, 0, 1, nullptr, 0, nullptr, {}, &grid_columns[i]};
    grid_open(&grids[i]);
}

// Opens panel i.
void open_panel(int i)
{
    panel_rows[i] = PanelField{PANEL_TEXT, "P", values[i], nullptr, 0, 0, 0, 0};
    panels[i] = EntryPanel{0, i, 0, nullptr, {}, 1, 0, 0, nullptr, &panel_rows[i], 1, 0, 0};
    panel_open(&panels[i]);
}

// Runs the most recent menu, as a KeyCode like the other kinds' runs.
int run_menu()
{
    return menu_run();
}

// One element kind's operations.
struct Kind {
    const char *name;
    void (*open)(int);
    int (*run)();
    void (*close)();
    int (*depth)();
};

class ElementTest : public KitTest {};

TEST_F(ElementTest, OpenedPastTheStackIsCountedNotShown)
{
    const Kind kinds[] = {
        {"menu", open_menu, run_menu, menu_close, menu_depth},
        {"list", open_list, list_run, list_close, list_depth},
        {"grid", open_grid, grid_run, grid_close, grid_depth},
        {"panel", open_panel, panel_run, panel_close, panel_depth},
    };
    for (const Kind &k : kinds) {
        for (auto &v : values)
            strcpy(v, "abcd");
        std::vector<ScreenCell> empty = image();
        EXPECT_EQ(k.run(), -1) << k.name << ": none open";
        for (int i = 0; i < MENU_STACK_SIZE; i++)
            k.open(i);
        int saved = save_stack_used();
        std::vector<ScreenCell> shown = image();
        k.open(MENU_STACK_SIZE);
        k.open(MENU_STACK_SIZE + 1);
        EXPECT_EQ(k.depth(), OPENED) << k.name;
        EXPECT_TRUE(same_image(shown)) << k.name << ": the ones past the stack draw nothing";
        EXPECT_EQ(save_stack_used(), saved) << k.name;
        EXPECT_EQ(k.run(), KEY_EXIT) << k.name << ": a hidden one runs as cancelled";
        k.close();
        k.open(MENU_STACK_SIZE + 1);  // still behind a hidden one
        EXPECT_EQ(k.depth(), OPENED) << k.name;
        k.close();
        k.close();
        EXPECT_TRUE(same_image(shown)) << k.name << ": closing them draws nothing";
        EXPECT_EQ(save_stack_used(), saved) << k.name;
        EXPECT_EQ(k.depth(), MENU_STACK_SIZE) << k.name;
        for (int i = 0; i < MENU_STACK_SIZE; i++)
            k.close();
        EXPECT_EQ(k.depth(), 0) << k.name;
        EXPECT_EQ(save_stack_used(), 0) << k.name;
        EXPECT_TRUE(same_image(empty)) << k.name << ": every one shown is taken away";
        k.close();  // one close too many does nothing
        EXPECT_EQ(k.depth(), 0) << k.name;
    }
}

}  // namespace
