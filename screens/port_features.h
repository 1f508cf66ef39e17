// Port feature settings: the screen that shows the ports of one board and
// sets, per port, the receive FIFO trigger level, the transmit FIFO trigger
// level and RTS/CTS flow control.
//
// The screen is a form grid of five columns (model, device names, Rx FIFO,
// Tx FIFO, RTS/CTS) with one row per port, 1 to 8 from top to bottom; rows
// beyond the board's port count are dashed and cannot be reached.  Page Up
// and Page Down move between the configured boards, Esc returns.  Values are
// written into BoardConfig (RxFifo, TxFifo, RTSCTSflow, entry board * 8 +
// port) after every key; keeping or undoing them is the business of the
// advanced configuration screen that opened this one.
#pragma once

// Shows the port feature settings starting with board (0 to 3); a board
// without a type gives the first configured board, and nothing is shown
// when no board is configured.
void port_feature_screen(int board);
