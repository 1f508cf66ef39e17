// Fuzz target: the tunables file.  The reader takes any text as space.c; what
// it leaves in the configuration record, and any record at all, must come
// back the same after the writer's file is read again.
//
// Input: the text of space.c, then (after a NUL) the bytes of a record.
#include <cstring>

#include "config/boards.h"
#include "config/tunables.h"
#include "fuzz/fuzz_support.h"
#include "system/workbuf.h"

namespace {

const char *const host_dirs[] = {"etc/conf/pack.d/q7a8", nullptr};

// Name of the first field in which two records differ, or nullptr.
const char *differing_field(const BoardConfigRecord &a, const BoardConfigRecord &b)
{
#define SAME(field)                                                                                                    \
    if (memcmp(a.field, b.field, sizeof a.field) != 0)                                                                 \
    return #field
    SAME(baseAddr);
    SAME(irq);
    SAME(RTSCTSflow);
    SAME(PciInfo);
    SAME(boardType);
    SAME(HighBaudrate);
    SAME(RxFifo);
    SAME(TxFifo);
#undef SAME
    return nullptr;
}

// Writes BoardConfig, reads it back over a record of other values and checks
// that every field came back.
void check_round_trip(const char *what)
{
    BoardConfigRecord want = BoardConfig;
    FUZZ_CHECK(write_driver_config() == 0, "%s: the tunables file could not be written", what);
    static char text[DRIVER_CONFIG_MAX];
    int length = format_driver_config(text, sizeof text);
    FUZZ_CHECK(length > 0, "%s: format_driver_config failed", what);
    std::string file;
    FUZZ_CHECK(fuzz_get(DRIVER_CONFIG_PATH, file), "%s: the written file cannot be read", what);
    FUZZ_CHECK(file == std::string_view(text, static_cast<size_t>(length)), "%s: the file is not the formatted text",
               what);
    // Every byte different from what was written, so that a field the
    // reader skips shows.
    for (size_t i = 0; i < sizeof BoardConfig; i++)
        reinterpret_cast<uint8_t *>(&BoardConfig)[i] = static_cast<uint8_t>(~reinterpret_cast<uint8_t *>(&want)[i]);
    read_driver_config();
    const char *field = differing_field(BoardConfig, want);
    FUZZ_CHECK(field == nullptr, "%s: %s does not read back as written", what, field);
}

}  // namespace

// One run: the reader on the input's text, then both round trips.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_host_init(host_dirs);
    std::vector<std::string_view> parts = fuzz_parts(data, size, 2);

    fuzz_put(DRIVER_CONFIG_PATH, parts[0]);
    set_config_defaults();
    uint32_t mark = work_mark();
    read_driver_config();
    FUZZ_CHECK(work_mark() == mark, "the reader kept work-buffer space");
    check_round_trip("record read from the input");

    BoardConfigRecord record;
    memset(&record, 0, sizeof record);
    if (!parts[1].empty())
        memcpy(&record, parts[1].data(), parts[1].size() < sizeof record ? parts[1].size() : sizeof record);
    for (uint8_t &flow : record.RTSCTSflow)
        flow = flow != 0;
    BoardConfig = record;
    check_round_trip("record from the input's bytes");
    return 0;
}
