// The lifecycle every element kind shares: menus, lists, grids and panels
// each keep their open records on a stack of their own.
//
// Internal to screen/.  An element is opened over the caller's record and
// pushed; run and close act on the most recently opened one.  An element
// opened while the stack is full (or while an earlier one of its kind was not
// shown) is not shown: it is only counted as hidden, so that opening and
// closing stay paired; its run returns KEY_EXIT as if the user had cancelled
// and its close draws nothing.
#pragma once

#include <cstdint>

#include "screen/window.h"

constexpr int ELEMENT_STACK_SIZE = 20;

struct ElementStack {
    void *records[ELEMENT_STACK_SIZE];  // the open records, the most recent last
    int count;                          // records on the stack
    int hidden;                         // elements opened past the stack
};

// For an element being opened: true when it is to be shown (the caller draws
// it and pushes it); false when it has been counted as hidden.
bool element_admit(ElementStack &stack);
// Pushes the record of an element that element_admit let through.
void element_push(ElementStack &stack, void *record);
// The record a run acts on.  Null when there is none to run, with result set
// to KEY_EXIT when the most recent element is hidden and -1 when none is open.
void *element_top(const ElementStack &stack, int &result);
// Closes the most recent element: a hidden one is uncounted and null is
// returned, as when none is open; otherwise its record is popped and returned.
void *element_pop(ElementStack &stack);
// Where a run starts: keeps current when stoppable says the run can stop on
// it, else takes the first that it can, else index 0 (current out of 0 to
// count - 1 counts as 0).  False when the run can stop on none.
bool element_find_stop(int32_t &current, int count, bool (*stoppable)(const void *record, int index),
                       const void *record);
// The run of an element with nothing to stop on: the caller only wants a
// key, Esc returned as KEY_EXIT; with poll -1 when none came within 0.2 s.
KeyCode element_only_key(bool poll);
// True when none of the count value buffers is null.
bool element_values_present(char *const *values, int count);
// Number of elements open, hidden ones included.
int element_depth(const ElementStack &stack);
// Redraws what lay under an element's window and gives the record back;
// nothing for a null window.
void element_close_window(Window *w);
