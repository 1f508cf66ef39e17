// The element stacks shared by menus, lists, grids and panels.
#include "screen/element.h"

// Admits an element being opened, or counts it as hidden.
bool element_admit(ElementStack &stack)
{
    if (stack.hidden > 0 || stack.count >= ELEMENT_STACK_SIZE) {
        stack.hidden++;
        return false;
    }
    return true;
}

// Pushes an admitted element's record.
void element_push(ElementStack &stack, void *record)
{
    stack.records[stack.count++] = record;
}

// The record the run acts on, or null with the run's result.
void *element_top(const ElementStack &stack, int &result)
{
    if (stack.hidden > 0) {
        result = KEY_EXIT;
        return nullptr;
    }
    if (stack.count == 0) {
        result = -1;
        return nullptr;
    }
    return stack.records[stack.count - 1];
}

// Pops the most recent element, or uncounts a hidden one.
void *element_pop(ElementStack &stack)
{
    if (stack.hidden > 0) {
        stack.hidden--;
        return nullptr;
    }
    if (stack.count == 0)
        return nullptr;
    return stack.records[--stack.count];
}

// Keeps or finds the first index the run can stop on.
bool element_find_stop(int32_t &current, int count, bool (*stoppable)(const void *record, int index),
                       const void *record)
{
    if (current < 0 || current >= count)
        current = 0;
    if (!stoppable(record, current)) {
        for (int i = 0; i < count; i++) {
            if (stoppable(record, i)) {
                current = i;
                break;
            }
        }
    }
    return stoppable(record, current);
}

// Waits for the one key the caller wants.
KeyCode element_only_key(bool poll)
{
    KeyCode key = poll ? poll_key() : get_key();
    return key == KEY_ESC ? KEY_EXIT : key;
}

// True when every value buffer is there.
bool element_values_present(char *const *values, int count)
{
    for (int i = 0; i < count; i++)
        if (!values[i])
            return false;
    return true;
}

// Number of elements open.
int element_depth(const ElementStack &stack)
{
    return stack.count + stack.hidden;
}

// Redraws what lay under the window and releases it.
void element_close_window(Window *w)
{
    if (!w)
        return;
    window_restore_under(w);
    window_release(w);
}
