// The AT386 console's repertoire of controls: what of the translated output
// the screen model is given, each control whole and within the screen.
#include "tools/console_controls.h"

#include <algorithm>

#include "tools/cell_screen.h"
#include "tools/utf8.h"

namespace {

// Largest number a parameter holds.
constexpr int MAX_PARAM_VALUE = 9999;
// The replacement character, shown for ill-formed UTF-8.
constexpr uint32_t REPLACEMENT = 0xFFFD;

// Appends a decoded character: a C1 control is left out.
void put_char(uint32_t ch, std::string *out)
{
    if (ch >= 0x80 && ch < 0xA0)
        return;
    append_utf8(ch, out);
}

// Appends a control character that the console carries out; the others are
// left out.
void put_control(unsigned char b, std::string *out)
{
    if (b >= 0x07 && b <= 0x0D)
        out->push_back(static_cast<char>(b));  // BEL BS HT LF VT FF CR
}

// Starts reading a UTF-8 character at its first byte; an impossible first
// byte is shown as U+FFFD at once.
void start_utf8(ConsoleControls &c, unsigned char b, std::string *out)
{
    c.low = 0x80;
    c.high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        c.code = b & 0x1F;
        c.need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        c.code = b & 0x0F;
        c.need = 2;
        if (b == 0xE0)
            c.low = 0xA0;  // no overlong form
        if (b == 0xED)
            c.high = 0x9F;  // no surrogate
    } else if (b >= 0xF0 && b <= 0xF4) {
        c.code = b & 0x07;
        c.need = 3;
        if (b == 0xF0)
            c.low = 0x90;  // no overlong form
        if (b == 0xF4)
            c.high = 0x8F;  // nothing beyond U+10FFFF
    } else {
        append_utf8(REPLACEMENT, out);
    }
}

// Takes one byte from 0x80 of text.
void text_byte(ConsoleControls &c, unsigned char b, std::string *out)
{
    if (c.need == 0) {
        start_utf8(c, b, out);
        return;
    }
    if (b < c.low || b > c.high) {
        c.need = 0;  // the character is cut off: shown as U+FFFD, and b starts anew
        append_utf8(REPLACEMENT, out);
        start_utf8(c, b, out);
        return;
    }
    c.code = c.code << 6 | (b & 0x3F);
    c.low = 0x80;
    c.high = 0xBF;
    if (--c.need == 0)
        put_char(c.code, out);
}

// Ends a UTF-8 character cut off by a byte below 0x80.
void cut_utf8(ConsoleControls &c, std::string *out)
{
    if (c.need > 0) {
        c.need = 0;
        append_utf8(REPLACEMENT, out);
    }
}

// Starts an escape sequence.
void start_escape(ConsoleControls &c)
{
    c.state = ControlState::escape;
    c.intermediate = false;
}

// Starts a CSI sequence.
void start_csi(ConsoleControls &c)
{
    c.state = ControlState::csi;
    c.bad = false;
    c.sub = false;
    c.marker = 0;
    c.count = 1;
    c.params[0] = -1;
}

// Returns parameter i, or fallback where none (or 0, for a count) was given.
int param(const ConsoleControls &c, int i, int fallback)
{
    if (i >= c.count || c.params[i] < 0)
        return fallback;
    return c.params[i];
}

// Appends ESC [ n final.
void put_csi(int n, char final, std::string *out)
{
    out->append("\x1b[");
    out->append(std::to_string(n));
    out->push_back(final);
}

// Returns the count of parameter 0 (1 where none or 0 was given), at most limit.
int count_param(const ConsoleControls &c, int limit)
{
    return std::clamp(param(c, 0, 1), 1, limit);
}

// Returns true when the sequence has at most n parameters.
bool at_most(const ConsoleControls &c, int n)
{
    return c.count <= n;
}

// Appends the kept parameters of an SGR sequence in its plain form.
void put_sgr(const ConsoleControls &c, std::string *out)
{
    std::string kept;
    auto keep = [&](int v) {
        if (!kept.empty())
            kept.push_back(';');
        kept.append(std::to_string(v));
    };
    for (int i = 0; i < c.count; i++) {
        int v = std::max(c.params[i], 0);
        if (v == 38 || v == 48 || v == 58) {
            int kind = param(c, i + 1, -1);
            int values = kind == 5 ? 1 : kind == 2 ? 3 : -1;
            bool ok = values > 0 && i + 1 + values < c.count;
            for (int k = 0; ok && k < values; k++)
                ok = c.params[i + 2 + k] >= 0 && c.params[i + 2 + k] <= 255;
            if (!ok)
                break;  // what follows would be read as colours: left out with it
            for (int k = 0; v != 58 && k < 2 + values; k++)
                keep(std::max(c.params[i + k], 0));  // the underline's colour (58) is left out
            i += 1 + values;
            continue;
        }
        bool known = (v <= 9) || (v >= 21 && v <= 49) || (v >= 90 && v <= 97) || (v >= 100 && v <= 107);
        if (known)
            keep(v);
    }
    if (kept.empty() && c.count > 0)
        return;
    out->append("\x1b[");
    out->append(kept);
    out->push_back('m');
}

// Appends the modes of an SM or RM sequence (final h or l) that the console
// knows, one sequence each.
void put_modes(const ConsoleControls &c, char final, std::string *out)
{
    for (int i = 0; i < c.count; i++) {
        int v = c.params[i];
        if (c.marker == 0 && v == 4) {
            put_csi(4, final, out);
        } else if (c.marker == '?' && (v == 7 || v == 25)) {
            out->append("\x1b[?");
            out->append(std::to_string(v));
            out->push_back(final);
        }
    }
}

// Appends the plain form of a complete CSI sequence of the repertoire.
void dispatch_csi(const ConsoleControls &c, char final, std::string *out)
{
    if (c.bad)
        return;
    if (final == 'h' || final == 'l') {
        put_modes(c, final, out);
        return;
    }
    if (c.marker != 0)
        return;
    switch (final) {
    case '@':  // insert characters
    case 'C':  // cursor forward
    case 'D':  // cursor back
    case 'G':  // to column
    case 'I':  // tab forward
    case 'P':  // delete characters
    case 'X':  // erase characters
    case 'Z':  // tab back
    case '`':  // to column
    case 'a':  // cursor forward
        if (at_most(c, 1))
            put_csi(count_param(c, CELL_COLS), final, out);
        return;
    case 'A':  // cursor up
    case 'B':  // cursor down
    case 'E':  // next line
    case 'F':  // previous line
    case 'L':  // insert lines
    case 'M':  // delete lines
    case 'S':  // scroll up
    case 'T':  // scroll down
    case 'd':  // to row
    case 'e':  // cursor down
        if (at_most(c, 1))
            put_csi(count_param(c, CELL_ROWS), final, out);
        return;
    case 'H':
    case 'f':
        if (at_most(c, 2)) {
            out->append("\x1b[");
            out->append(std::to_string(std::clamp(param(c, 0, 1), 1, CELL_ROWS)));
            out->push_back(';');
            out->append(std::to_string(std::clamp(param(c, 1, 1), 1, CELL_COLS)));
            out->push_back(final);
        }
        return;
    case 'J':  // erase in display
    case 'K':  // erase in line
        if (at_most(c, 1) && param(c, 0, 0) <= 2)
            put_csi(param(c, 0, 0), final, out);
        return;
    case 'g':  // clear tab stops
        if (at_most(c, 1) && (param(c, 0, 0) == 0 || param(c, 0, 0) == 3))
            put_csi(param(c, 0, 0), final, out);
        return;
    case 'n':  // status report
        if (at_most(c, 1) && (param(c, 0, 0) == 5 || param(c, 0, 0) == 6))
            put_csi(param(c, 0, 0), final, out);
        return;
    case 'c':  // device attributes
        if (at_most(c, 1) && param(c, 0, 0) == 0)
            out->append("\x1b[c");
        return;
    case 's':  // cursor saved
    case 'u':  // cursor restored
        if (at_most(c, 1) && param(c, 0, -1) < 0) {
            out->append("\x1b[");
            out->push_back(final);
        }
        return;
    case 'm':
        put_sgr(c, out);
        return;
    default:
        return;  // not the console's (REP, scrolling regions, window operations ...)
    }
}

// Takes one byte of a CSI sequence.
void csi_byte(ConsoleControls &c, unsigned char b, std::string *out)
{
    if (b >= '0' && b <= '9') {
        if (c.sub || c.count > MAX_CONTROL_PARAMS)
            return;
        int &v = c.params[c.count - 1];
        v = std::min((v < 0 ? 0 : v) * 10 + (b - '0'), MAX_PARAM_VALUE);
    } else if (b == ':') {
        c.sub = true;
    } else if (b == ';') {
        c.sub = false;
        if (c.count <= MAX_CONTROL_PARAMS)
            c.count++;
        if (c.count <= MAX_CONTROL_PARAMS)
            c.params[c.count - 1] = -1;
    } else if (b >= 0x3C && b <= 0x3F) {
        bool first = c.count == 1 && c.params[0] < 0 && !c.sub && c.marker == 0;
        if (first)
            c.marker = static_cast<char>(b);
        else
            c.bad = true;
    } else if (b >= 0x20 && b <= 0x2F) {
        c.bad = true;  // intermediate bytes: none of the console's sequences has them
    } else if (b >= 0x40 && b <= 0x7E) {
        c.count = std::min(c.count, MAX_CONTROL_PARAMS);
        dispatch_csi(c, static_cast<char>(b), out);
        c.state = ControlState::ground;
    }
    // DEL and bytes from 0x80 are left out; the sequence goes on.
}

// Takes one byte after ESC (and its intermediate bytes).
void escape_byte(ConsoleControls &c, unsigned char b, std::string *out)
{
    if (b >= 0x20 && b <= 0x2F) {
        c.intermediate = true;
        return;
    }
    if (b < 0x30 || b > 0x7E)
        return;  // DEL and bytes from 0x80 are left out; the sequence goes on
    c.state = ControlState::ground;
    if (c.intermediate)
        return;  // character sets and the like: not the console's
    switch (b) {
    case '[':
        start_csi(c);
        return;
    case ']':
    case 'P':
    case 'X':
    case '^':
    case '_':
        c.state = ControlState::string;
        return;
    case '7':
    case '8':
    case 'D':
    case 'E':
    case 'H':
    case 'M':
    case 'c':
        out->push_back('\x1b');
        out->push_back(static_cast<char>(b));
        return;
    default:
        return;
    }
}

}  // namespace

// Puts the filter into its initial state.
void console_controls_reset(ConsoleControls &c)
{
    c = ConsoleControls{};
    c.state = ControlState::ground;
}

// Filters bytes of the translated output.
void console_controls_feed(ConsoleControls &c, std::string_view in, std::string *out)
{
    for (size_t i = 0; i < in.size(); i++) {
        if (c.state == ControlState::ground && c.need == 0) {
            // A run of printable ASCII passes as it is.
            size_t end = i;
            while (end < in.size() && in[end] >= 0x20 && in[end] < 0x7F)
                end++;
            out->append(in.substr(i, end - i));
            i = end;
            if (i == in.size())
                break;
        }
        char ch = in[i];
        unsigned char b = static_cast<unsigned char>(ch);
        if (c.state == ControlState::ground && b >= 0x80) {
            text_byte(c, b, out);
            continue;
        }
        cut_utf8(c, out);
        if (c.state == ControlState::string_escape) {
            c.state = ControlState::ground;  // ESC \ ends the control string
            if (b == '\\')
                continue;
            start_escape(c);  // an ESC with anything else ends it too and starts a sequence
        }
        if (c.state == ControlState::string) {
            // A control string, left out, ends at BEL, CAN, SUB or ESC.
            if (b == 0x07 || b == 0x18 || b == 0x1A)
                c.state = ControlState::ground;
            else if (b == 0x1B)
                c.state = ControlState::string_escape;
            continue;
        }
        if (b == 0x1B) {
            start_escape(c);
        } else if (b == 0x18 || b == 0x1A) {
            c.state = ControlState::ground;
        } else if (b < 0x20) {
            put_control(b, out);  // also inside a sequence, which goes on
        } else if (c.state == ControlState::escape) {
            escape_byte(c, b, out);
        } else if (c.state == ControlState::csi) {
            csi_byte(c, b, out);
        } else if (b < 0x7F) {
            out->push_back(ch);
        }
    }
}
