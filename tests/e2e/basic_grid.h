// Where the basic configuration grid puts its cells on the screen, for the
// tests of the two programs that show it.
#pragma once

// Screen rows of the boards' cells.
constexpr int BOARD_ROW[4] = {9, 11, 13, 15};
// Screen columns of the grid's cells.
constexpr int NUMBER_COL = 6;
constexpr int TYPE_COL = 17;
constexpr int ADDRESS_COL = 35;
constexpr int IRQ_COL = 49;
constexpr int BUS_COL = 61;
