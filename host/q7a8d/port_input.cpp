// Port input: termio's rules for bad characters, breaks and 0377.
#include "host/q7a8d/port_input.h"

#include <cstring>

namespace {

// True when a port's program reads raw with PARMRK, so that the marks can
// be passed as written under EXTPROC.
bool wants_extproc(const struct termios &t)
{
    return (t.c_iflag & PARMRK) && !(t.c_iflag & (ISTRIP | IUCLC | IGNCR | ICRNL | INLCR | IXON)) &&
           !(t.c_lflag & (ICANON | ISIG | ECHO));
}

}  // namespace

// The input modes of a port, EXTPROC set as they ask.
PortInput port_input(int master, const struct termios &t)
{
    bool has = (t.c_lflag & EXTPROC) != 0;
    if (wants_extproc(t) == has)
        return PortInput{t.c_iflag, t.c_lflag, has, false};
    // t may be a moment old: the change is made to the modes as they are
    // now, so that it undoes nothing a program set meanwhile.
    struct termios u;
    if (tcgetattr(master, &u) != 0)
        return PortInput{t.c_iflag, t.c_lflag, has, false};
    has = (u.c_lflag & EXTPROC) != 0;
    bool want = wants_extproc(u);
    if (want != has) {
        if (want)
            u.c_lflag |= EXTPROC;
        else
            u.c_lflag &= ~static_cast<tcflag_t>(EXTPROC);
        if (tcsetattr(master, TCSANOW, &u) == 0)
            has = want;
    }
    return PortInput{u.c_iflag, u.c_lflag, has, true};
}

// True when nothing arriving needs a change.
bool input_passes(const PortInput &in, const unsigned char *data, const unsigned char *flag, size_t n)
{
    if (flag)
        for (size_t i = 0; i < n; i++)
            if (flag[i] != RX_NONE)
                return false;
    return !in.marks || !memchr(data, 0377, n);
}

namespace {

// What the reader gets of one arriving character c, f its error: its bytes
// (at most 3) into out.  Returns their number (0: not given).
size_t mark_one(const PortInput &in, unsigned char c, unsigned char f, unsigned char *out)
{
    size_t k = 0;
    if (f == RX_BREAK) {
        if (in.iflag & (IGNBRK | BRKINT))
            return 0;
        if (in.marks) {
            out[k++] = 0377;
            out[k++] = 0;
        }
        out[k++] = 0;
        return k;
    }
    if (f != RX_NONE) {
        if (in.iflag & IGNPAR)
            return 0;
        if (in.iflag & INPCK) {
            if (in.marks) {
                out[k++] = 0377;
                out[k++] = 0;
                out[k++] = c;
            } else {
                out[k++] = 0;
            }
            return k;
        }
    }
    if (in.marks && c == 0377)
        out[k++] = 0377;
    out[k++] = c;
    return k;
}

}  // namespace

// What the reader gets of n arriving characters.
size_t mark_input(const PortInput &in, const unsigned char *data, const unsigned char *flag, size_t n,
                  unsigned char *out, unsigned char *starts)
{
    size_t k = 0;
    for (size_t i = 0; i < n; i++) {
        size_t m = mark_one(in, data[i], flag ? flag[i] : static_cast<unsigned char>(RX_NONE), out + k);
        for (size_t b = 0; b < m; b++)
            starts[k + b] = b == 0 ? 1 : 0;
        k += m;
    }
    return k;
}
