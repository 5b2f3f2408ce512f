// SPDX-License-Identifier: MIT
// The standard streams that a program finds closed are opened on the null
// device before anything else is opened, so that a later open (the terminal,
// the card) never takes their numbers. Each case runs in a child process of
// its own, started with some of them closed, which answers through a pipe
// on a descriptor past them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "console.h"

namespace {

const int kAnswer = 9;

// What a descriptor is: "null", "pipe", "closed" or "other".
std::string What(int fd) {
    struct stat status, null;
    if (fstat(fd, &status) != 0) return "closed";
    if (S_ISFIFO(status.st_mode)) return "pipe";
    if (stat("/dev/null", &null) == 0 && S_ISCHR(status.st_mode) && status.st_rdev == null.st_rdev) return "null";
    return "other";
}

// In the child: closes the descriptors named, calls the function, opens a
// file as the program would open the card, and tells what 0, 1, 2 and the
// new descriptor are.
[[noreturn]] void Child(const std::string &closed) {
    for (char fd : closed) {
        if (close(fd - '0') != 0) _exit(126);
    }
    std::string answer = ConsoleOpenStandardStreams() == 0 ? "ok" : "failed";
    int card = open("/dev/zero", O_WRONLY);
    for (int fd = 0; fd <= 2; fd++) answer += " " + What(fd);
    answer += card > 2 ? " card past 2" : " card on " + std::to_string(card);
    ssize_t wrote = write(kAnswer, answer.data(), answer.size());
    _exit(wrote == (ssize_t)answer.size() ? 0 : 126);
}

std::string RunWithClosed(const std::string &closed) {
    int answer[2];
    if (pipe(answer) != 0) return "pipe failed";
    pid_t pid = fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        // Standard streams of pipes, so that one left alone shows as a pipe.
        int streams[2];
        if (dup2(answer[1], kAnswer) < 0 || pipe(streams) != 0) _exit(126);
        if (dup2(streams[0], 0) < 0 || dup2(streams[1], 1) < 0 || dup2(streams[1], 2) < 0) _exit(126);
        Child(closed);
    }
    close(answer[1]);
    std::string text;
    char bytes[256];
    ssize_t got;
    while ((got = read(answer[0], bytes, sizeof bytes)) > 0) text.append(bytes, (size_t)got);
    close(answer[0]);
    int status;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "child failed: " + text;
    }
    return text;
}

TEST(ConsoleStreams, ClosedStandardStreamsAreOpenedOnTheNullDevice) {
    struct Case {
        const char *closed;  // descriptors closed at the start
        const char *answer;
    };
    const Case cases[] = {
        {"", "ok pipe pipe pipe card past 2"},
        {"1", "ok pipe null pipe card past 2"},
        {"0", "ok null pipe pipe card past 2"},
        {"2", "ok pipe pipe null card past 2"},
        {"12", "ok pipe null null card past 2"},
        {"012", "ok null null null card past 2"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RunWithClosed(c.closed), c.answer) << "closed: " << c.closed;
    }
}

}  // namespace
