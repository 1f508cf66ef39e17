/*
 * Prints how a grid form looks under several flag values, each with and without a title, for a
 * person to read. The test builds three columns of four rows, opens the grid, prints its window
 * from the screen image and closes it before the next round. It holds no assertions.
 */
#include "screen/grid.h"
#include "kit_fixture.h"
#include <cstdio>
namespace {
class DebugGrid : public KitTest {};
void dump(Window *w) {
    for (int y = w->top; y <= w->bottom; y++) {
        printf("%2d ", y - w->top);
        for (int x = w->left; x <= w->right; x++) {
            uint8_t c = screen_image[y*80+x].ch;
            // Indexed by the byte minus 0xB3, so the order must follow the character codes up to
            // 0xDA: 0xC4 is entry 17, the horizontal line.
            static const char *u[] = {"│","┤","╡","╢","╖","╕","╣","║","╗","╝","╜","╛","┐","└","┴","┬","├","─","┼","╞","╟","╚","╔","╩","╦","╠","═","╬","╧","╨","╤","╥","╙","╘","╒","╓","╫","╪","┘","┌"};
            if (c >= 0xB3 && c <= 0xDA) printf("%s", u[c-0xB3]); else if (c == 0xDB) printf("█"); else printf("%c", c);
        }
        printf("\n");
    }
}
TEST_F(DebugGrid, Print) {
    static MenuItem it[3] = {{1,"ISA",0,0,0},{1,"PCI",0,0,0},{1,"None",0,0,0}};
    static Menu m{-1,-1,nullptr,3,0,0,nullptr,3,it,{},0};
    static char b[4][6], t[4][11], a[4][7];
    GridColumn cols[3] = {};
    cols[0] = {GRID_DISPLAY, "Board", 4, 0, {}, {}, 0, {}, {5,5,5,5}, {}};
    cols[1] = {GRID_CHOICE, "Type", 4, 0, {}, {0,1,-3,2}, 0, {}, {10,10,10,10}, {&m,&m,&m,&m}};
    cols[2] = {GRID_TEXT, "Address", 4, 0, {}, {}, 0, {}, {6,6,6,6}, {}};
    // Each text fills its column's width exactly, 5, 10 and 6 characters, plus the final zero
    // byte.
    for (int k = 0; k < 4; k++) { snprintf(b[k],6,"  %d  ",k+1); strcpy(t[k],"          "); strcpy(a[k],"180   ");
      cols[0].value[k]=b[k]; cols[1].value[k]=t[k]; cols[2].value[k]=a[k]; }
    int flagsets[] = {0x02, 0x01, 0x11, 0x29, 0x00, 0x04};
    for (int fl : flagsets) {
      for (int ti = 0; ti < 2; ti++) {
        FormGrid g{fl, 2, 0, 3, ti ? "Basic Configuration" : nullptr, 0, nullptr, {"PgDn:Next  Esc:Exit", "F1:Help"}, cols};
        grid_open(&g);
        printf("flags %#x title %d\n", fl, ti);
        dump(g.window);
        grid_close();
      }
    }
}
}
