// SPDX-License-Identifier: MIT
// A fixture for tests that read a file tree of their own: a fresh directory
// under /tmp, removed after each test.
#ifndef KVT7_TEMP_TREE_H
#define KVT7_TEMP_TREE_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>

class TempTreeTest : public ::testing::Test {
protected:
    std::string root;

    void SetUp() override {
        char pattern[] = "/tmp/kvt7-tree-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override { ASSERT_EQ(system(("rm -rf " + root).c_str()), 0); }

    void Make(const std::string &dir) { ASSERT_EQ(system(("mkdir -p " + root + "/" + dir).c_str()), 0); }
    void Write(const std::string &file, const std::string &text) { std::ofstream(root + "/" + file) << text; }
};

#endif
