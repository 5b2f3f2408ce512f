// SPDX-License-Identifier: MIT
#include "option_value.h"

#include <stddef.h>
#include <string.h>

const char *OptionValue(const char *arg, const char *name) {
    size_t length = strlen(name);
    if (strncmp(arg, name, length) != 0 || arg[length] != '=') return NULL;
    return arg + length + 1;
}
