// The key help of the port monitoring screens: F1 shows a box with the keys
// of the screen it is pressed on.
#pragma once

// Shows a message box titled title with one line per key text (the list
// ends at a null), waits for a key and removes the box.
void show_key_help(const char *title, const char *const *lines);

// The key texts of the port monitor and of the port status view.
extern const char *const monitor_help_lines[];
extern const char *const status_help_lines[];
