// The operator's console: where the messages go and where key presses come
// from. The input is the console's own (the controlling terminal on Linux,
// CONIN$ on Windows), never standard input, so redirecting standard input
// neither feeds nor ends a wait.
#ifndef KVT7_CONSOLE_H
#define KVT7_CONSOLE_H

// Called once before the first message: makes standard output unbuffered
// when it is a terminal, and readies the console for single key presses.
// The console is put back as it was found however the program ends.
void ConsoleBegin(void);

// Returns once the operator has pressed a key, and takes that key press
// whole from the input. A key typed ahead ends the wait at once. Returns at
// once when the process has no console to read.
void WaitForKey(void);

#endif
