// SPDX-License-Identifier: MIT
#include "batch_options.h"

#include <stdio.h>
#include <string.h>

#include "option_value.h"

// The longest time-out taken: a day, far below what a wait can count.
enum { LONGEST_TIMEOUT_S = 86400 };

// SECONDS as a plain decimal ("2", "0.5", "10.25"), read to the
// millisecond: digits, at most one point, nothing else (no sign, exponent,
// or locale's comma), and at least 1 ms.
static int ParseSeconds(const char *text, int *ms) {
    // Because scale starts at 100, the first decimal digit counts hundreds of ms, the second tens
    // and the third units. From the fourth digit on, scale is 0, so further digits are accepted
    // but add nothing. For "10.25": whole is 10 and fraction is 2*100+5*10=250, so the total is
    // 10250 ms.
    long whole = 0, fraction = 0, scale = 100;
    const char *c = text;
    int digits = 0;
    for (; *c >= '0' && *c <= '9'; c++, digits++) {
        whole = whole * 10 + (*c - '0');
        // The check runs at every digit, so a long string of digits fails as soon as the whole
        // part passes 86400, before whole can grow large.
        if (whole > LONGEST_TIMEOUT_S) return 0;
    }
    if (*c == '.') {
        for (c++; *c >= '0' && *c <= '9'; c++, digits++) {
            fraction += (*c - '0') * scale;
            scale /= 10;
        }
    }
    // digits counts both parts, so "." alone fails while ".5" and "5." pass. Any other character
    // left over, such as "2s" or "1,5", is rejected.
    if (*c != '\0' || digits == 0) return 0;
    long total = whole * 1000 + fraction;
    // "0" or "0.0004" give a total of 0 and fail. "86400" passes, while "86400.5" goes over the
    // limit.
    if (total < 1 || total > LONGEST_TIMEOUT_S * 1000L) return 0;
    *ms = (int)total;
    return 1;
}

// Always returns 0, so callers can return Fail(...) directly. snprintf cuts the message to size.
static int Fail(char *error, size_t size, const char *what, const char *argument) {
    snprintf(error, size, "kvt7batch : %s%s (kvt7batch --help)", what, argument);
    return 0;
}

static int TakeDevice(BatchOptions *options, const char *path, char *error, size_t size) {
    // Duplicates are compared as exact strings, so "/dev/hidraw3" and "/dev//hidraw3" count as two
    // interfaces. The path pointer itself is stored, not a copy.
    if (path[0] == '\0') return Fail(error, size, "--device sans chemin", "");
    for (int d = 0; d < options->deviceCount; d++) {
        if (strcmp(options->devices[d], path) == 0) return Fail(error, size, "interface donnee deux fois : ", path);
    }
    // The check comes after the duplicate test, so a repeated path is reported as such even when
    // the list is full.
    if (options->deviceCount == BATCH_MAX_DEVICES) return Fail(error, size, "trop d'interfaces --device", "");
    options->devices[options->deviceCount++] = path;
    return 1;
}

// 1 when arg is a flag, taken; -1 when it was given before; 0 when it is
// no flag.
static int TakeFlag(const char *arg, BatchOptions *options) {
    static const char *const kNames[] = {"--all", "--list", "--help", "--version"};
    // values must follow kNames index by index, and the loop bound of 4 must match both arrays.
    int *const values[] = {&options->all, &options->list, &options->help, &options->version};
    for (int f = 0; f < 4; f++) {
        if (strcmp(arg, kNames[f]) != 0) continue;
        if (*values[f]) return -1;
        *values[f] = 1;
        return 1;
    }
    return 0;
}

static int TakeArgument(int argc, char **argv, int *i, BatchOptions *options, int *timeoutGiven, char *error,
                        size_t size) {
    const char *arg = argv[*i];
    int flag = TakeFlag(arg, options);
    // A result of -1 (the flag was already set) becomes the duplicate error, and 1 is accepted.
    if (flag != 0) return flag > 0 ? 1 : Fail(error, size, "option donnee deux fois : ", arg);
    int missing = 0;
    const char *value;
    // Once missing is set, each later test is skipped. Control then falls to the "valeur
    // manquante" error, which names the argument left without a value.
    if ((value = OptionTakeValue(argc, argv, i, "--device", &missing)) != NULL) return TakeDevice(options, value, error, size);
    if (!missing && (value = OptionTakeValue(argc, argv, i, "--timeout", &missing)) != NULL) {
        // A separate flag is needed because timeoutMs already holds the default, so its value
        // cannot show whether --timeout was given.
        if (*timeoutGiven) return Fail(error, size, "option donnee deux fois : ", "--timeout");
        *timeoutGiven = 1;
        if (!ParseSeconds(value, &options->timeoutMs)) return Fail(error, size, "duree incorrecte pour --timeout : ", value);
        return 1;
    }
    if (!missing && (value = OptionTakeValue(argc, argv, i, "--record", &missing)) != NULL) {
        // record and live start as NULL from the memset, so a non-NULL value means the option was
        // already taken.
        if (options->record != NULL) return Fail(error, size, "option donnee deux fois : ", "--record");
        if (value[0] == '\0') return Fail(error, size, "--record sans fichier", "");
        options->record = value;
        return 1;
    }
    if (!missing && (value = OptionTakeValue(argc, argv, i, "--live", &missing)) != NULL) {
        if (options->live != NULL) return Fail(error, size, "option donnee deux fois : ", "--live");
        if (value[0] == '\0') return Fail(error, size, "--live sans dossier", "");
        options->live = value;
        return 1;
    }
    if (missing) return Fail(error, size, "valeur manquante apres ", arg);
    // A leading '-' decides between "unknown option" and "unexpected argument".
    return Fail(error, size, arg[0] == '-' ? "option inconnue : " : "argument inattendu : ", arg);
}

// The forms that exclude each other.
static int CheckCombination(int argc, const BatchOptions *options, char *error, size_t size) {
    // argc of 2 means the flag is the only argument. A repeated "--help --help" is caught earlier,
    // as a duplicate.
    if ((options->help || options->version) && argc != 2)
        return Fail(error, size, "--help et --version se donnent seules", "");
    // Of the other options, only --timeout may go with --list.
    if (options->list && (options->all || options->deviceCount > 0 || options->record != NULL || options->live != NULL))
        return Fail(error, size, "--list ne prend que --timeout", "");
    if (options->all && options->deviceCount > 0) return Fail(error, size, "--all et --device s'excluent", "");
    return 1;
}

int BatchParseOptions(int argc, char **argv, BatchOptions *options, char *error, size_t size) {
    // The memset zeroes the count and flags and leaves record and live NULL before the default
    // time-out is set.
    memset(options, 0, sizeof *options);
    options->timeoutMs = BATCH_DEFAULT_TIMEOUT_MS;
    int timeoutGiven = 0;
    // TakeArgument may move i past a value given as the next argument.
    for (int i = 1; i < argc; i++) {
        if (!TakeArgument(argc, argv, &i, options, &timeoutGiven, error, size)) return 0;
    }
    return CheckCombination(argc, options, error, size);
}
