// Advanced configuration: the screen on which the administrator chooses, per
// installed board, the driver's baud-rate mapping table (Low Band or High
// Band), reaches the port feature settings of each board and reads the
// three-page help on speed spectrum, bands and real speeds.
//
// The screen is a form grid of four columns (board number, board type, I/O
// address, band) with one row per board, 1 to 4 from top to bottom; the
// cursor starts on board 1 and stops on every row.  The band cell of a slot
// without a board shows dashes, and what is chosen there is never taken into
// BoardConfig; Page Down there opens the port features of the first board.
// Band changes go into BoardConfig.HighBaudrate at once; when the screen is left a
// changed configuration is kept only when the super-user confirms the save
// question (config_saved is then set), otherwise the state at entry is copied
// back.  Nothing is written to disk here.
#pragma once

// Runs the advanced configuration screen from the main menu; returns 0.
int advanced_config_screen();

// Shows the three-page band and speed help box until Esc.
void show_band_help();
