// SPDX-License-Identifier: MIT
// kvt7test: the bench test of a KVT7Lonx3 card. It takes no arguments.
#include "console.h"
#include "bench_test.h"

int main(void) {
    ConsoleBegin();
    ConsoleNoteOwnWindow();
    int status = RunBenchTest();
    // A failed initialisation ends the run without a key wait: its one line
    // would vanish with a window that was opened for the run alone.
    ConsoleKeepLastMessage();
    return status;
}
