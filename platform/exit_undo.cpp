// The registry of what the exit must undo: a few fixed slots, each armed
// last when registered and disarmed first when taken away or run.
#include "platform/exit_undo.h"

#include <csignal>

namespace {

constexpr int UNDO_SLOTS = 8;

struct UndoSlot {
    ExitUndo action;
    void *arg;
    unsigned long order;  // when it was registered
    volatile sig_atomic_t armed;
};

UndoSlot undo_slots[UNDO_SLOTS];
unsigned long undo_count;
const char *volatile exit_why = nullptr;

}  // namespace

// Registers an action.
int exit_undo_push(ExitUndo action, void *arg)
{
    for (int i = 0; i < UNDO_SLOTS; i++) {
        UndoSlot &s = undo_slots[i];
        if (s.armed || s.action != nullptr)
            continue;
        s.action = action;
        s.arg = arg;
        s.order = ++undo_count;
        s.armed = 1;
        return i;
    }
    return -1;
}

// Takes an action away.
void exit_undo_pop(int slot)
{
    if (slot < 0 || slot >= UNDO_SLOTS)
        return;
    undo_slots[slot].armed = 0;
    undo_slots[slot].action = nullptr;
}

// Runs what is registered.
void exit_undo_run()
{
    for (;;) {
        int latest = -1;
        for (int i = 0; i < UNDO_SLOTS; i++)
            if (undo_slots[i].armed && (latest < 0 || undo_slots[i].order > undo_slots[latest].order))
                latest = i;
        if (latest < 0)
            return;
        UndoSlot &s = undo_slots[latest];
        s.armed = 0;
        ExitUndo action = s.action;
        void *arg = s.arg;
        s.action = nullptr;
        if (action != nullptr)
            action(arg);
    }
}

// Notes why the program ends.
void exit_undo_note(const char *why)
{
    exit_why = why;
}

// Why the program ends.
const char *exit_undo_why()
{
    const char *why = exit_why;
    return why != nullptr ? why : "the program ended";
}
