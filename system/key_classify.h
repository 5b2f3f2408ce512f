// SPDX-License-Identifier: MIT
// Which console input events end a key wait. Kept free of windows.h so that
// the rule is tested on every platform; the numbers are the console's own
// (INPUT_RECORD.EventType, KEY_EVENT_RECORD's virtual-key code, character
// and control-key state), which console_win32.cpp checks at compile time.
#ifndef KVT7_KEY_CLASSIFY_H
#define KVT7_KEY_CLASSIFY_H

enum {
    KEY_CLASSIFY_KEY_EVENT = 0x0001,
    KEY_CLASSIFY_MOUSE_EVENT = 0x0002,
    KEY_CLASSIFY_SIZE_EVENT = 0x0004,
    KEY_CLASSIFY_MENU_EVENT = 0x0008,
    KEY_CLASSIFY_FOCUS_EVENT = 0x0010,
};

// Control-key state bits of a key event.
enum {
    KEY_CLASSIFY_RIGHT_ALT = 0x0001,
    KEY_CLASSIFY_LEFT_ALT = 0x0002,
    KEY_CLASSIFY_RIGHT_CTRL = 0x0004,
    KEY_CLASSIFY_LEFT_CTRL = 0x0008,
    KEY_CLASSIFY_SHIFT = 0x0010,
    KEY_CLASSIFY_NUM_LOCK_ON = 0x0020,
    KEY_CLASSIFY_SCROLL_LOCK_ON = 0x0040,
    KEY_CLASSIFY_CAPS_LOCK_ON = 0x0080,
    KEY_CLASSIFY_ENHANCED_KEY = 0x0100,
};

// Nonzero when the event is a key press that ends a wait: a key-down that
// gives a character, F1 to F12, or a navigation or editing key (those of the
// numeric keypad only alone or with Ctrl). character is the event's byte
// (0 when the key gives none).
int KeyEndsWait(unsigned eventType, int keyDown, unsigned virtualKey, unsigned character,
                unsigned long controlKeys);

#endif
