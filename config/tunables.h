// The driver's tunables file, /etc/conf/pack.d/q7a8/space.c: the C source
// the kernel build compiles into the driver, and the only persistent store of
// the board configuration.
//
// The writer generates the file whole from BoardConfig: always the same 45
// lines, values in place.  The reader does not parse C: it finds the
// generated lines by marker strings ("MaxCard", "unsigned short", "irq", "O",
// "q7a8_PciInfo", "q7a8_boardType", "q7a8_HighBaudrate", "q7a8_RxFifo",
// "q7a8_TxFifo") and reads the numbers between their braces, so it reads what
// the writer produces and hand-edited files of the same shape.  Whatever the
// file does not supply keeps the value it had in BoardConfig.
#pragma once

#include <cstddef>

// Host path of the tunables file.
extern const char *const DRIVER_CONFIG_PATH;

// Formats the 45 lines of the tunables file from BoardConfig into buffer and
// terminates it.  Returns the length of the text, or -1 when it does not fit
// in capacity bytes (DRIVER_CONFIG_MAX is always enough).
int format_driver_config(char *buffer, size_t capacity);

// Room that format_driver_config never exceeds.
constexpr size_t DRIVER_CONFIG_MAX = 4096;

// Writes the tunables file from BoardConfig, replacing the old file whole
// (temporary file, sync, rename; the old mode and owner kept).  Returns 0, or
// -1 with the old file untouched when it could not be replaced (for instance
// when the package directory is missing).
int write_driver_config();

// Reads the tunables file into BoardConfig over what it holds (normally the
// defaults).  Reports nothing: a missing or oversized file, a file made for
// two boards ("MaxCard" defined as 2) or a missing marker leaves every field
// not yet read as it was.  Uses the text buffer and so needs the work buffer.
void read_driver_config();

// Reads the eight RTSCTSflow values of board from line of the loaded text
// buffer: a field "OFF" (any three characters) gives 0, "ON" or "O" gives 1,
// anything else 0, one trailing comma ignored; a field the line lacks, or an
// empty one, leaves that port's value as it was.
void read_rtscts_row(int line, int board);
