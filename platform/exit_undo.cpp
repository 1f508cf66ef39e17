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
UndoSlot fault_slots[UNDO_SLOTS];
unsigned long undo_count;
const char *volatile exit_why = nullptr;

// Registers an action in slots.
int push_into(UndoSlot *slots, ExitUndo action, void *arg)
{
    for (int i = 0; i < UNDO_SLOTS; i++) {
        UndoSlot &s = slots[i];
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

// Takes an action of slots away.
void pop_from(UndoSlot *slots, int slot)
{
    if (slot < 0 || slot >= UNDO_SLOTS)
        return;
    slots[slot].armed = 0;
    slots[slot].action = nullptr;
}

// Runs what slots hold, the latest registered first.
void run_all(UndoSlot *slots)
{
    for (;;) {
        int latest = -1;
        for (int i = 0; i < UNDO_SLOTS; i++)
            if (slots[i].armed && (latest < 0 || slots[i].order > slots[latest].order))
                latest = i;
        if (latest < 0)
            return;
        UndoSlot &s = slots[latest];
        s.armed = 0;
        ExitUndo action = s.action;
        void *arg = s.arg;
        s.action = nullptr;
        if (action != nullptr)
            action(arg);
    }
}

}  // namespace

// Registers an action.
int exit_undo_push(ExitUndo action, void *arg)
{
    return push_into(undo_slots, action, arg);
}

// Takes an action away.
void exit_undo_pop(int slot)
{
    pop_from(undo_slots, slot);
}

// Runs what is registered.
void exit_undo_run()
{
    run_all(undo_slots);
}

// Registers an action for a fault.
int exit_undo_push_fault(ExitUndo action, void *arg)
{
    return push_into(fault_slots, action, arg);
}

// Takes a fault action away.
void exit_undo_pop_fault(int slot)
{
    pop_from(fault_slots, slot);
}

// Runs the fault actions.
void exit_undo_run_fault()
{
    run_all(fault_slots);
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
