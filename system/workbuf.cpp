// The work buffer: one 65535-byte block handed out in last-in, first-out order.
#include "system/workbuf.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Prints a failure message on standard output (the hook's default).
int print_notice(const char *text)
{
    fputs(text, stdout);
    fputc('\n', stdout);
    fflush(stdout);
    return 0;
}

// Ends the process (the hook's default).
void plain_exit()
{
    exit(0);
}

}  // namespace

int (*work_notice)(const char *text) = print_notice;
void (*work_exit)() = plain_exit;

namespace {

char *work_base = nullptr;
uint32_t work_fill = 0;

}  // namespace

// Takes the block from the system allocator.
void work_buffer_init()
{
    work_fill = 0;
    if (work_base != nullptr)
        return;
    work_base = static_cast<char *>(malloc(WORK_BUFFER_SIZE));
    if (work_base == nullptr) {
        fputs("Cannot malloc memory !\n", stdout);
        fflush(stdout);
        work_exit();
    }
}

// Gives the block back to the system allocator.
void work_buffer_free()
{
    free(work_base);
    work_base = nullptr;
    work_fill = 0;
}

// Reads the fill.
uint32_t work_mark()
{
    return work_fill;
}

// Hands out n zero bytes at the fill.
void *work_alloc(int32_t n)
{
    if (work_base == nullptr || n < 0 ||
        static_cast<uint64_t>(work_fill) + static_cast<uint64_t>(n) > WORK_BUFFER_SIZE) {
        work_notice("Not Enough Memory !");
        work_exit();
        return nullptr;
    }
    char *p = work_base + work_fill;
    work_fill += static_cast<uint32_t>(n);
    if (n > 0)
        memset(p, 0, static_cast<size_t>(n));
    return p;
}

// Sets the fill back to an earlier mark.
void work_release(uint32_t mark)
{
    if (mark <= work_fill)
        work_fill = mark;
}

void *work_alloc_aligned(int32_t n, uint32_t align)
{
    uint32_t mark = work_mark();
    uint32_t misalign = align > 1 ? mark % align : 0;
    if (misalign != 0 && !work_alloc(static_cast<int32_t>(align - misalign)))
        return nullptr;
    void *p = work_alloc(n);
    if (!p)
        work_release(mark);
    return p;
}
