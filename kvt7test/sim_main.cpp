// SPDX-License-Identifier: MIT
// kvt7test-sim: the bench test of kvt7test, run against a simulated card.
// The options choose the card's faults; without them the card is healthy.
#include <stdio.h>
#include <string.h>

#include "card_bus_sim.h"
#include "card_model.h"
#include "console.h"
#include "bench_test.h"

static void PrintUsage(FILE *stream) {
    fprintf(stream,
            "Usage: kvt7test-sim [options]\n"
            "Runs the KVT7Lonx3 bench test against a simulated card.\n"
            "  --help              show this text\n"
            "  --no-card           the bus carries no card\n"
            "%s",
            CardModelUsage());
}

// Returns nonzero when every option was understood.
static int ApplyOptions(int argc, char **argv) {
    CardModelReset();
    CardBusSimReset(1);
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--no-card") == 0) {
            CardBusSimReset(0);
        } else if (!CardModelOption(argv[i])) {
            fprintf(stderr, "kvt7test-sim: unknown or invalid option '%s'\n", argv[i]);
            return 0;
        }
    }
    return 1;
}

int main(int argc, char **argv) {
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        PrintUsage(stdout);
        return 0;
    }
    if (!ApplyOptions(argc, argv)) {
        PrintUsage(stderr);
        return 2;
    }
    ConsoleBegin();
    return RunBenchTest();
}
