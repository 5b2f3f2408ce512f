// SPDX-License-Identifier: MIT
// The operator's console: where the messages go and where key presses come
// from. The input is the console's own (the controlling terminal on Linux,
// CONIN$ on Windows), never standard input, so redirecting standard input
// neither feeds nor ends a wait.
#ifndef KVT7_CONSOLE_H
#define KVT7_CONSOLE_H

#include <stddef.h>

#if defined(__GNUC__)
#define KVT7_PRINTF_FORMAT __attribute__((format(printf, 1, 2)))
#else
#define KVT7_PRINTF_FORMAT
#endif

// Opens those of the standard input, output and error that are closed on
// the null device, so that nothing the program opens later (the terminal,
// the card) takes their place and receives what is meant for them. Call it
// before anything else is opened. Returns 0, or -1 when one of them could
// be neither found open nor opened.
int ConsoleOpenStandardStreams(void);

// Called once before the first message: opens the standard streams as
// above, and readies the console for single key presses. The console is put
// back as it was found however the program ends.
void ConsoleBegin(void);

// Prints a message on standard output and writes it out at once, whatever
// standard output is, and whole: a write that the system takes in part, or
// refuses for the moment, is carried on until every byte is written. A
// message that cannot be written (standard output gone) is lost.
void ConsolePrint(const char *format, ...) KVT7_PRINTF_FORMAT;

// The platform's part of ConsolePrint: writes the bytes whole.
void ConsoleWrite(const char *bytes, size_t count);

// Returns once the operator has pressed a key, and takes that key press
// whole from the input. A key typed ahead ends the wait at once. Returns at
// once when the process has no console to read.
void WaitForKey(void);

// Called first, before anything can attach to the console: notes whether
// the program's console window was made for it alone and closes when it
// ends (Windows, started from Explorer or a shortcut). Taken at the start,
// the answer is the window's own: a process that attaches later (a screen
// reader, a debugger) changes nothing.
void ConsoleNoteOwnWindow(void);

// Called last, before the program ends. In a console window of its own (as
// noted at the start), and when the run has waited for no key, prints
// "Taper une touche " and waits, so that the operator can read the last
// message. Anywhere else (a console shared with cmd.exe, output
// redirected, a terminal, no console) it does nothing at all.
void ConsoleKeepLastMessage(void);

#endif
