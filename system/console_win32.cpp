// SPDX-License-Identifier: MIT
// The operator's console on Windows: key presses are taken from the
// console's own input buffer (CONIN$) as input records, so standard input
// may be redirected without feeding the waits.
#include <windows.h>

#include "console.h"
#include "key_classify.h"

static_assert(KEY_CLASSIFY_KEY_EVENT == KEY_EVENT && KEY_CLASSIFY_MOUSE_EVENT == MOUSE_EVENT &&
                  KEY_CLASSIFY_SIZE_EVENT == WINDOW_BUFFER_SIZE_EVENT && KEY_CLASSIFY_MENU_EVENT == MENU_EVENT &&
                  KEY_CLASSIFY_FOCUS_EVENT == FOCUS_EVENT,
              "console event types");
static_assert(KEY_CLASSIFY_RIGHT_ALT == RIGHT_ALT_PRESSED && KEY_CLASSIFY_LEFT_ALT == LEFT_ALT_PRESSED &&
                  KEY_CLASSIFY_RIGHT_CTRL == RIGHT_CTRL_PRESSED && KEY_CLASSIFY_LEFT_CTRL == LEFT_CTRL_PRESSED &&
                  KEY_CLASSIFY_SHIFT == SHIFT_PRESSED && KEY_CLASSIFY_NUM_LOCK_ON == NUMLOCK_ON &&
                  KEY_CLASSIFY_SCROLL_LOCK_ON == SCROLLLOCK_ON && KEY_CLASSIFY_CAPS_LOCK_ON == CAPSLOCK_ON &&
                  KEY_CLASSIFY_ENHANCED_KEY == ENHANCED_KEY,
              "console control-key state bits");

static HANDLE gConsoleInput = INVALID_HANDLE_VALUE;
// Whether the run has waited for a key.
static BOOL gWaited;
// Whether an interrupt during a wait puts the input mode back.
static BOOL gInterruptRestores;
// The input mode as found, while a wait has changed it.
static DWORD gFoundMode;
static volatile BOOL gModeChanged;

// Ctrl+C and the console's other interrupts arrive on a thread of their own
// while a wait may have the mode changed: put it back, then let the default
// handling end the program.
static BOOL WINAPI RestoreOnInterrupt(DWORD) {
    if (gModeChanged) SetConsoleMode(gConsoleInput, gFoundMode);
    return FALSE;
}

static void OpenConsoleInput(void) {
    if (gConsoleInput != INVALID_HANDLE_VALUE) return;
    gConsoleInput = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                OPEN_EXISTING, 0, NULL);
    if (gConsoleInput != INVALID_HANDLE_VALUE) gInterruptRestores = SetConsoleCtrlHandler(RestoreOnInterrupt, TRUE);
}

void ConsoleBegin(void) {
    // A message written without a standard output must not reach the card
    // opened after it.
    (void)ConsoleOpenStandardStreams();
    OpenConsoleInput();
}

static int EndsWait(const INPUT_RECORD *record) {
    if (record->EventType != KEY_EVENT) return KeyEndsWait(record->EventType, 0, 0, 0, 0);
    const KEY_EVENT_RECORD *key = &record->Event.KeyEvent;
    return KeyEndsWait(KEY_EVENT, key->bKeyDown, key->wVirtualKeyCode, (unsigned char)key->uChar.AsciiChar,
                       key->dwControlKeyState);
}

// Takes input records until one is a key press. A read that fails (no
// console, or the console went away) ends the wait rather than retrying.
static void TakeKeyPress(void) {
    for (;;) {
        INPUT_RECORD record;
        DWORD count = 0;
        if (!ReadConsoleInputA(gConsoleInput, &record, 1, &count) || count == 0) return;
        if (EndsWait(&record)) return;
    }
}

void WaitForKey(void) {
    gWaited = TRUE;
    // No console input to read (CONIN$ could not be opened, or it is no
    // console): the wait ends at once.
    if (gConsoleInput == INVALID_HANDLE_VALUE || !GetConsoleMode(gConsoleInput, &gFoundMode)) return;
    // Line input and echo are off while a single key is awaited, but only
    // where an interrupt can put them back. Processed input stays on so
    // that Ctrl+C ends the program.
    if (gInterruptRestores) {
        DWORD waitMode = (gFoundMode | ENABLE_PROCESSED_INPUT) & ~(DWORD)(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
        gModeChanged = SetConsoleMode(gConsoleInput, waitMode);
    }
    TakeKeyPress();
    if (gModeChanged) SetConsoleMode(gConsoleInput, gFoundMode);
    gModeChanged = FALSE;
}

typedef BOOL(WINAPI *IsWindowVisibleFunction)(HWND);

// Whether the console's window was made for this program alone and closes
// when it ends: the program is the only process attached to its console,
// its output goes to that console, and the console's window is on the
// screen. Started from Explorer or a shortcut, it is; in cmd.exe's console
// another process shares it; a pseudo-console (a Unix terminal under wine,
// Windows Terminal) has a window, but a hidden one. Which process made the
// window is no help: wine names its console host, not the program.
static int ConsoleWindowIsOwn(void) {
    DWORD processes[2];
    DWORD mode;
    HWND window = GetConsoleWindow();
    if (window == NULL || GetConsoleProcessList(processes, 2) != 1 ||
        !GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode))
        return 0;
    // Bound at run time, as the device-setup library is, so that the exe
    // needs no DLL beyond KERNEL32 and msvcrt to start.
    HMODULE user = LoadLibraryA("user32.dll");
    FARPROC found = user != NULL ? GetProcAddress(user, "IsWindowVisible") : NULL;
    if (found == NULL) return 0;
    IsWindowVisibleFunction isVisible =
        reinterpret_cast<IsWindowVisibleFunction>(reinterpret_cast<void (*)(void)>(found));
    return isVisible(window) != FALSE;
}

static BOOL gOwnWindow;

void ConsoleNoteOwnWindow(void) {
    gOwnWindow = ConsoleWindowIsOwn();
}

void ConsoleKeepLastMessage(void) {
    if (gWaited || !gOwnWindow) return;
    OpenConsoleInput();
    ConsolePrint("Taper une touche ");
    WaitForKey();
}
