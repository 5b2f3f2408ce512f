// SPDX-License-Identifier: MIT
#include "option_value.h"

#include <stddef.h>
#include <string.h>

const char *OptionValue(const char *arg, const char *name) {
    size_t length = strlen(name);
    // With name "--n", "--nx=1" fails at arg[length], which holds 'x' there; a bare "--n" fails on
    // its terminating zero.
    if (strncmp(arg, name, length) != 0 || arg[length] != '=') return NULL;
    return arg + length + 1;
}

const char *OptionTakeValue(int argc, char **argv, int *i, const char *name, int *missing) {
    const char *arg = argv[*i];
    const char *value = OptionValue(arg, name);
    // Only an arg equal to name itself goes on to take the next argument as its value.
    if (value != NULL || strcmp(arg, name) != 0) return value;
    if (*i + 1 >= argc) {
        *missing = 1;
        return NULL;
    }
    return argv[++*i];
}
