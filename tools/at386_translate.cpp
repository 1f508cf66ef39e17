// The console adapter's translations: program output with the graphics font
// turned into UTF-8 glyphs, and modern terminal keys turned into the AT386
// console's.  Byte streams only.
#include "tools/at386_translate.h"

#include <vector>

#include "tools/cp437.h"

namespace {

// Longest escape sequence held back; a longer one is passed on as it is.
constexpr size_t MAX_SEQ = 64;

// Splits the parameters of an SGR sequence at ';'.
std::vector<std::string> split_params(std::string_view params)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : params) {
        if (c == ';') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    out.push_back(cur);
    return out;
}

// Returns the number a parameter holds, or -1 when it is not plain digits.
int param_value(const std::string &p)
{
    if (p.empty())
        return 0;
    int v = 0;
    for (char c : p) {
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
        if (v > 9999)
            return 9999;
    }
    return v;
}

// Rewrites a complete SGR sequence (params between ESC [ and m): takes out
// 10 and 12, noting the font, and appends what is left.
void rewrite_sgr(OutputFilter &f, std::string_view params, std::string *out)
{
    if (params.empty()) {
        out->append("\x1b[m");
        return;
    }
    std::vector<std::string> list = split_params(params);
    std::string kept;
    size_t kept_count = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        int v = param_value(list[i]);
        size_t take = 1;  // parameters that belong together
        if ((v == 38 || v == 48 || v == 58) && i + 1 < list.size()) {
            int kind = param_value(list[i + 1]);
            take = kind == 5 ? 3 : kind == 2 ? 5 : 2;
        } else if (v == 10) {
            f.graphics = false;
            continue;
        } else if (v == 12) {
            f.graphics = true;
            continue;
        }
        for (size_t k = 0; k < take && i < list.size(); ++k, ++i) {
            if (kept_count++)
                kept.push_back(';');
            kept += list[i];
        }
        --i;
    }
    if (kept_count == 0)
        return;
    out->append("\x1b[");
    out->append(kept);
    out->push_back('m');
}

// Handles one output byte outside any escape sequence.
void out_ground(OutputFilter &f, unsigned char b, std::string *out)
{
    if (b == 0x1B) {
        f.state = OutState::escape;
        f.seq.assign(1, '\x1b');
    } else if (f.graphics && b >= 0x30 && b <= 0x7F) {
        out->append(cp437_utf8(static_cast<uint8_t>(b + 0x80)));
    } else {
        out->push_back(static_cast<char>(b));
    }
}

// Handles one output byte after ESC.
void out_escape(OutputFilter &f, unsigned char b, std::string *out)
{
    f.seq.push_back(static_cast<char>(b));
    switch (b) {
    case '[':
        f.state = OutState::csi;
        return;
    case ']':
        f.state = OutState::osc;
        break;
    case '(':
    case ')':
    case '*':
    case '+':
    case '#':
    case '%':
        f.state = OutState::skip_one;
        break;
    case 0x1B:
        out->push_back('\x1b');  // a doubled ESC: the first one stands alone
        f.seq.assign(1, '\x1b');
        return;
    case 'c':
        f.graphics = false;
        f.state = OutState::ground;
        break;
    default:
        f.state = OutState::ground;
        break;
    }
    out->append(f.seq);
    f.seq.clear();
}

// Handles one output byte inside ESC [ ... .
void out_csi(OutputFilter &f, unsigned char b, std::string *out)
{
    if (b >= 0x40 && b <= 0x7E) {
        bool priv = f.seq.size() > 2 && (f.seq[2] == '?' || f.seq[2] == '>' || f.seq[2] == '=' || f.seq[2] == '<');
        if (b == 'm' && !priv) {
            rewrite_sgr(f, std::string_view(f.seq).substr(2), out);
        } else {
            out->append(f.seq);
            out->push_back(static_cast<char>(b));
        }
        f.seq.clear();
        f.state = OutState::ground;
    } else if (b == 0x1B) {
        out->append(f.seq);  // abandoned sequence: pass what came
        f.seq.assign(1, '\x1b');
        f.state = OutState::escape;
    } else {
        f.seq.push_back(static_cast<char>(b));
        if (f.seq.size() > MAX_SEQ) {
            out->append(f.seq);
            f.seq.clear();
            f.state = OutState::ground;
        }
    }
}

// Appends the console's form of an SS3 key (ESC O final); false when the key
// is not one to translate.
bool map_ss3_key(char final, std::string *out)
{
    switch (final) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
        out->append("\x1b[");
        out->push_back(final);
        return true;
    case 'H':
        out->append("\x1b[H");
        return true;
    case 'F':
        out->append("\x1b[Y");
        return true;
    case 'P':
        out->append("\x1bOP");
        return true;
    default:
        return false;
    }
}

// Appends the console's form of a complete CSI key (params, final byte);
// false when the key is not one to translate.  The finals other than ~ mean
// what they mean after ESC O.
bool map_csi_key(std::string_view params, char final, std::string *out)
{
    if (final != '~')
        return map_ss3_key(final, out);
    std::string_view first = params.substr(0, params.find(';'));
    if (first == "1" || first == "7") {
        out->append("\x1b[H");
        return true;
    }
    if (first == "2") {
        out->append("\x1b[@");
        return true;
    }
    if (first == "3") {
        out->push_back('\x7f');
        return true;
    }
    if (first == "4" || first == "8") {
        out->append("\x1b[Y");
        return true;
    }
    if (first == "5") {
        out->append("\x1b[V");
        return true;
    }
    if (first == "6") {
        out->append("\x1b[U");
        return true;
    }
    if (first == "11") {
        out->append("\x1bOP");
        return true;
    }
    return false;
}

// Looks at the pending input sequence; appends its translation and empties it
// when it is complete.
void finish_if_complete(InputFilter &f, std::string *out)
{
    const std::string &p = f.pending;
    if (p.size() < 2)
        return;
    if (p[1] == 'O') {
        if (p.size() < 3)
            return;
        if (!map_ss3_key(p[2], out))
            out->append(p);
        f.pending.clear();
        return;
    }
    if (p[1] != '[') {  // ESC and a plain byte (Alt-key): passed as it is
        out->append(p);
        f.pending.clear();
        return;
    }
    if (p.size() < 3)
        return;
    if (p[2] == '[') {  // ESC [ [ A-E: function keys of the Linux console
        if (p.size() < 4)
            return;
        if (p[3] == 'A')
            out->append("\x1bOP");
        else
            out->append(p);
        f.pending.clear();
        return;
    }
    unsigned char last = static_cast<unsigned char>(p.back());
    if (last >= 0x40 && last <= 0x7E) {
        std::string_view params(p.data() + 2, p.size() - 3);
        if (!map_csi_key(params, static_cast<char>(last), out))
            out->append(p);
        f.pending.clear();
    } else if (p.size() > MAX_SEQ) {
        out->append(p);
        f.pending.clear();
    }
}

}  // namespace

// Puts the output filter into its initial state.
void output_filter_reset(OutputFilter &f)
{
    f.state = OutState::ground;
    f.graphics = false;
    f.seq.clear();
}

// Translates bytes written by the program.
void output_filter_feed(OutputFilter &f, std::string_view in, std::string *out)
{
    for (size_t i = 0; i < in.size(); i++) {
        if (f.state == OutState::ground && !f.graphics) {
            // Text in the normal font passes as it is, up to the next Esc.
            size_t esc = in.find('\x1b', i);
            size_t end = esc == std::string_view::npos ? in.size() : esc;
            out->append(in.substr(i, end - i));
            i = end;
            if (i == in.size())
                break;
        }
        char ch = in[i];
        unsigned char b = static_cast<unsigned char>(ch);
        switch (f.state) {
        case OutState::ground:
            out_ground(f, b, out);
            break;
        case OutState::escape:
            out_escape(f, b, out);
            break;
        case OutState::csi:
            out_csi(f, b, out);
            break;
        case OutState::skip_one:
            out->push_back(ch);
            f.state = OutState::ground;
            break;
        case OutState::osc:
            out->push_back(ch);
            if (b == 0x07)
                f.state = OutState::ground;
            if (b == 0x1B)
                f.state = OutState::osc_escape;
            break;
        case OutState::osc_escape:
            out->push_back(ch);
            f.state = b == '\\' ? OutState::ground : OutState::osc;
            break;
        }
    }
}

// Translates bytes typed on the terminal.
void input_filter_feed(InputFilter &f, std::string_view in, std::string *out)
{
    for (char ch : in) {
        if (!f.pending.empty()) {
            if (ch == '\x1b' && f.pending == "\x1b") {
                out->push_back('\x1b');  // Esc typed twice: the first stands alone
                continue;
            }
            f.pending.push_back(ch);
            finish_if_complete(f, out);
        } else if (ch == '\x1b') {
            f.pending.assign(1, ch);
        } else if (ch == '\x7f') {
            out->push_back('\b');
        } else {
            out->push_back(ch);
        }
    }
}

// Returns true when bytes of an unfinished key sequence are pending.
bool input_filter_pending(const InputFilter &f)
{
    return !f.pending.empty();
}

// Sends the pending bytes on unchanged.
void input_filter_flush(InputFilter &f, std::string *out)
{
    out->append(f.pending);
    f.pending.clear();
}
