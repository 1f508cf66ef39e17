// The console adapter's two translations, between a program that speaks to
// an AT386 console and a modern UTF-8 terminal.  Byte streams only: no screen
// coordinates are kept.
//
// Output (program to terminal): while SGR 12 (the console's graphics font) is
// in force, a byte 0x30-0x7F outside an escape sequence stands for the code
// page 437 glyph of that byte + 0x80 and is sent as the glyph's UTF-8 text.
// SGR 10 and 12 are taken out of the stream, also from combined sequences
// (ESC [ 0 ; 12 m becomes ESC [ 0 m); a sequence left with nothing is
// dropped.  SGR 0 does not change the font; ESC c (reset) returns to the
// normal font.  Every other byte passes unchanged, escape sequences included.
//
// Input (terminal to program): the keys of a modern terminal become the
// AT386 console's.  Backspace 0x7F -> 0x08; Delete ESC [ 3 ~ -> DEL 0x7F (the
// program's interrupt character); Home (ESC [ H, ESC O H, ESC [ 1 ~, ESC [ 7 ~)
// -> ESC [ H; End (ESC [ F, ESC O F, ESC [ 4 ~, ESC [ 8 ~) -> ESC [ Y; PgUp
// ESC [ 5 ~ -> ESC [ V; PgDn ESC [ 6 ~ -> ESC [ U; Insert ESC [ 2 ~ -> ESC [ @;
// F1 (ESC O P, ESC [ 11 ~, ESC [ [ A, ESC [ P) -> ESC O P; arrows ESC [ A-D and
// ESC O A-D -> ESC [ A-D.  Modifier parameters (ESC [ 1 ; 5 C) are dropped
// from these keys.  Any other sequence passes unchanged.  A lone Esc stays in
// the filter until input_filter_flush, which the caller calls when no further
// byte has come for a short while.
#pragma once

#include <string>
#include <string_view>

// Where the output filter is inside an escape sequence.
enum class OutState { ground, escape, csi, skip_one, osc, osc_escape };

// The output translation's state, kept across writes.
struct OutputFilter {
    OutState state;
    bool graphics;    // SGR 12 in force
    std::string seq;  // bytes of the escape sequence being read
};

// The input translation's state: an incomplete key sequence.
struct InputFilter {
    std::string pending;
};

// Puts the output filter into its initial state (normal font).
void output_filter_reset(OutputFilter &f);

// Translates bytes written by the program; appends the terminal's bytes to *out.
void output_filter_feed(OutputFilter &f, std::string_view in, std::string *out);

// Translates bytes typed on the terminal; appends the program's bytes to *out.
// Bytes of an unfinished sequence stay pending.
void input_filter_feed(InputFilter &f, std::string_view in, std::string *out);

// Returns true when bytes of an unfinished key sequence are pending.
bool input_filter_pending(const InputFilter &f);

// Sends the pending bytes on unchanged (a lone Esc, or a cut-off sequence).
void input_filter_flush(InputFilter &f, std::string *out);
