// SPDX-License-Identifier: MIT
// Which Windows console input events end a key wait.
#include <gtest/gtest.h>

#include "key_classify.h"

namespace {

// One row holds the fields passed to KeyEndsWait, the expected answer, and a label printed when
// that answer differs.
struct ConsoleEvent {
    const char *what;
    unsigned type;
    int keyDown;
    unsigned virtualKey;
    unsigned character;
    unsigned long controlKeys;
    int endsWait;
};

// Short aliases of the header's constants keep each table row on one line.
const unsigned KEY = KEY_CLASSIFY_KEY_EVENT;
const unsigned long ENHANCED = KEY_CLASSIFY_ENHANCED_KEY;
const unsigned long SHIFT = KEY_CLASSIFY_SHIFT;
const unsigned long LEFT_CTRL = KEY_CLASSIFY_LEFT_CTRL;
const unsigned long RIGHT_CTRL = KEY_CLASSIFY_RIGHT_CTRL;
const unsigned long LEFT_ALT = KEY_CLASSIFY_LEFT_ALT;
const unsigned long RIGHT_ALT = KEY_CLASSIFY_RIGHT_ALT;
const unsigned long NUM_LOCK = KEY_CLASSIFY_NUM_LOCK_ON;
// All three lock states together, to show that locks do not change the answer.
const unsigned long LOCKS = KEY_CLASSIFY_NUM_LOCK_ON | KEY_CLASSIFY_CAPS_LOCK_ON | KEY_CLASSIFY_SCROLL_LOCK_ON;

// Rules the rows pin down: a key down with a character ends the wait whatever the modifiers, and
// Esc does even without one; F1 to F12 (0x70 to 0x7B) end it, F13 does not; navigation codes
// flagged ENHANCED end it with any modifiers, while the same codes without that flag are keypad
// keys ending it only alone or with Ctrl; modifiers, locks, Windows, menu, Pause, dead keys,
// releases and non-key events never end it, even when a modifier claims a character.
const ConsoleEvent kEvents[] = {
    // Keys that give a character, whatever the modifiers.
    {"letter", KEY, 1, 'A', 'a', 0, 1},
    {"capital with Shift", KEY, 1, 'A', 'A', SHIFT, 1},
    {"Ctrl+letter gives a control code", KEY, 1, 'B', 0x02, LEFT_CTRL, 1},
    {"Alt+letter", KEY, 1, 'A', 'a', LEFT_ALT, 1},
    {"AltGr character", KEY, 1, 'E', 0x80, RIGHT_ALT | LEFT_CTRL, 1},
    {"Enter", KEY, 1, 0x0D, '\r', 0, 1},
    {"Space", KEY, 1, 0x20, ' ', 0, 1},
    {"Tab", KEY, 1, 0x09, '\t', 0, 1},
    {"Backspace", KEY, 1, 0x08, 0x08, 0, 1},
    {"keypad digit with Num Lock on", KEY, 1, 0x61, '1', NUM_LOCK, 1},
    {"Esc as Windows gives it", KEY, 1, 0x1B, 0x1B, 0, 1},
    {"Esc as wine gives it, without a character", KEY, 1, 0x1B, 0, 0, 1},

    // Function keys, with or without modifiers.
    {"F1", KEY, 1, 0x70, 0, 0, 1},
    {"F12", KEY, 1, 0x7B, 0, 0, 1},
    {"Shift+F5", KEY, 1, 0x74, 0, SHIFT, 1},
    {"Ctrl+Alt+F12", KEY, 1, 0x7B, 0, LEFT_CTRL | LEFT_ALT, 1},
    {"F13 is not among them", KEY, 1, 0x7C, 0, 0, 0},

    // The dedicated navigation and editing keys, with or without modifiers.
    {"Page Up", KEY, 1, 0x21, 0, ENHANCED, 1},
    {"Page Down", KEY, 1, 0x22, 0, ENHANCED, 1},
    {"End", KEY, 1, 0x23, 0, ENHANCED, 1},
    {"Home", KEY, 1, 0x24, 0, ENHANCED, 1},
    {"Left", KEY, 1, 0x25, 0, ENHANCED, 1},
    {"Up", KEY, 1, 0x26, 0, ENHANCED, 1},
    {"Right", KEY, 1, 0x27, 0, ENHANCED, 1},
    {"Down", KEY, 1, 0x28, 0, ENHANCED, 1},
    {"Insert", KEY, 1, 0x2D, 0, ENHANCED, 1},
    {"Delete", KEY, 1, 0x2E, 0, ENHANCED, 1},
    {"Shift+Up", KEY, 1, 0x26, 0, ENHANCED | SHIFT, 1},
    {"Alt+Delete", KEY, 1, 0x2E, 0, ENHANCED | LEFT_ALT, 1},
    {"Ctrl+Home with every lock on", KEY, 1, 0x24, 0, ENHANCED | RIGHT_CTRL | LOCKS, 1},

    // The numeric keypad's (Num Lock off): alone or with Ctrl only.
    {"keypad Up", KEY, 1, 0x26, 0, 0, 1},
    {"keypad Delete", KEY, 1, 0x2E, 0, 0, 1},
    {"Ctrl+keypad End", KEY, 1, 0x23, 0, LEFT_CTRL, 1},
    {"Shift+keypad Home", KEY, 1, 0x24, 0, SHIFT, 0},
    {"Alt+keypad Insert starts a character code", KEY, 1, 0x2D, 0, LEFT_ALT, 0},
    {"AltGr+keypad Left", KEY, 1, 0x25, 0, RIGHT_ALT, 0},
    {"keypad 5 without Num Lock (Clear)", KEY, 1, 0x0C, 0, 0, 0},

    // Modifier and lock keys alone, the Windows and menu keys.
    {"Shift", KEY, 1, 0x10, 0, SHIFT, 0},
    {"Ctrl", KEY, 1, 0x11, 0, LEFT_CTRL, 0},
    {"Alt", KEY, 1, 0x12, 0, LEFT_ALT, 0},
    {"Caps Lock", KEY, 1, 0x14, 0, 0, 0},
    {"Num Lock", KEY, 1, 0x90, 0, ENHANCED, 0},
    {"Scroll Lock", KEY, 1, 0x91, 0, 0, 0},
    {"left Windows", KEY, 1, 0x5B, 0, ENHANCED, 0},
    {"right Windows", KEY, 1, 0x5C, 0, ENHANCED, 0},
    {"menu key", KEY, 1, 0x5D, 0, ENHANCED, 0},
    {"left Shift by its own code", KEY, 1, 0xA0, 0, SHIFT, 0},
    {"right Alt by its own code", KEY, 1, 0xA5, 0, RIGHT_ALT, 0},
    {"a modifier that claims a character", KEY, 1, 0x10, 'x', SHIFT, 0},
    {"dead key, no character yet", KEY, 1, 0xDE, 0, 0, 0},
    {"Pause", KEY, 1, 0x13, 0, 0, 0},

    // Key releases and the other kinds of events.
    {"letter released", KEY, 0, 'A', 'a', 0, 0},
    {"F1 released", KEY, 0, 0x70, 0, 0, 0},
    {"Up released", KEY, 0, 0x26, 0, ENHANCED, 0},
    {"mouse", KEY_CLASSIFY_MOUSE_EVENT, 0, 0, 0, 0, 0},
    {"window size", KEY_CLASSIFY_SIZE_EVENT, 0, 0, 0, 0, 0},
    {"menu", KEY_CLASSIFY_MENU_EVENT, 0, 0, 0, 0, 0},
    {"focus", KEY_CLASSIFY_FOCUS_EVENT, 1, 0, 0, 0, 0},
};

// EXPECT lets every row run after a failure, each failure naming its row.
TEST(KeyClassify, ConsoleEvents) {
    for (const ConsoleEvent &event : kEvents) {
        EXPECT_EQ(event.endsWait,
                  KeyEndsWait(event.type, event.keyDown, event.virtualKey, event.character, event.controlKeys))
            << event.what;
    }
}

}  // namespace
