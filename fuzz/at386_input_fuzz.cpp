// Fuzz target: at386term's input filter.  Any bytes typed give the same
// program bytes however the reads are cut; after a flush nothing is pending;
// bytes without an Esc pass unchanged but for Backspace.
//
// Input: a byte that chooses how the stream is cut, then the stream.
#include <string>

#include "fuzz/fuzz_support.h"
#include "tools/at386_translate.h"

// One run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    unsigned cut = data[0];
    std::string_view in(reinterpret_cast<const char *>(data + 1), size - 1);

    InputFilter whole, pieces;
    std::string out_whole, out_pieces;
    input_filter_feed(whole, in, &out_whole);
    size_t at = 0;
    while (at < in.size()) {
        cut = cut * 1103515245u + 12345u;
        size_t n = 1 + (cut >> 16) % 9;
        std::string_view piece = in.substr(at, n);
        input_filter_feed(pieces, piece, &out_pieces);
        at += piece.size();
    }
    FUZZ_CHECK(out_whole == out_pieces && whole.pending == pieces.pending,
               "the translation depends on how the reads are cut");
    FUZZ_CHECK(input_filter_pending(whole) == !whole.pending.empty(), "input_filter_pending is wrong");
    input_filter_flush(whole, &out_whole);
    FUZZ_CHECK(!input_filter_pending(whole), "bytes are pending after a flush");
    if (in.find('\x1b') == std::string_view::npos) {
        std::string want(in);
        for (char &c : want)
            if (c == '\x7f')
                c = '\b';
        FUZZ_CHECK(out_whole == want, "bytes without an Esc were changed");
    }
    return 0;
}
