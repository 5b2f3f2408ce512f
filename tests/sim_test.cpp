// SPDX-License-Identifier: MIT
// The real kvt7test-sim binary, run as an operator would start it but with no
// terminal (its own session, standard input from /dev/null), so that every
// key wait returns at once: whole transcripts through the card layer and the
// simulated bus, byte for byte.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "clock.h"
#include "kvt7test_transcript.h"

namespace {

struct SimRun {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or -signal
};

void ChildExec(const std::vector<std::string> &arguments, int out, int err) {
    if (setsid() < 0) _exit(120);
    int input = open("/dev/null", O_RDONLY);
    if (input < 0 || dup2(input, STDIN_FILENO) < 0) _exit(121);
    if (dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) _exit(122);
    std::vector<char *> argv;
    std::string program = KVT7TEST_SIM;
    argv.push_back(&program[0]);
    for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(123);
}

double Now() {
    return ClockMonotonicUs() / 1e6;
}

// Reads both pipes until the child closes them or until the deadline.
// Returns false when the deadline passed first.
bool Drain(int out, int err, SimRun *run, double seconds) {
    double deadline = Now() + seconds;
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string *texts[2] = {&run->out, &run->err};
    int open = 2;
    while (open > 0) {
        int left = (int)((deadline - Now()) * 1000);
        if (left <= 0) return false;
        int ready = poll(fds, 2, left);
        if (ready < 0) ADD_FAILURE() << "poll failed";
        if (ready <= 0) return false;
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                texts[i]->append(buffer, got);
            } else {
                fds[i].fd = -1;
                open--;
            }
        }
    }
    return true;
}

// Runs kvt7test-sim. With a signal, expects it still to be running after
// the given time, sends the signal, and collects what follows.
SimRun RunSim(const std::vector<std::string> &arguments, double seconds = 30, int signal = 0) {
    SimRun run;
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) {
        ADD_FAILURE() << "pipe failed";
        return run;
    }
    pid_t child = fork();
    if (child < 0) {
        ADD_FAILURE() << "fork failed";
        return run;
    }
    if (child == 0) ChildExec(arguments, out[1], err[1]);
    close(out[1]);
    close(err[1]);
    bool finished = Drain(out[0], err[0], &run, seconds);
    if (signal != 0) {
        EXPECT_FALSE(finished) << "ended before the signal";
        EXPECT_EQ(kill(child, signal), 0);
        finished = Drain(out[0], err[0], &run, 10);
    }
    if (!finished) {
        ADD_FAILURE() << "kvt7test-sim did not end in time";
        kill(child, SIGKILL);
    }
    int status;
    if (waitpid(child, &status, 0) != child) ADD_FAILURE() << "waitpid failed";
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    close(out[0]);
    close(err[0]);
    return run;
}

TEST(KvtTestSim, HealthyCardPassesEveryTest) {
    SimRun run = RunSim({});
    EXPECT_EQ(run.out, std::string(kInitOk) + kZeroHeader + "OK\n" + kFixedPasses + kAllOk + kPrompt);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

TEST(KvtTestSim, CardStuckAtZero) {
    SimRun run = RunSim({"--stuck=00"});
    EXPECT_EQ(run.out, StuckAtZeroRun());
    EXPECT_EQ(run.status, 0);
}

TEST(KvtTestSim, OneBadValueAtZero) {
    SimRun run = RunSim({"--bad-write=05"});
    EXPECT_EQ(run.out, std::string(kInitOk) + kZeroHeader + ZeroFailure(0x05, "04") + "\n\n" + kPrompt +
                           kFixedPasses + kPrompt);
    EXPECT_EQ(run.status, 0);
}

TEST(KvtTestSim, OnlyAddress20Wrong) {
    std::string fixed = FixedPassesBefore(0x20);
    SimRun run = RunSim({"--wrong=20:ed"});
    EXPECT_EQ(run.out, std::string(kInitOk) + kZeroHeader + "OK\n" + fixed + Header(0x20) + FixedFailure("ed") +
                           kPrompt);
    EXPECT_EQ(run.status, 0);
}

// Unplugged after the identification and two write/read pairs: every later
// transfer fails, and a failed read can never pass for a byte.
TEST(KvtTestSim, CardUnpluggedDuringTheRun) {
    std::string expected = std::string(kInitOk) + kZeroHeader;
    for (int value = 2; value <= 0xFF; value++) expected += ZeroFailure(value, "ffffffff");
    expected += std::string("\n\n") + kPrompt;
    for (int address : {0x01, 0x02, 0x04, 0x08, 0x10, 0x20}) expected += Header(address) + FixedFailure("ffffffff");
    expected += kPrompt;
    SimRun run = RunSim({"--unplug-after=5"});
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.out.find("Tous les tests sont OK"), std::string::npos);
    EXPECT_EQ(run.status, 0);
}

TEST(KvtTestSim, CardUnpluggedBeforeTheFixedReads) {
    std::string fixed;
    for (int address : {0x01, 0x02, 0x04, 0x08, 0x10, 0x20}) fixed += Header(address) + FixedFailure("ffffffff");
    SimRun run = RunSim({"--unplug-after=513"});
    EXPECT_EQ(run.out, std::string(kInitOk) + kZeroHeader + "OK\n" + fixed + kPrompt);
    EXPECT_EQ(run.status, 0);
}

TEST(KvtTestSim, CardRefusedAtInitialisation) {
    const std::vector<std::string> cases[] = {
        {"--no-card"},
        {"--ident=KVT7LONX3 V1.4"},
        {"--ident=Kvt7Lonx3 V2.0"},
        {"--ident=Kvt7Lonx3 V"},
        {"--ident=Other HID card"},
        {"--unplug-after=0"},
    };
    for (const auto &arguments : cases) {
        SimRun run = RunSim(arguments);
        EXPECT_EQ(run.out, "Initialisation incorrecte de la carte KVT7Lonx3, Erreur=-1\n") << arguments[0];
        EXPECT_EQ(run.status, 0) << arguments[0];
    }
}

TEST(KvtTestSim, AnyMinorVersionIsAccepted) {
    for (const char *ident : {"--ident=Kvt7Lonx3 V1.", "--ident=Kvt7Lonx3 V1.99 beta"}) {
        SimRun run = RunSim({ident});
        EXPECT_EQ(run.out, std::string(kInitOk) + kZeroHeader + "OK\n" + kFixedPasses + kAllOk + kPrompt) << ident;
    }
}

// A card that stops answering leaves the read waiting for good, as a real
// one would; Ctrl+C still ends the program.
TEST(KvtTestSim, SilentCardWaitsUntilInterrupted) {
    SimRun run = RunSim({"--silent-after=7"}, 1.0, SIGINT);
    EXPECT_EQ(run.status, -SIGINT);
    EXPECT_EQ(run.out.find("Tous les tests sont OK"), std::string::npos);
}

TEST(KvtTestSim, BadOptionPrintsUsageAndExits2) {
    const std::vector<std::string> cases[] = {{"--stuck=100"}, {"--frobnicate"}, {"--stuck=00", "extra"}};
    for (const auto &arguments : cases) {
        SimRun run = RunSim(arguments);
        EXPECT_EQ(run.status, 2) << arguments.back();
        EXPECT_EQ(run.out, "") << arguments.back();
        EXPECT_NE(run.err.find("Usage: kvt7test-sim"), std::string::npos) << arguments.back();
        EXPECT_NE(run.err.find("--unplug-after="), std::string::npos) << arguments.back();
    }
}

TEST(KvtTestSim, HelpPrintsUsage) {
    SimRun run = RunSim({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    for (const char *name : {"Usage: kvt7test-sim", "--no-card", "--stuck=", "--silent-after="}) {
        EXPECT_NE(run.out.find(name), std::string::npos) << name;
    }
}

}  // namespace
