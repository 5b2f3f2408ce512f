// SPDX-License-Identifier: MIT
#include "key_classify.h"

// Virtual-key codes of the keys that are told apart here.
enum {
    VKEY_SHIFT = 0x10,
    VKEY_CONTROL = 0x11,
    VKEY_ALT = 0x12,
    VKEY_CAPS_LOCK = 0x14,
    VKEY_ESCAPE = 0x1B,
    VKEY_PAGE_UP = 0x21,
    VKEY_DOWN = 0x28,
    VKEY_INSERT = 0x2D,
    VKEY_DELETE = 0x2E,
    VKEY_LEFT_WINDOWS = 0x5B,
    VKEY_APPLICATION = 0x5D,
    VKEY_F1 = 0x70,
    VKEY_F12 = 0x7B,
    VKEY_NUM_LOCK = 0x90,
    VKEY_SCROLL_LOCK = 0x91,
    VKEY_LEFT_SHIFT = 0xA0,
    VKEY_RIGHT_ALT = 0xA5,
};

// Modifier and lock keys, and the Windows and menu keys: never a press of
// their own, whatever the console says they carry.
static int IsModifierKey(unsigned key) {
    return (key >= VKEY_SHIFT && key <= VKEY_ALT) || key == VKEY_CAPS_LOCK ||
           (key >= VKEY_LEFT_WINDOWS && key <= VKEY_APPLICATION) || key == VKEY_NUM_LOCK ||
           key == VKEY_SCROLL_LOCK || (key >= VKEY_LEFT_SHIFT && key <= VKEY_RIGHT_ALT);
}

// Page Up, Page Down, End, Home, the four arrows, Insert and Delete.
static int IsNavigationKey(unsigned key) {
    return (key >= VKEY_PAGE_UP && key <= VKEY_DOWN) || key == VKEY_INSERT || key == VKEY_DELETE;
}

int KeyEndsWait(unsigned eventType, int keyDown, unsigned virtualKey, unsigned character,
                unsigned long controlKeys) {
    if (eventType != KEY_CLASSIFY_KEY_EVENT || !keyDown) return 0;
    if (IsModifierKey(virtualKey)) return 0;
    // Windows gives Esc its character 0x1b; wine's console gives it none.
    if (character != 0 || virtualKey == VKEY_ESCAPE) return 1;
    if (virtualKey >= VKEY_F1 && virtualKey <= VKEY_F12) return 1;
    if (!IsNavigationKey(virtualKey)) return 0;
    // The dedicated keys are "enhanced"; the keypad's, with Num Lock off,
    // are not. With Shift or Alt the keypad types digits or character codes
    // instead, so only a press alone or with Ctrl counts there.
    if (controlKeys & KEY_CLASSIFY_ENHANCED_KEY) return 1;
    return (controlKeys & (KEY_CLASSIFY_SHIFT | KEY_CLASSIFY_LEFT_ALT | KEY_CLASSIFY_RIGHT_ALT)) == 0;
}
