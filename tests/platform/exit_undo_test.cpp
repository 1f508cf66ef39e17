// The exit's registry of what must be undone: each registered action runs
// once, the latest first; one taken away never runs.
#include <gtest/gtest.h>

#include <string>

#include "platform/exit_undo.h"

namespace {

std::string ran;

// Notes its argument's letter.
void note(void *arg)
{
    ran += *static_cast<const char *>(arg);
}

TEST(ExitUndo, RunsWhatIsStillRegisteredOnceLatestFirst)
{
    static const char a = 'a', b = 'b', c = 'c', d = 'd';
    ran.clear();
    int sa = exit_undo_push(note, const_cast<char *>(&a));
    int sb = exit_undo_push(note, const_cast<char *>(&b));
    exit_undo_pop(sa);
    // The freed slot is taken again; what is registered later still runs first.
    int sc = exit_undo_push(note, const_cast<char *>(&c));
    int sd = exit_undo_push(note, const_cast<char *>(&d));
    EXPECT_GE(sb, 0);
    EXPECT_GE(sc, 0);
    EXPECT_GE(sd, 0);
    exit_undo_pop(-1);
    exit_undo_run();
    EXPECT_EQ(ran, "dcb");
    exit_undo_run();
    EXPECT_EQ(ran, "dcb");
    // A slot taken away after its run is no one else's loss.
    exit_undo_pop(sb);
}

TEST(ExitUndo, AFullRegistrySaysSo)
{
    static const char x = 'x';
    ran.clear();
    int last = 0;
    for (int i = 0; i < 8; i++)
        last = exit_undo_push(note, const_cast<char *>(&x));
    EXPECT_GE(last, 0);
    EXPECT_EQ(exit_undo_push(note, const_cast<char *>(&x)), -1);
    exit_undo_run();
    EXPECT_EQ(ran, "xxxxxxxx");
    EXPECT_GE(exit_undo_push(note, const_cast<char *>(&x)), 0);
    exit_undo_run();
}

}  // namespace
