// SPDX-License-Identifier: MIT
// The last message on Linux: a terminal outlives the program that ran in it,
// so nothing is needed to keep the message readable.
#include "console.h"

void ConsoleNoteOwnWindow(void) {}
void ConsoleKeepLastMessage(void) {}
