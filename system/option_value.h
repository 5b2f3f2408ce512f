// SPDX-License-Identifier: MIT
// The "--name=value" form of a command line's options, as every program of
// the project and the virtual card read it.
#ifndef KVT7_OPTION_VALUE_H
#define KVT7_OPTION_VALUE_H

// The text after "name=" when arg begins with it, else NULL.
const char *OptionValue(const char *arg, const char *name);

// The value of the option name at argv[*i], in either form: "--name=value",
// or "--name value", which moves *i onto the value. NULL when argv[*i] is
// not that option, or when it is but no value follows (*missing is then
// set to 1).
const char *OptionTakeValue(int argc, char **argv, int *i, const char *name, int *missing);

#endif
