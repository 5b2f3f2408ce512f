// SPDX-License-Identifier: MIT
// For a full-screen program (kvt7watch) on the terminal that ConsoleBegin
// readied: the escape sequences that take the screen and give it back,
// which the console writes on every way out, as it puts the settings back;
// the terminal's descriptor, to be waited on beside other things; and the
// key presses, taken whole as WaitForKey takes them. kvt7test uses none of
// them: without a screen set, the console writes nothing more.
#ifndef KVT7_CONSOLE_SCREEN_LINUX_H
#define KVT7_CONSOLE_SCREEN_LINUX_H

// Writes enter now and whenever the key mode comes back (fg after Ctrl+Z);
// leave whenever it is left: at exit, on a signal that ends or stops the
// program. Both strings must outlive the program's run. Call after
// ConsoleBegin.
void ConsoleTakeScreen(const char *enter, const char *leave);

// The terminal ConsoleBegin opened, or -1 when there is none.
int ConsoleTerminal(void);

// Takes the key press that has begun to arrive (poll said the terminal is
// readable) whole, and returns its byte when it is a single one ('q',
// Ctrl+D), 0 for any other press or report, -1 when the terminal is gone
// (hung up).
int ConsoleTakeKey(void);

#endif
