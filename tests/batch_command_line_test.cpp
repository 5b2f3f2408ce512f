// SPDX-License-Identifier: MIT
// The command line of a card's own process on Windows: each argument as the
// C library's splitting takes it back, and the child's options, read by
// kvt7batch's own parser, naming the same card, time-out and record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch_command_line.h"
#include "batch_options.h"

namespace {

std::string Quoted(const char *arg) {
    TextBuffer line = {};
    BatchAppendArgument(&line, arg);
    std::string text = line.bytes != nullptr ? line.bytes : "";
    TextFree(&line);
    return text;
}

// Expected by the documented rules of the Microsoft C library: blanks and
// tabs separate arguments outside quotes; 2n backslashes before a quote
// give n and the quote opens or closes; 2n+1 give n and a quote; other
// backslashes are plain.
TEST(BatchCommandLine, ArgumentsQuotedAsTheCLibrarySplitsThem) {
    const struct {
        const char *arg, *quoted;
    } cases[] = {
        {"--device", "--device"},
        {"\\\\?\\hid#vid_04d8&pid_003f#7&1a2b&0&0000#{4d1e55b2}", "\\\\?\\hid#vid_04d8&pid_003f#7&1a2b&0&0000#{4d1e55b2}"},
        {"", "\"\""},
        {"C:\\Program Files\\kvt7\\kvt7batch.exe", "\"C:\\Program Files\\kvt7\\kvt7batch.exe\""},
        {"tab\there", "\"tab\there\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"ends in blank\\", "\"ends in blank\\\\\""},
        {"two\\\\ at end\\\\", "\"two\\\\ at end\\\\\\\\\""},
        {"\"", "\"\\\"\""},
    };
    for (const auto &c : cases) EXPECT_EQ(Quoted(c.arg), c.quoted) << c.arg;
}

// The splitting those rules describe, for the round trip below.
std::vector<std::string> Split(const std::string &line) {
    std::vector<std::string> args;
    std::string arg;
    bool inArg = false, quoted = false;
    for (size_t i = 0; i < line.size(); i++) {
        size_t backslashes = 0;
        while (line[i] == '\\') backslashes++, i++;
        if (line[i] == '"') {
            arg.append(backslashes / 2, '\\');
            if (backslashes % 2) arg += '"'; else quoted = !quoted;
            inArg = true;
        } else {
            arg.append(backslashes, '\\');
            if (i >= line.size()) break;
            if ((line[i] == ' ' || line[i] == '\t') && !quoted) {
                if (inArg) args.push_back(arg);
                arg.clear();
                inArg = false;
                continue;
            }
            arg += line[i];
            inArg = true;
        }
    }
    if (inArg || !arg.empty()) args.push_back(arg);
    return args;
}

TEST(BatchCommandLine, ChildTestsTheSameCardWithTheSameTimeoutAndRecord) {
    const struct {
        const char *path;
        int timeoutMs;
        const char *record;
    } cases[] = {
        {"\\\\?\\hid#vid_04d8&pid_003f#7&1a2b&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}", 2000, nullptr},
        {"\\\\.\\pipe\\card \"b\" \\", 1, "-"},
        {"--all", 86400000, "C:\\runs\\bench 3\\"},
        {"a", 1500, "--record"},
    };
    for (const auto &c : cases) {
        TextBuffer line = {};
        BatchChildCommandLine("C:\\kvt7 tools\\kvt7batch.exe", c.path, c.timeoutMs, c.record, &line);
        std::vector<std::string> args = Split(line.bytes);
        TextFree(&line);
        ASSERT_FALSE(args.empty());
        EXPECT_EQ(args[0], "C:\\kvt7 tools\\kvt7batch.exe");
        std::vector<char *> argv;
        for (std::string &arg : args) argv.push_back(&arg[0]);
        BatchOptions options;
        char error[256] = "";
        ASSERT_TRUE(BatchParseOptions((int)argv.size(), argv.data(), &options, error, sizeof error)) << error;
        ASSERT_EQ(options.deviceCount, 1) << c.path;
        EXPECT_STREQ(options.devices[0], c.path);
        EXPECT_EQ(options.timeoutMs, c.timeoutMs);
        EXPECT_STREQ(options.record, c.record);
        EXPECT_FALSE(options.all || options.list);
    }
}

}  // namespace
