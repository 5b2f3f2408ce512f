// SPDX-License-Identifier: MIT
#include "watch_options.h"

#include <stdio.h>
#include <string.h>

#include "option_value.h"

// The defaults are put in only after parsing, so a NULL field in the meantime means the option has
// not been given yet.
const char kWatchRecords[] = "/var/lib/kvt7test/records.jsonl";
const char kWatchLive[] = "/run/kvt7test";
const char kWatchSockets[] = "/etc/kvt7test/sockets";

// Always 0; callers write Fail(...) - 1 to get the -1 that TakeValue and TakeFlag return for an
// error, and the message is cut to size.
static int Fail(char *error, size_t size, const char *what, const char *argument) {
    snprintf(error, size, "kvt7watch : %s%s (kvt7watch --help)", what, argument);
    return 0;
}

// 1: taken; 0: not this option; -1: given twice or without its value.
static int TakeValue(int argc, char **argv, int *i, const char *name, const char **value, char *error, size_t size) {
    int missing = 0;
    const char *given = OptionTakeValue(argc, argv, i, name, &missing);
    // Neither a value nor a missing one: the argument is some other option.
    if (given == NULL && !missing) return 0;
    // Checked before the value, so a repeated option is reported as given twice even when its
    // second value is missing.
    if (*value != NULL) return Fail(error, size, "option donnee deux fois : ", name) - 1;
    if (given == NULL || given[0] == '\0') return Fail(error, size, "valeur manquante apres ", name) - 1;
    *value = given;
    return 1;
}

static int TakeFlag(const char *arg, WatchOptions *options, char *error, size_t size) {
    static const char *const kNames[] = {"--lines", "--no-bell", "--help", "--version"};
    // Parallel to kNames; the loop's bound of 4 must match both arrays.
    int *const values[] = {&options->lines, &options->noBell, &options->help, &options->version};
    for (int f = 0; f < 4; f++) {
        if (strcmp(arg, kNames[f]) != 0) continue;
        if (*values[f]) return Fail(error, size, "option donnee deux fois : ", arg) - 1;
        *values[f] = 1;
        return 1;
    }
    return 0;
}

static int TakeArgument(int argc, char **argv, int *i, WatchOptions *options, char *error, size_t size) {
    int taken = TakeFlag(argv[*i], options, error, size);
    if (taken == 0) taken = TakeValue(argc, argv, i, "--records", &options->records, error, size);
    if (taken == 0) taken = TakeValue(argc, argv, i, "--live", &options->live, error, size);
    if (taken == 0) taken = TakeValue(argc, argv, i, "--sockets", &options->sockets, error, size);
    // Any nonzero result ends the search: 1 means taken, and -1 means the error text is already
    // written.
    if (taken != 0) return taken > 0;
    const char *arg = argv[*i];
    // A leading dash marks an unknown option, and anything else is unexpected: foo gives "argument
    // inattendu : foo".
    return Fail(error, size, arg[0] == '-' ? "option inconnue : " : "argument inattendu : ", arg);
}

int WatchParseOptions(int argc, char **argv, WatchOptions *options, char *error, size_t size) {
    memset(options, 0, sizeof *options);
    for (int i = 1; i < argc; i++) {
        // i is passed on, so that a value taken from the next argument can be stepped over.
        if (!TakeArgument(argc, argv, &i, options, error, size)) return 0;
    }
    // Both are parsed like any flag but must stand alone: --help --lines fails here.
    if ((options->help || options->version) && argc != 2)
        return Fail(error, size, "--help et --version se donnent seules", "");
    if (options->records == NULL) options->records = kWatchRecords;
    if (options->live == NULL) options->live = kWatchLive;
    if (options->sockets == NULL) options->sockets = kWatchSockets;
    return 1;
}
