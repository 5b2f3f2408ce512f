// SPDX-License-Identifier: MIT
// A file's whole text, for the tests that read what a program wrote or a
// file of the project's own.
#ifndef KVT7_READ_FILE_H
#define KVT7_READ_FILE_H

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

// The text of the file at path; a file that cannot be read fails the test.
inline std::string ReadFile(const std::string &path) {
    std::ifstream file(path);
    EXPECT_TRUE(file.is_open()) << "cannot read " << path;
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

#endif
