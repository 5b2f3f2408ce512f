// SPDX-License-Identifier: MIT
// Puts into the console of a running program the input events that a
// terminal cannot type: modifier and lock keys alone, the Windows and menu
// keys, key releases, focus, mouse, window-size and menu events. None of
// them may end a key wait. A press of a letter, put in the same way, shows
// that the events reach the buffer the wait reads.
//
//   console_inject EXE-NAME ignored|press|screen
//
// Attaches to the console of the first process named EXE-NAME and prints
// "injected N" once the N events are in its input buffer; with "screen",
// prints instead what the console's window shows, line by line up to the
// cursor's, without trailing blanks (a console of its own, in a window,
// cannot be read from outside otherwise).
#include <stdio.h>
#include <string.h>

#include <windows.h>
#include <tlhelp32.h>

static DWORD FindProcess(const char *name) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32 entry;
    entry.dwSize = sizeof entry;
    DWORD found = 0;
    for (BOOL more = Process32First(snapshot, &entry); more && found == 0; more = Process32Next(snapshot, &entry)) {
        if (_stricmp(entry.szExeFile, name) == 0) found = entry.th32ProcessID;
    }
    CloseHandle(snapshot);
    return found;
}

static INPUT_RECORD Key(BOOL down, WORD virtualKey, DWORD controlKeys, char character = 0) {
    INPUT_RECORD record;
    memset(&record, 0, sizeof record);
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = virtualKey;
    record.Event.KeyEvent.dwControlKeyState = controlKeys;
    record.Event.KeyEvent.uChar.AsciiChar = character;
    return record;
}

static INPUT_RECORD Event(WORD type) {
    INPUT_RECORD record;
    memset(&record, 0, sizeof record);
    record.EventType = type;
    if (type == FOCUS_EVENT) record.Event.FocusEvent.bSetFocus = TRUE;
    if (type == MOUSE_EVENT) record.Event.MouseEvent.dwButtonState = FROM_LEFT_1ST_BUTTON_PRESSED;
    if (type == WINDOW_BUFFER_SIZE_EVENT) record.Event.WindowBufferSizeEvent.dwSize.X = 100;
    return record;
}

static int PrintScreen(void) {
    HANDLE output = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                OPEN_EXISTING, 0, NULL);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (output == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(output, &info)) {
        printf("cannot read the console's screen: error %lu\n", GetLastError());
        return 1;
    }
    for (SHORT row = 0; row <= info.dwCursorPosition.Y; row++) {
        char line[1024];
        DWORD got = 0;
        COORD at = {0, row};
        DWORD width = info.dwSize.X < (SHORT)sizeof line ? (DWORD)info.dwSize.X : (DWORD)sizeof line;
        if (!ReadConsoleOutputCharacterA(output, line, width, at, &got)) return 1;
        while (got > 0 && line[got - 1] == ' ') got--;
        printf("%.*s\n", (int)got, line);
    }
    return 0;
}

int main(int argc, char **argv) {
    if (argc != 3 || (strcmp(argv[2], "ignored") != 0 && strcmp(argv[2], "press") != 0 &&
                      strcmp(argv[2], "screen") != 0)) {
        fprintf(stderr, "usage: console_inject EXE-NAME ignored|press|screen\n");
        return 2;
    }
    DWORD process = FindProcess(argv[1]);
    // A process may be given a console of its own even when started without
    // one in sight; only a process without a console may attach to another.
    FreeConsole();
    if (process == 0 || !AttachConsole(process)) {
        printf("no console of %s to attach to: error %lu\n", argv[1], GetLastError());
        return 1;
    }
    if (strcmp(argv[2], "screen") == 0) return PrintScreen();
    HANDLE input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                               OPEN_EXISTING, 0, NULL);
    static const INPUT_RECORD kIgnored[] = {
        Key(TRUE, VK_SHIFT, SHIFT_PRESSED),       Key(FALSE, VK_SHIFT, 0),
        Key(TRUE, VK_CONTROL, LEFT_CTRL_PRESSED), Key(FALSE, VK_CONTROL, 0),
        Key(TRUE, VK_MENU, LEFT_ALT_PRESSED),     Key(FALSE, VK_MENU, 0),
        Key(TRUE, VK_CAPITAL, CAPSLOCK_ON),       Key(TRUE, VK_NUMLOCK, ENHANCED_KEY),
        Key(TRUE, VK_SCROLL, SCROLLLOCK_ON),      Key(TRUE, VK_LWIN, ENHANCED_KEY),
        Key(TRUE, VK_APPS, ENHANCED_KEY),         Key(FALSE, 'A', 0, 'a'),
        Key(FALSE, VK_F1, 0),                     Event(FOCUS_EVENT),
        Event(MOUSE_EVENT),                       Event(WINDOW_BUFFER_SIZE_EVENT),
        Event(MENU_EVENT),
    };
    static const INPUT_RECORD kPress[] = {Key(TRUE, 'X', 0, 'x'), Key(FALSE, 'X', 0, 'x')};
    int press = strcmp(argv[2], "press") == 0;
    const INPUT_RECORD *events = press ? kPress : kIgnored;
    DWORD count = press ? sizeof kPress / sizeof kPress[0] : sizeof kIgnored / sizeof kIgnored[0];
    DWORD written = 0;
    if (input == INVALID_HANDLE_VALUE ||
        !WriteConsoleInputA(input, events, count, &written)) {
        printf("cannot write to the console input: error %lu\n", GetLastError());
        return 1;
    }
    printf("injected %lu\n", written);
    return 0;
}
