// The colour pairs of the window kit, by what they show.
//
// A pair is two SGR values sent one after the other (set_color): the first
// picks the text's colour or attribute, the second the background.  Every
// element is white on blue; values that can be changed are bright, the
// highlighted item is in reverse video, items that cannot be chosen are in
// the console's normal attribute.  A second value of COLOR_FIRST_ONLY sends
// the first alone, which keeps the background already set.
#pragma once

constexpr int COLOR_PLAIN = 0;      // the normal attribute: disabled items, dim texts
constexpr int COLOR_FIELD = 1;      // bright: editable values, the cursor field
constexpr int COLOR_BLINK = 5;      // blinking: "please wait" texts
constexpr int COLOR_HIGHLIGHT = 7;  // reverse video: the highlighted item or cell
constexpr int COLOR_TITLE = 33;     // yellow: the title of a titled message box
constexpr int COLOR_BAR_TEXT = 34;  // blue text: the terminal's status bar
constexpr int COLOR_TEXT = 37;      // white text: frames, labels, shown values
constexpr int COLOR_BLACK = 40;     // black background: the screen left at the end
constexpr int COLOR_BACK = 44;      // blue background of every element
constexpr int COLOR_BAR_BACK = 47;  // white background: the terminal's status bar

constexpr int COLOR_FIRST_ONLY = -1;  // as a second value: only the first is sent
