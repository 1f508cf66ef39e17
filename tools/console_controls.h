// The AT386 console's repertoire of controls, as the console adapter gives
// them to its screen model (libvterm, tools/console_screen.h).  A line can
// carry any bytes to the console; the screen model is handed only the
// console's own controls, each one whole, well-formed and with its numbers
// within the screen, and text as well-formed UTF-8 of printable characters.
//
// Principles of operation
//
// - Input is the output translation's (tools/at386_translate.h): UTF-8 text
//   and ANSI sequences.  Output is what the screen model is fed.  A sequence
//   or a character cut between two feeds is held until its end comes; what
//   goes out is always complete, so that the model never stands inside a
//   sequence between two feeds.
// - Text: ASCII 0x20-0x7E passes.  UTF-8 is decoded strictly (no overlong
//   forms, no surrogates, nothing beyond U+10FFFF); each ill-formed part
//   (a stray byte from 0x80, a cut sequence) is shown as U+FFFD.  The C1
//   controls U+0080-U+009F, which the console does not know, are left out.
// - Control characters: BEL, BS, HT, LF, VT, FF and CR pass; every other one
//   is left out (NUL, SO, SI, DEL ...).  Inside an escape sequence they are
//   carried out and the sequence goes on.  ESC starts a sequence (and
//   abandons an unfinished one); CAN and SUB abandon it.
// - Escape sequences: ESC 7, ESC 8 (cursor saved and restored), ESC D, ESC E,
//   ESC H, ESC M and ESC c pass; every other one (also those with
//   intermediate bytes, ESC ( B and the like) is read to its end and left
//   out.  ESC ], ESC P, ESC X, ESC ^ and ESC _ open a control string, which
//   is left out up to its end: BEL, ESC \ (or ESC with anything), CAN or SUB.
//   A byte from 0x80 inside a sequence is left out and the sequence goes on.
// - CSI sequences (ESC [): up to MAX_CONTROL_PARAMS parameters are read (the
//   rest, and sub-parameters after ':', are left out), each held at most
//   9999, and the sequence is sent again in its plain form with its numbers
//   brought within the screen (counts and columns 1-80, rows 1-25):
//     @ A B C D E F G H I J K L M P S T X Z ` a d e f   the cursor, erasing,
//       inserting and deleting (J and K with 0, 1 or 2; the others with one
//       number, H and f with two);
//     m   SGR: 0-9, 21-29, 30-39, 40-49, 90-97, 100-107, 38 and 48 with 5;n or
//         2;r;g;b (n, r, g, b up to 255); other values are left out (58,
//         the underline's colour, with its colour);
//     h l   insert mode (4); with '?', auto-wrap (7) and the cursor shown (25);
//     g   tab stops cleared (0, 3);  n   the status report (5, 6);
//     c   the device attributes (0);  s u   the cursor saved and restored.
//   Any other sequence (REP among them: ESC [ n b), one with intermediate
//   bytes, a private marker other than '?' where it is not listed, or a
//   number out of the listed ones, is left out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The most parameters of a CSI sequence that are read.
constexpr int MAX_CONTROL_PARAMS = 16;

// Where the filter is in the stream.
enum class ControlState { ground, escape, csi, string, string_escape };

// The filter's state, kept across feeds.
struct ConsoleControls {
    ControlState state;
    bool intermediate;               // an escape sequence has intermediate bytes
    bool bad;                        // the CSI sequence is outside the repertoire
    bool sub;                        // reading a sub-parameter (left out)
    char marker;                     // private marker of the CSI sequence ('?'), 0 for none
    int count;                       // parameters of the CSI sequence so far
    int params[MAX_CONTROL_PARAMS];  // their numbers, -1 where none was given
    uint32_t code;                   // the UTF-8 character being read
    int need;                        // its continuation bytes still to come
    unsigned char low, high;         // the range of its next continuation byte
};

// Puts the filter into its initial state (no sequence, no character begun).
void console_controls_reset(ConsoleControls &c);

// Filters bytes of the translated output; appends what the screen model is
// to get to *out.
void console_controls_feed(ConsoleControls &c, std::string_view in, std::string *out);
