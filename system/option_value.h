// SPDX-License-Identifier: MIT
// The "--name=value" form of a command line's options, as every program of
// the project and the virtual card read it.
#ifndef KVT7_OPTION_VALUE_H
#define KVT7_OPTION_VALUE_H

// The text after "name=" when arg begins with it, else NULL.
const char *OptionValue(const char *arg, const char *name);

#endif
