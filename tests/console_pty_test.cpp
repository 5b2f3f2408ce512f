// The console driven as an operator would: console_child, built from the
// real console, runs on a pseudo-terminal whose master side these tests
// type into and read from.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace {

// Every wait on the child is bounded, so that a broken console fails a test
// instead of hanging it.
const int kPatienceMs = 5000;
// Well past the console's lone-Escape delay: a byte left over from a press
// would have ended the next wait by then.
const int kQuietMs = 400;

enum Setup {
    ON_TERMINAL,       // standard streams on the pseudo-terminal
    IGNORING_SIGINT,   // started with SIGINT ignored, as under nohup or "&"
    INPUT_FROM_PIPE,   // standard input redirected from a pipe full of bytes
    OUTPUT_TO_PIPE,    // standard output redirected to a pipe
    AS_JOB,            // a job of its own under a job-control parent
    NO_TERMINAL,       // a new session without any terminal
};

struct Child {
    pid_t pid = -1;
    bool ended = false;
    int master = -1;      // -1 without a terminal
    int output = -1;      // where the child's standard output is read
    int heldInput = -1;   // write end of an empty standard input kept open
    std::string seen;     // everything read from output so far

    // A test that stopped half-way leaves no child running behind it.
    ~Child() {
        if (pid > 0 && !ended && kill(pid, SIGKILL) == 0) waitpid(pid, NULL, 0);
        for (int fd : {master, output == master ? -1 : output, heldInput}) {
            if (fd >= 0) close(fd);
        }
    }
};

long long NowMs() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

[[noreturn]] void ExecConsoleChild(const char *waits, const char *mode) {
    // SIGQUIT would leave a core file behind.
    struct rlimit noCore = {0, 0};
    if (setrlimit(RLIMIT_CORE, &noCore) != 0) _exit(126);
    execl(CONSOLE_CHILD, "console_child", waits, mode, (char *)NULL);
    _exit(127);
}

void WriteAll(int fd, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) _exit(126);
        done += (size_t)wrote;
    }
}

// Runs console_child as a job in a process group of its own in the
// foreground, as a shell with job control does: only there does a stop
// signal really stop it (the kernel discards one sent to an orphaned
// group). Tells a stop on the terminal and ends as the job ended.
[[noreturn]] void RunAsJob(const char *waits) {
    int gate[2];
    if (pipe(gate) != 0) _exit(126);
    pid_t job = fork();
    if (job < 0) _exit(126);
    if (job == 0) {
        char go;
        if (close(gate[1]) != 0 || read(gate[0], &go, 1) < 0) _exit(126);
        ExecConsoleChild(waits, "");
    }
    if (setpgid(job, job) != 0 || tcsetpgrp(STDIN_FILENO, job) != 0 || close(gate[1]) != 0) _exit(126);
    for (;;) {
        int status;
        if (waitpid(job, &status, WUNTRACED) < 0) _exit(126);
        if (!WIFSTOPPED(status)) _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        WriteAll(STDOUT_FILENO, "[stopped by " + std::to_string(WSTOPSIG(status)) + "]\n");
    }
}

[[noreturn]] void RunChild(Setup setup, int output, int input, const char *waits, const char *mode) {
    int feed[2];
    switch (setup) {
    case ON_TERMINAL:
        break;
    case IGNORING_SIGINT:
        if (signal(SIGINT, SIG_IGN) == SIG_ERR) _exit(126);
        break;
    case INPUT_FROM_PIPE:
        if (pipe(feed) != 0) _exit(126);
        WriteAll(feed[1], "typed on a pipe\n\x1b[A\x1bOP q\r\n");
        if (close(feed[1]) != 0 || dup2(feed[0], STDIN_FILENO) < 0) _exit(126);
        break;
    case OUTPUT_TO_PIPE:
        if (dup2(output, STDOUT_FILENO) < 0) _exit(126);
        break;
    case AS_JOB:
        RunAsJob(waits);
    case NO_TERMINAL:
        if (setsid() < 0 || dup2(input, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0) _exit(126);
        break;
    }
    ExecConsoleChild(waits, mode);
}

// The settings the child finds on its terminal: a new pseudo-terminal's,
// with read settings that the key mode changes and that a restore which
// only switched canonical input and echo back on would leave changed.
void FoundSettings(struct termios *found) {
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, NULL, NULL, NULL), 0) << strerror(errno);
    ASSERT_EQ(tcgetattr(slave, found), 0);
    ASSERT_EQ(close(slave), 0);
    ASSERT_EQ(close(master), 0);
    found->c_cc[VMIN] = 5;
    found->c_cc[VTIME] = 7;
}

void Start(Child *child, Setup setup, const struct termios &found, const char *waits, const char *mode = "") {
    int output[2] = {-1, -1};
    int input[2] = {-1, -1};
    if (setup == OUTPUT_TO_PIPE || setup == NO_TERMINAL) {
        ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
    }
    if (setup == NO_TERMINAL) {
        ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    }
    child->pid = setup == NO_TERMINAL ? fork() : forkpty(&child->master, NULL, &found, NULL);
    ASSERT_GE(child->pid, 0) << strerror(errno);
    if (child->pid == 0) RunChild(setup, output[1], input[0], waits, mode);
    for (int childSide : {output[1], input[0]}) {
        if (childSide >= 0) {
            EXPECT_EQ(close(childSide), 0);
        }
    }
    child->output = output[0] >= 0 ? output[0] : child->master;
    child->heldInput = input[1];
}

// Reads what the child writes until text has come (true), or for ms at
// most, or until the output ends.
bool ReadUntil(Child *child, const char *text, int ms) {
    long long end = NowMs() + ms;
    for (;;) {
        if (text != NULL && child->seen.find(text) != std::string::npos) return true;
        long long left = end - NowMs();
        if (left <= 0) return false;
        struct pollfd output = {child->output, POLLIN, 0};
        int ready = poll(&output, 1, (int)left);
        if (ready < 0 && errno != EINTR) return false;
        if (ready <= 0) continue;
        char bytes[256];
        ssize_t got = read(child->output, bytes, sizeof bytes);
        if (got < 0 && errno == EINTR) continue;
        // A pipe gives end of file, a master EIO, once the child side is closed.
        if (got <= 0) return text != NULL && child->seen.find(text) != std::string::npos;
        child->seen.append(bytes, (size_t)got);
    }
}

bool Expect(Child *child, const char *text) {
    bool came = ReadUntil(child, text, kPatienceMs);
    EXPECT_TRUE(came) << "never came: \"" << text << "\"; came: \"" << child->seen << "\"";
    return came;
}

// Nothing more comes for a while: the last press ended no further wait.
void ExpectQuiet(Child *child) {
    size_t before = child->seen.size();
    ReadUntil(child, NULL, kQuietMs);
    EXPECT_EQ(child->seen.substr(before), "");
}

void Type(const Child &child, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t wrote = write(child.master, bytes.data() + done, bytes.size() - done);
        ASSERT_GT(wrote, 0) << strerror(errno);
        done += (size_t)wrote;
    }
}

// The wait status; a child that does not end in time is killed and fails
// the test.
int Finish(Child *child) {
    int status = 0;
    long long end = NowMs() + kPatienceMs;
    while (waitpid(child->pid, &status, WNOHANG) != child->pid) {
        if (NowMs() > end) {
            ADD_FAILURE() << "the child did not end; it wrote \"" << child->seen << "\"";
            kill(child->pid, SIGKILL);
            waitpid(child->pid, &status, 0);
            break;
        }
        ReadUntil(child, NULL, 20);
    }
    child->ended = true;
    ReadUntil(child, NULL, 200);
    return status;
}

void SlaveSettings(const Child &child, struct termios *settings) {
    int slave = open(ptsname(child.master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0) << strerror(errno);
    ASSERT_EQ(tcgetattr(slave, settings), 0);
    ASSERT_EQ(close(slave), 0);
}

std::string Describe(const struct termios &settings) {
    char text[256];
    snprintf(text, sizeof text, "iflag %o oflag %o cflag %o lflag %o", settings.c_iflag, settings.c_oflag,
             settings.c_cflag, settings.c_lflag);
    std::string described = text;
    for (int i = 0; i < NCCS; i++) described += " " + std::to_string(settings.c_cc[i]);
    return described;
}

// Only canonical input and echo are off, and the read settings that go
// with them may differ; input signals and output processing stay.
bool InKeyMode(const struct termios &now, const struct termios &found) {
    struct termios expected = found;
    expected.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
    expected.c_cc[VMIN] = now.c_cc[VMIN];
    expected.c_cc[VTIME] = now.c_cc[VTIME];
    return Describe(now) == Describe(expected);
}

void ExpectKeyMode(const Child &child, const struct termios &found) {
    struct termios now;
    ASSERT_NO_FATAL_FAILURE(SlaveSettings(child, &now));
    EXPECT_TRUE(InKeyMode(now, found)) << Describe(now) << "\nfound: " << Describe(found);
}

void ExpectAsFound(const Child &child, const struct termios &found) {
    struct termios now;
    ASSERT_NO_FATAL_FAILURE(SlaveSettings(child, &now));
    EXPECT_EQ(Describe(now), Describe(found));
}

void ExpectExitedWithZero(int status) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}

class ConsolePty : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(FoundSettings(&found)); }

    struct termios found;
    Child child;
};

TEST_F(ConsolePty, EachKeyPressEndsOneWait) {
    struct Case {
        const char *what;
        std::string bytes;
    };
    const Case cases[] = {
        {"letter", "q"},
        {"Enter", "\r"},
        {"up arrow", "\x1b[A"},
        {"F1 (SS3)", "\x1bOP"},
        {"F5", "\x1b[15~"},
        {"Ctrl+Right", "\x1b[1;5C"},
        {"Linux console F1", "\x1b[[A"},
        {"Alt+x", "\x1bx"},
        {"e acute", "\xc3\xa9"},
        {"euro sign", "\xe2\x82\xac"},
        {"Escape alone", "\x1b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Child one;
        ASSERT_NO_FATAL_FAILURE(Start(&one, ON_TERMINAL, found, "2"));
        if (!Expect(&one, "ready\r\n")) continue;
        ExpectKeyMode(one, found);
        Type(one, c.bytes);
        if (!Expect(&one, "key 1\r\n")) continue;
        ExpectQuiet(&one);
        Type(one, "z");
        Expect(&one, "key 2\r\n");
        ExpectExitedWithZero(Finish(&one));
        // Nothing echoed, and each newline still ends a line.
        EXPECT_EQ(one.seen, "ready\r\nkey 1\r\nkey 2\r\n");
        ExpectAsFound(one, found);
    }
}

TEST_F(ConsolePty, TypedAheadKeysEachEndOneWait) {
    ASSERT_NO_FATAL_FAILURE(Start(&child, ON_TERMINAL, found, "6", "busy"));
    // Typed before the program switched the terminal: echoed then by the
    // terminal as it was, and still a press of its own.
    Type(child, "w");
    Expect(&child, "ready\r\n");
    // Four presses while the child is busy, before its first wait.
    Type(child, "q" "\x1b[B" "\xc3\xa9" "\x1bx");
    Expect(&child, "key 5\r\n");
    ExpectQuiet(&child);
    Type(child, "z");
    ExpectExitedWithZero(Finish(&child));
    const std::string keys = "ready\r\nkey 1\r\nkey 2\r\nkey 3\r\nkey 4\r\nkey 5\r\nkey 6\r\n";
    // The early key is echoed unless it reached the terminal after the switch.
    EXPECT_TRUE(child.seen == "w" + keys || child.seen == keys) << child.seen;
    ExpectAsFound(child, found);
}

TEST_F(ConsolePty, SignalsDuringAWaitEndTheRunWithTheTerminalAsFound) {
    struct Case {
        const char *what;
        const char *typed;  // or else sent
        int signal;
    };
    const Case cases[] = {
        {"Ctrl+C", "\x03", SIGINT},
        {"Ctrl+\\", "\x1c", SIGQUIT},
        {"SIGTERM", NULL, SIGTERM},
        {"SIGHUP", NULL, SIGHUP},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Child one;
        ASSERT_NO_FATAL_FAILURE(Start(&one, ON_TERMINAL, found, "1"));
        if (!Expect(&one, "ready\r\n")) continue;
        ExpectKeyMode(one, found);
        if (c.typed != NULL) {
            Type(one, c.typed);
        } else {
            ASSERT_EQ(kill(one.pid, c.signal), 0);
        }
        int status = Finish(&one);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "wait status " << status;
        EXPECT_EQ(one.seen, "ready\r\n");
        ExpectAsFound(one, found);
    }
}

TEST_F(ConsolePty, MessagesShowAtOnceOnATerminal) {
    ASSERT_NO_FATAL_FAILURE(Start(&child, ON_TERMINAL, found, "0", "hold"));
    // No newline and no wait after it: shown only if the output is unbuffered.
    Expect(&child, "ready\r\nholding ");
    ASSERT_EQ(kill(child.pid, SIGTERM), 0);
    int status = Finish(&child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "wait status " << status;
    ExpectAsFound(child, found);
}

// Ctrl+Z: the console puts the terminal back itself before it stops.
// SIGSTOP cannot be caught: the shell puts the terminal back, as the test
// does here. Either way the key mode comes back on continue.
TEST_F(ConsolePty, StopAndContinueDuringAWait) {
    struct Case {
        const char *what;
        const char *typed;  // or else sent
        int signal;
    };
    const Case cases[] = {
        {"Ctrl+Z", "\x1a", SIGTSTP},
        {"SIGSTOP", NULL, SIGSTOP},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Child one;
        ASSERT_NO_FATAL_FAILURE(Start(&one, AS_JOB, found, "1"));
        if (!Expect(&one, "ready\r\n")) continue;
        pid_t job = tcgetpgrp(one.master);
        ASSERT_GT(job, 0);
        ExpectKeyMode(one, found);

        if (c.typed != NULL) {
            Type(one, c.typed);
        } else {
            ASSERT_EQ(kill(job, c.signal), 0);
        }
        const std::string stopped = "[stopped by " + std::to_string(c.signal) + "]\r\n";
        if (!Expect(&one, stopped.c_str())) continue;
        if (c.signal == SIGSTOP) {
            int slave = open(ptsname(one.master), O_RDWR | O_NOCTTY | O_CLOEXEC);
            ASSERT_GE(slave, 0);
            EXPECT_EQ(tcsetattr(slave, TCSANOW, &found), 0);
            EXPECT_EQ(close(slave), 0);
        }
        ExpectAsFound(one, found);

        ASSERT_EQ(kill(job, SIGCONT), 0);
        struct termios now;
        long long end = NowMs() + kPatienceMs;
        do {
            ASSERT_NO_FATAL_FAILURE(SlaveSettings(one, &now));
        } while (!InKeyMode(now, found) && NowMs() < end);
        EXPECT_TRUE(InKeyMode(now, found)) << Describe(now);
        // One key without Enter, not echoed, ends the wait.
        Type(one, "x");
        Expect(&one, "key 1\r\n");
        ExpectExitedWithZero(Finish(&one));
        EXPECT_EQ(one.seen, "ready\r\n" + stopped + "key 1\r\n");
        ExpectAsFound(one, found);
    }
}

// Run with no job-control shell above it (say as a terminal window's own
// command), the program is in an orphaned process group, where the kernel
// discards a stop: Ctrl+Z must leave it waiting in key mode.
TEST_F(ConsolePty, CtrlZWithNoShellToContinueChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(Start(&child, ON_TERMINAL, found, "1"));
    Expect(&child, "ready\r\n");
    Type(child, "\x1a");
    ExpectQuiet(&child);
    ExpectKeyMode(child, found);
    Type(child, "z");
    Expect(&child, "key 1\r\n");
    ExpectExitedWithZero(Finish(&child));
    EXPECT_EQ(child.seen, "ready\r\nkey 1\r\n");
    ExpectAsFound(child, found);
}

TEST_F(ConsolePty, AnIgnoredInterruptStaysIgnored) {
    ASSERT_NO_FATAL_FAILURE(Start(&child, IGNORING_SIGINT, found, "1"));
    Expect(&child, "ready\r\n");
    Type(child, "\x03");
    ExpectQuiet(&child);
    Type(child, "z");
    Expect(&child, "key 1\r\n");
    ExpectExitedWithZero(Finish(&child));
    EXPECT_EQ(child.seen, "ready\r\nkey 1\r\n");
    ExpectAsFound(child, found);
}

TEST_F(ConsolePty, RedirectedInputDoesNotFeedTheWaits) {
    ASSERT_NO_FATAL_FAILURE(Start(&child, INPUT_FROM_PIPE, found, "1"));
    Expect(&child, "ready\r\n");
    ExpectQuiet(&child);
    Type(child, "z");
    Expect(&child, "key 1\r\n");
    ExpectExitedWithZero(Finish(&child));
    EXPECT_EQ(child.seen, "ready\r\nkey 1\r\n");
}

TEST_F(ConsolePty, RedirectedOutputIsWrittenBeforeEachWait) {
    ASSERT_NO_FATAL_FAILURE(Start(&child, OUTPUT_TO_PIPE, found, "1"));
    // Buffered in the pipe's stream unless the wait writes it out first.
    Expect(&child, "ready\n");
    Type(child, "z");
    ExpectExitedWithZero(Finish(&child));
    EXPECT_EQ(child.seen, "ready\nkey 1\n");
    ExpectAsFound(child, found);
}

TEST(ConsoleNoTerminal, WaitsReturnAtOnce) {
    struct termios unused = {};
    Child child;
    // Standard input stays open and empty: a wait that read it would hang.
    ASSERT_NO_FATAL_FAILURE(Start(&child, NO_TERMINAL, unused, "3"));
    ExpectExitedWithZero(Finish(&child));
    EXPECT_EQ(child.seen, "ready\nkey 1\nkey 2\nkey 3\n");
}

}  // namespace
