// The keyboard: key bytes read from key_fd and turned into KeyCodes.
//
// A plain key is its byte; the console sends every other key as a three-byte
// escape sequence ESC [ x, which becomes 256 + x; an Esc that nothing follows
// within 0.2 s is the Esc key itself.  Reading waits on the terminal in the
// modes screen/terminal.cpp sets (a timed read switches VMIN/VTIME there and
// back).  End of file or a hang-up while waiting for a key means the terminal
// is gone: the handler set here runs, which must not return.
#pragma once

// The integer a key press yields: a plain key is its byte, a three-byte escape
// sequence 256 plus its last byte, a lone Esc 27.
using KeyCode = int;

constexpr KeyCode KEY_CTRL_A = 1;
constexpr KeyCode KEY_CTRL_D = 4;
constexpr KeyCode KEY_CTRL_F = 6;
constexpr KeyCode KEY_CTRL_G = 7;
constexpr KeyCode KEY_BACKSPACE = 8;
constexpr KeyCode KEY_TAB = 9;
constexpr KeyCode KEY_ENTER = 10;
constexpr KeyCode KEY_CTRL_L = 12;
constexpr KeyCode KEY_CTRL_P = 16;
constexpr KeyCode KEY_CTRL_R = 18;
constexpr KeyCode KEY_CTRL_T = 20;
constexpr KeyCode KEY_CTRL_U = 21;
constexpr KeyCode KEY_CTRL_X = 24;
constexpr KeyCode KEY_CTRL_Z = 26;
constexpr KeyCode KEY_ESC = 27;
constexpr KeyCode KEY_SPACE = 32;
constexpr KeyCode KEY_ACCEPT = 266;  // Enter ending a list, grid or panel
constexpr KeyCode KEY_EXIT = 283;    // Esc ending a menu, list, grid or panel
constexpr KeyCode KEY_INSERT = 320;
constexpr KeyCode KEY_UP = 321;
constexpr KeyCode KEY_DOWN = 322;
constexpr KeyCode KEY_RIGHT = 323;
constexpr KeyCode KEY_LEFT = 324;
constexpr KeyCode KEY_HOME = 328;
constexpr KeyCode KEY_F1 = 336;
constexpr KeyCode KEY_DELETE = 339;
constexpr KeyCode KEY_PGDN = 341;
constexpr KeyCode KEY_PGUP = 342;
constexpr KeyCode KEY_END = 345;

// Called when the terminal is gone (end of file or hang-up while waiting for
// a key).  The program shell sets its orderly exit here; without one the
// terminal is closed and the program ends with status 1.  Must not return.
void set_terminal_lost_handler(void (*handler)());

// While on, a terminal found gone does not end the program yet: every read
// returns at once (get_key gives Esc, the timed reads nothing), so that work
// that needs no answer can run to its end.  Once off again, the next read
// ends the program as above.
void terminal_defer_loss(bool on);
// Marks the terminal gone (a hang-up was signalled).
void terminal_mark_lost();

KeyCode get_key();          // waits for a key
KeyCode poll_key();         // a key, or -1 when none arrived within 0.2 s
int read_byte_timed();      // 0 to 255, or -1 when none arrived within 0.2 s
KeyCode decode_key(int b);  // turns a first byte (and what follows) into a KeyCode
int insert_mode();          // the insert-mode flag, toggled by the Insert key
