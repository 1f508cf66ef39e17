// Fuzz target: at386term's output filter.  Any bytes the program writes give
// the same terminal bytes and the same filter state however the writes are
// cut; bytes without an Esc in the normal font pass unchanged.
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

    OutputFilter whole, pieces;
    output_filter_reset(whole);
    output_filter_reset(pieces);
    std::string out_whole, out_pieces;
    output_filter_feed(whole, in, &out_whole);
    size_t at = 0;
    while (at < in.size()) {
        cut = cut * 1103515245u + 12345u;
        size_t n = 1 + (cut >> 16) % 9;
        std::string_view piece = in.substr(at, n);
        output_filter_feed(pieces, piece, &out_pieces);
        at += piece.size();
    }
    FUZZ_CHECK(out_whole == out_pieces, "the output depends on how the writes are cut");
    FUZZ_CHECK(whole.state == pieces.state && whole.graphics == pieces.graphics && whole.seq == pieces.seq,
               "the filter state depends on how the writes are cut");
    if (in.find('\x1b') == std::string_view::npos)
        FUZZ_CHECK(out_whole == in, "bytes without an Esc were changed in the normal font");
    return 0;
}
