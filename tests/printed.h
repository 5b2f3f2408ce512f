// SPDX-License-Identifier: MIT
// What a function that prints to a stream wrote, as a string.
#ifndef KVT7_PRINTED_H
#define KVT7_PRINTED_H

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <functional>
#include <string>

inline std::string Printed(const std::function<void(FILE *)> &print) {
    char *buffer = NULL;
    size_t size = 0;
    FILE *out = open_memstream(&buffer, &size);
    EXPECT_NE(out, nullptr);
    print(out);
    fclose(out);
    std::string text(buffer, size);
    free(buffer);
    return text;
}

#endif
