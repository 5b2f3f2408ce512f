// SPDX-License-Identifier: MIT
// The real kvt7batch binary on this machine, which has no card: what goes
// to standard output and standard error, the exit status, and the record
// file, for the forms that need no card.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>

#include "python_json.h"
#include "read_file.h"
#include "temp_tree.h"

namespace {

class BatchCli : public TempTreeTest {
protected:
    int status = -1;
    std::string out, err;

    void Run(const std::string &arguments) {
        std::string command = std::string(KVT7BATCH) + " " + arguments + " </dev/null >" + root + "/out 2>" + root + "/err";
        int raw = system(command.c_str());
        ASSERT_TRUE(WIFEXITED(raw)) << command;
        status = WEXITSTATUS(raw);
        out = ReadFile(root + "/out");
        err = ReadFile(root + "/err");
    }
};

// One line on standard error, nothing on standard output; a record file
// that cannot be opened is refused the same way.
TEST_F(BatchCli, UsageErrorsSayOneLineAndNothingElse) {
    for (const char *arguments : {"--bogus", "--timeout 0", "--all --device /dev/hidraw0", "--list --record -",
                                  "extra", "--record /nonexistent-folder/records.jsonl",
                                  "--live /nonexistent-folder"}) {
        Run(arguments);
        EXPECT_EQ(status, 64) << arguments;
        EXPECT_EQ(out, "") << arguments;
        EXPECT_EQ(err.rfind("kvt7batch : ", 0), 0u) << arguments << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << arguments << ": " << err;
    }
}

TEST_F(BatchCli, HelpAndVersion) {
    Run("--version");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "kvt7batch " KVT7_VERSION "\n");
    Run("--help");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.rfind("Usage : kvt7batch [--device CHEMIN]...", 0), 0u) << out;
    EXPECT_EQ(err, "");
}

// With "-" the record takes standard output and the line goes to standard
// error; a path where no card is: refused, status 2, with the code of a
// search that finds none (-1), or -3 on a kernel without hidraw.
TEST_F(BatchCli, RecordOnStandardOutputLineOnStandardError) {
    Run("--device /nonexistent/hidraw9 --record -");
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(err == "/nonexistent/hidraw9 : refusee, Erreur=-1 (aucune carte KVT7Lonx3 a ce chemin)\n" ||
                err == "/nonexistent/hidraw9 : refusee, Erreur=-3 (le systeme ne liste pas les interfaces HID)\n")
        << err;
    EXPECT_EQ(Python(out, "len(rs), r[\"path\"], r[\"outcome\"], r[\"tests\"], r[\"result_code\"] in (-1, -3)"),
              "(1, '/nonexistent/hidraw9', 'refused', [], True)");
}

// Each run appends its record to the file, whole, after what was there.
TEST_F(BatchCli, RecordFileIsAppendedTo) {
    Write("records.jsonl", "{\"earlier\":true}\n");
    Run("--device /nonexistent/a --record " + root + "/records.jsonl");
    Run("--device=/nonexistent/b --record=" + root + "/records.jsonl");
    EXPECT_EQ(status, 2);
    EXPECT_EQ(out.rfind("/nonexistent/b : refusee, Erreur=-", 0), 0u) << out;
    std::string records = ReadFile(root + "/records.jsonl");
    EXPECT_EQ(Python(records, "len(rs), rs[0], rs[1][\"path\"], rs[2][\"path\"]"),
              "(3, {'earlier': True}, '/nonexistent/a', '/nonexistent/b')");
    // Each its own name, from the system's random source.
    EXPECT_EQ(Python(records, "[__import__(\"uuid\").UUID(x[\"record_id\"]).version for x in rs[1:]], "
                              "rs[1][\"record_id\"] != rs[2][\"record_id\"]"),
              "([4, 4], True)");
}

// --live: the socket's file (here the node's name: no socket) holds the
// verdict, replaced whole; nothing written aside is left behind.
TEST_F(BatchCli, LiveStateIsOneFileReplacedWhole) {
    Make("live");
    Write("live/hidraw9.json", "an earlier run's state");
    Run("--device /nonexistent/hidraw9 --live " + root + "/live");
    EXPECT_EQ(status, 2);
    std::string state = ReadFile(root + "/live/hidraw9.json");
    EXPECT_EQ(Python(state, "r[\"state\"], r[\"path\"], r[\"outcome\"], r[\"port\"]"),
              "('done', '/nonexistent/hidraw9', 'refused', None)");
    EXPECT_EQ(system(("test \"$(ls -A " + root + "/live)\" = hidraw9.json").c_str()), 0);
}

}  // namespace
