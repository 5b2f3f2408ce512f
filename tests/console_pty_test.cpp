// SPDX-License-Identifier: MIT
// The console driven as an operator would: console_child, built from the
// real console, and kvt7test-sim, the whole program over a simulated card,
// run on a pseudo-terminal whose master side these tests type into and read
// from.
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
#include <vector>

#include "clock.h"
#include "kvt7test_transcript.h"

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
    OUTPUT_TO_FILE,    // standard output redirected to a file
    OUTPUT_CLOSED,     // started with standard output closed (">&-")
    OUTPUT_STOPPED,    // a non-blocking terminal whose output is stopped
    AS_JOB,            // a job of its own under a job-control shell
    NO_TERMINAL,       // a new session without any terminal
    NO_TERMINAL_FULL,  // the same, output to a small non-blocking pipe
};

typedef std::vector<std::string> Command;

Command ConsoleChild(const char *waits, const char *mode = "") { return {CONSOLE_CHILD, waits, mode}; }

Command Sim(const char *option = NULL) {
    Command command = {KVT7TEST_SIM};
    if (option != NULL) command.push_back(option);
    return command;
}

struct Child {
    pid_t pid = -1;
    bool ended = false;
    int master = -1;      // -1 without a terminal
    int output = -1;      // where the child's standard output is read
    int heldInput = -1;   // write end of an empty standard input kept open
    bool outputIsFile = false;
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
    return ClockMonotonicUs() / 1000;
}

[[noreturn]] void Exec(const Command &command) {
    // SIGQUIT, SIGSEGV and their kin would leave core files behind.
    struct rlimit noCore = {0, 0};
    if (setrlimit(RLIMIT_CORE, &noCore) != 0) _exit(126);
    std::vector<char *> argv;
    for (const std::string &word : command) argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(NULL);
    execv(argv[0], argv.data());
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

// What a shell's line editor sets while it reads a command: no echo, no
// canonical input, one byte a read.
struct termios EditorSettings(const struct termios &own) {
    struct termios editor = own;
    editor.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
    editor.c_cc[VMIN] = 1;
    editor.c_cc[VTIME] = 0;
    return editor;
}

// One line typed at the terminal, in the shell's own (canonical) settings.
std::string ReadCommandLine() {
    std::string line;
    char byte;
    while (line.find('\n') == std::string::npos) {
        ssize_t got = read(STDIN_FILENO, &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) _exit(126);
        line += byte;
    }
    return line;
}

// A job-control shell in miniature, in the session that forkpty made: runs
// the command as a job in a process group of its own in the foreground (only
// there does a stop signal really stop it; the kernel discards one sent to an
// orphaned group). When the job stops, the shell takes the terminal back
// with its own settings, as bash does, tells it, and reads a command: "fg"
// gives the job the terminal again and continues it; "bg" continues it in
// the background while the shell's line editor has the terminal. Ends as
// the job ended.
[[noreturn]] void RunAsJob(const Command &command) {
    struct termios own;
    int gate[2];
    if (tcgetattr(STDIN_FILENO, &own) != 0 || pipe(gate) != 0) _exit(126);
    pid_t job = fork();
    if (job < 0) _exit(126);
    if (job == 0) {
        char go;
        if (close(gate[1]) != 0 || read(gate[0], &go, 1) < 0) _exit(126);
        Exec(command);
    }
    // The shell changes the terminal from the background too.
    if (signal(SIGTTOU, SIG_IGN) == SIG_ERR) _exit(126);
    if (setpgid(job, job) != 0 || tcsetpgrp(STDIN_FILENO, job) != 0 || close(gate[1]) != 0) _exit(126);
    const struct termios editor = EditorSettings(own);
    for (;;) {
        int status;
        if (waitpid(job, &status, WUNTRACED) < 0) _exit(126);
        if (!WIFSTOPPED(status)) _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        if (tcsetpgrp(STDIN_FILENO, getpgrp()) != 0 || tcsetattr(STDIN_FILENO, TCSANOW, &own) != 0) _exit(126);
        WriteAll(STDOUT_FILENO, "[stopped by " + std::to_string(WSTOPSIG(status)) + "]\n");
        std::string line = ReadCommandLine();
        if (line == "fg\n") {
            if (tcsetpgrp(STDIN_FILENO, job) != 0 || kill(-job, SIGCONT) != 0) _exit(126);
        } else if (line == "bg\n") {
            if (tcsetattr(STDIN_FILENO, TCSANOW, &editor) != 0 || kill(-job, SIGCONT) != 0) _exit(126);
            WriteAll(STDOUT_FILENO, "[continued in the background]\n");
        } else {
            _exit(126);
        }
    }
}

[[noreturn]] void RunChild(Setup setup, int output, int input, const Command &command) {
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
    case OUTPUT_TO_FILE:
        if (dup2(output, STDOUT_FILENO) < 0) _exit(126);
        break;
    case OUTPUT_CLOSED:
        if (close(STDOUT_FILENO) != 0) _exit(126);
        break;
    case OUTPUT_STOPPED:
        // The flag belongs to the terminal's open file, which standard
        // input, output and error share.
        if (fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK) != 0 ||
            tcflow(STDOUT_FILENO, TCOOFF) != 0) {
            _exit(126);
        }
        break;
    case AS_JOB:
        RunAsJob(command);
    case NO_TERMINAL:
    case NO_TERMINAL_FULL:
        if (setsid() < 0 || dup2(input, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0) _exit(126);
        break;
    }
    Exec(command);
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

// The smallest pipe: a program that writes more than this before the test
// reads finds the pipe full.
const int kSmallPipe = 4096;

void Start(Child *child, Setup setup, const struct termios &found, const Command &command) {
    int output[2] = {-1, -1};
    int input[2] = {-1, -1};
    char logPath[] = "/tmp/console_pty_test.XXXXXX";
    if (setup == OUTPUT_TO_PIPE || setup == NO_TERMINAL || setup == NO_TERMINAL_FULL) {
        ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
    }
    if (setup == NO_TERMINAL_FULL) {
        ASSERT_EQ(fcntl(output[0], F_SETPIPE_SZ, kSmallPipe), kSmallPipe);
        ASSERT_EQ(fcntl(output[1], F_SETFL, O_NONBLOCK), 0);
    }
    if (setup == OUTPUT_TO_FILE) {
        output[1] = mkostemp(logPath, O_CLOEXEC);
        ASSERT_GE(output[1], 0) << strerror(errno);
        output[0] = open(logPath, O_RDONLY | O_CLOEXEC);
        EXPECT_EQ(unlink(logPath), 0);
        ASSERT_GE(output[0], 0) << strerror(errno);
        child->outputIsFile = true;
    }
    if (setup == NO_TERMINAL || setup == NO_TERMINAL_FULL) {
        ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    }
    bool withTerminal = setup != NO_TERMINAL && setup != NO_TERMINAL_FULL;
    child->pid = withTerminal ? forkpty(&child->master, NULL, &found, NULL) : fork();
    ASSERT_GE(child->pid, 0) << strerror(errno);
    if (child->pid == 0) RunChild(setup, output[1], input[0], command);
    for (int childSide : {output[1], input[0]}) {
        if (childSide >= 0) {
            EXPECT_EQ(close(childSide), 0);
        }
    }
    child->output = output[0] >= 0 ? output[0] : child->master;
    child->heldInput = input[1];
}

void Start(Child *child, Setup setup, const struct termios &found, const char *waits, const char *mode = "") {
    Start(child, setup, found, ConsoleChild(waits, mode));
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
        // A file is always readable, and at its end until the child writes.
        if (got == 0 && child->outputIsFile) {
            struct timespec moment = {0, 5 * 1000 * 1000};
            nanosleep(&moment, NULL);
            continue;
        }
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

// Waits until the child sleeps in a system call (state S in /proc), as it
// does once blocked in its key wait or its card exchange.
bool Asleep(const Child &child) {
    std::string path = "/proc/" + std::to_string(child.pid) + "/stat";
    long long end = NowMs() + kPatienceMs;
    do {
        FILE *stat = fopen(path.c_str(), "r");
        char state = '?';
        if (stat != NULL) {
            // "pid (name) state ...": the names here hold no ")".
            int scanned = fscanf(stat, "%*d (%*[^)]) %c", &state);
            fclose(stat);
            if (scanned == 1 && state == 'S') return true;
        }
        struct timespec moment = {0, 2 * 1000 * 1000};
        nanosleep(&moment, NULL);
    } while (NowMs() < end);
    ADD_FAILURE() << "the child never slept";
    return false;
}

void SlaveSettings(const Child &child, struct termios *settings) {
    int slave = open(ptsname(child.master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0) << strerror(errno);
    ASSERT_EQ(tcgetattr(slave, settings), 0);
    ASSERT_EQ(close(slave), 0);
}

// Every field of the settings, so that any change shows.
std::string Describe(const struct termios &settings) {
    char text[256];
    snprintf(text, sizeof text, "iflag %o oflag %o cflag %o lflag %o line %u speeds %u %u cc", settings.c_iflag,
             settings.c_oflag, settings.c_cflag, settings.c_lflag, (unsigned)settings.c_line,
             (unsigned)cfgetispeed(&settings), (unsigned)cfgetospeed(&settings));
    std::string described = text;
    for (int i = 0; i < NCCS; i++) described += " " + std::to_string(settings.c_cc[i]);
    return described;
}

// Canonical input and echo are off, and the read settings that go with
// them may differ; input signals and output processing are on, with Ctrl+C
// as the interrupt character if there was none. Nothing else changes.
bool InKeyMode(const struct termios &now, const struct termios &found) {
    struct termios expected = found;
    expected.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
    expected.c_lflag |= ISIG;
    expected.c_oflag |= OPOST | ONLCR;
    if (expected.c_cc[VINTR] == _POSIX_VDISABLE) expected.c_cc[VINTR] = 0x03;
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

void ExpectEndedBy(int status, int signal) {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
        << "wait status " << status << ", expected the end by " << strsignal(signal);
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

// A healthy card's run, from the start up to the header of the fixed read
// at address (all of it, with the final prompt, for 0).
std::string HealthyRunUpTo(int address) {
    const std::string start = kInitOk + kZeroHeader + "OK\n";
    if (address == 0) return start + kFixedPasses + kAllOk + kPrompt;
    const std::string header = Header(address);
    return start + FixedPassesBefore(address) + header;
}

// As a terminal shows it: output processing turns each newline into CR LF.
std::string OnTerminal(const std::string &text) {
    std::string shown;
    for (char c : text) shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return shown;
}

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

// Reports that an earlier program left on (mouse, focus) end no wait, and
// a bracketed paste is one press however long: each stream typed at a wait
// ends exactly as many waits as it holds presses, and leaves nothing over.
TEST_F(ConsolePty, TerminalStreamsEndAsManyWaitsAsTheyHoldPresses) {
    const std::string paste = "\x1b[200~pasted text\x1b[201~";
    struct Case {
        const char *what;
        std::string bytes;
        int presses;
    };
    const Case cases[] = {
        {"X10 mouse click (press, release)", "\x1b[M !!\x1b[M#!!", 0},
        {"X10 mouse click far right and down", "\x1b[M \xff\xff\x1b[M#\xff\xff", 0},
        {"SGR mouse click (press, release)", "\x1b[<0;10;5M\x1b[<0;10;5m", 0},
        {"SGR mouse wheel", "\x1b[<64;200;50M\x1b[<65;200;50M", 0},
        {"urxvt mouse click", "\x1b[32;10;5M\x1b[35;10;5M", 0},
        {"focus out, focus in", "\x1b[O\x1b[I", 0},
        {"window resized (in-band resize)", "\x1b[48;50;132;800;1320t", 0},
        {"answers to an earlier program's queries", "\x1b[?62;22c\x1b[?2004;2$y\x1b[0n", 0},
        {"mouse click, then a key", "\x1b[M !!q", 1},
        {"a key between focus reports", "\x1b[Iq\x1b[O", 1},
        {"paste", paste, 1},
        {"paste far longer than a press", "\x1b[200~" + std::string(3000, 'x') + "\x1b[201~", 1},
        {"paste of escape sequences and an Escape", "\x1b[200~a\x1b[Ab\x1b\x1b[M !!\x1b[201~", 1},
        {"paste, then a key", paste + "q", 2},
        {"two pastes", paste + paste, 2},
        {"Shift+F1 to Shift+F4", "\x1b[1;2P\x1b[1;2Q\x1b[1;2R\x1b[1;2S", 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Child one;
        const std::string waits = std::to_string(c.presses + 1);
        ASSERT_NO_FATAL_FAILURE(Start(&one, ON_TERMINAL, found, waits.c_str()));
        if (!Expect(&one, "ready\r\n")) continue;
        Type(one, c.bytes);
        std::string expected = "ready\r\n";
        for (int key = 1; key <= c.presses; key++) expected += "key " + std::to_string(key) + "\r\n";
        if (!Expect(&one, expected.c_str())) continue;
        ExpectQuiet(&one);
        Type(one, "z");
        expected += "key " + waits + "\r\n";
        Expect(&one, expected.c_str());
        ExpectExitedWithZero(Finish(&one));
        EXPECT_EQ(one.seen, expected);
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

TEST_F(ConsolePty, SignalKeysDuringAWaitEndTheRunWithTheTerminalAsFound) {
    struct Case {
        const char *what;
        const char *typed;
        int signal;
    };
    const Case cases[] = {
        {"Ctrl+C", "\x03", SIGINT},
        {"Ctrl+\\", "\x1c", SIGQUIT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Child one;
        ASSERT_NO_FATAL_FAILURE(Start(&one, ON_TERMINAL, found, "1"));
        if (!Expect(&one, "ready\r\n")) continue;
        ExpectKeyMode(one, found);
        Type(one, c.typed);
        ExpectEndedBy(Finish(&one), c.signal);
        EXPECT_EQ(one.seen, "ready\r\n");
        ExpectAsFound(one, found);
    }
}

// Every signal whose default action ends the process and that a process
// can catch; SIGKILL cannot be.
std::vector<int> EndingSignals() {
    std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,   SIGFPE,
                                SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM,   SIGTERM, SIGSTKFLT, SIGXCPU,
                                SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS};
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++) signals.push_back(sig);
    return signals;
}

// Each such signal, sent while the program waits for a key and while it
// waits for a card that stopped answering, puts the terminal back exactly
// as found and then ends the program by that same signal.
TEST_F(ConsolePty, EveryEndingSignalPutsTheTerminalBackAndEndsTheRunByItself) {
    struct Moment {
        const char *what;
        Command command;
        std::string shown;  // once the program is there
    };
    const Moment moments[] = {
        {"during a key wait", ConsoleChild("1"), "ready\r\n"},
        {"during a card exchange that never ends", Sim("--silent-after=1"), OnTerminal(kInitOk + kZeroHeader)},
    };
    const std::vector<int> signals = EndingSignals();
    for (const Moment &moment : moments) {
        for (int sig : signals) {
            SCOPED_TRACE(std::string(moment.what) + ", " + strsignal(sig) + " (" + std::to_string(sig) + ")");
            Child one;
            ASSERT_NO_FATAL_FAILURE(Start(&one, ON_TERMINAL, found, moment.command));
            if (!Expect(&one, moment.shown.c_str()) || !Asleep(one)) continue;
            ExpectKeyMode(one, found);
            ASSERT_EQ(kill(one.pid, sig), 0);
            ExpectEndedBy(Finish(&one), sig);
            EXPECT_EQ(one.seen, moment.shown);
            ExpectAsFound(one, found);
        }
    }
}

// A terminal left without input signals (raw, by an earlier program or
// `stty raw`) still lets Ctrl+C end a wait, and gets back as it was.
TEST_F(ConsolePty, CtrlCEndsAWaitHoweverTheTerminalWasFound) {
    struct termios raw = found;
    cfmakeraw(&raw);
    struct termios noInterrupt = found;
    noInterrupt.c_lflag &= ~(tcflag_t)ISIG;
    noInterrupt.c_cc[VINTR] = _POSIX_VDISABLE;
    struct Case {
        const char *what;
        struct termios settings;
    };
    const Case cases[] = {
        {"raw: no input signals, no output processing", raw},
        {"no input signals and no interrupt character", noInterrupt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Child one;
        ASSERT_NO_FATAL_FAILURE(Start(&one, ON_TERMINAL, c.settings, "1"));
        // A newline still ends a line.
        if (!Expect(&one, "ready\r\n")) continue;
        ExpectKeyMode(one, c.settings);
        Type(one, "\x03");
        ExpectEndedBy(Finish(&one), SIGINT);
        EXPECT_EQ(one.seen, "ready\r\n");
        ExpectAsFound(one, c.settings);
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

// Stopped, the program leaves the terminal to the shell: Ctrl+Z and the
// other catchable stops put the terminal back before the stop; after
// SIGSTOP, which cannot be caught, the shell puts back its own settings.
// Brought back with fg, the program takes the key mode again. Continued with
// bg, it no longer owns the terminal: it changes nothing there, not even
// when a signal ends it, and the shell's line editor keeps its settings.
TEST_F(ConsolePty, StopAndContinueDuringAWait) {
    struct Case {
        const char *what;
        const char *typed;  // or else sent
        int signal;
        const char *command;
    };
    const Case cases[] = {
        {"Ctrl+Z, fg", "\x1a", SIGTSTP, "fg"},
        {"SIGSTOP, fg", NULL, SIGSTOP, "fg"},
        {"SIGTTIN, fg", NULL, SIGTTIN, "fg"},
        {"SIGTTOU, fg", NULL, SIGTTOU, "fg"},
        {"Ctrl+Z, bg, SIGTERM", "\x1a", SIGTSTP, "bg"},
        {"SIGSTOP, bg, SIGTERM", NULL, SIGSTOP, "bg"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Child one;
        ASSERT_NO_FATAL_FAILURE(Start(&one, AS_JOB, found, ConsoleChild("1")));
        if (!Expect(&one, "ready\r\n")) continue;
        pid_t job = tcgetpgrp(one.master);
        ASSERT_GT(job, 0);
        ExpectKeyMode(one, found);

        if (c.typed != NULL) {
            Type(one, c.typed);
        } else {
            ASSERT_EQ(kill(job, c.signal), 0);
        }
        std::string shown = "ready\r\n[stopped by " + std::to_string(c.signal) + "]\r\n";
        if (!Expect(&one, shown.c_str())) continue;
        ExpectAsFound(one, found);
        Type(one, std::string(c.command) + "\n");

        if (strcmp(c.command, "bg") == 0) {
            shown += "bg\r\n[continued in the background]\r\n";
            if (!Expect(&one, shown.c_str())) continue;
            ASSERT_EQ(kill(job, SIGTERM), 0);
            int status = Finish(&one);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << "wait status " << status;
            EXPECT_EQ(one.seen, shown);
            ExpectAsFound(one, EditorSettings(found));
            continue;
        }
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
        EXPECT_EQ(one.seen, shown + "fg\r\nkey 1\r\n");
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

// A signal that the program was started ignoring (nohup, "&" in a shell
// without job control) stays ignored.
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
    // Out before the wait, not held in a buffer until the program ends.
    Expect(&child, "ready\n");
    Type(child, "z");
    ExpectExitedWithZero(Finish(&child));
    EXPECT_EQ(child.seen, "ready\nkey 1\n");
    ExpectAsFound(child, found);
}

// With standard output closed, the terminal opened for the key waits would
// take its place and show the messages (and a card opened there would
// receive them): they go nowhere.
TEST_F(ConsolePty, ClosedOutputShowsNothing) {
    ASSERT_NO_FATAL_FAILURE(Start(&child, OUTPUT_CLOSED, found, Sim()));
    ExpectQuiet(&child);
    Type(child, "z");
    ExpectExitedWithZero(Finish(&child));
    EXPECT_EQ(child.seen, "");
    ExpectAsFound(child, found);
}

// Through a pipe (as into tee) or into a file, every message is out before
// the card hangs: after Ctrl+C the log ends with the header of the test
// that hung.
TEST_F(ConsolePty, AHungCardLeavesEveryMessageBeforeItInTheLog) {
    struct Case {
        const char *option;
        std::string logged;
    };
    const Case cases[] = {
        {"--silent-after=1", kInitOk + kZeroHeader},
        {"--silent-after=513", HealthyRunUpTo(0x01)},
        {"--silent-after=518", HealthyRunUpTo(0x20)},
    };
    const enum Setup outputs[] = {OUTPUT_TO_PIPE, OUTPUT_TO_FILE};
    for (enum Setup setup : outputs) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.option) + (setup == OUTPUT_TO_PIPE ? " into a pipe" : " into a file"));
            Child one;
            ASSERT_NO_FATAL_FAILURE(Start(&one, setup, found, Sim(c.option)));
            Expect(&one, c.logged.c_str());
            Type(one, "\x03");
            ExpectEndedBy(Finish(&one), SIGINT);
            EXPECT_EQ(one.seen, c.logged);
            ExpectAsFound(one, found);
        }
    }
}

// A write that the system refuses for the moment is carried on, not
// dropped: on a non-blocking terminal whose output is stopped (as Ctrl+S
// stops it) until it goes on again; into a small non-blocking pipe that
// nobody reads for a while.
TEST_F(ConsolePty, OutputHeldUpIsWrittenWhole) {
    ASSERT_NO_FATAL_FAILURE(Start(&child, OUTPUT_STOPPED, found, Sim()));
    ExpectQuiet(&child);
    // Ctrl+Q would not undo the child's own tcflow(): the same call does.
    int slave = open(ptsname(child.master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0) << strerror(errno);
    EXPECT_EQ(tcflow(slave, TCOON), 0);
    EXPECT_EQ(close(slave), 0);
    const std::string run = OnTerminal(HealthyRunUpTo(0));
    Expect(&child, run.c_str());
    Type(child, "z");
    ExpectExitedWithZero(Finish(&child));
    EXPECT_EQ(child.seen, run);
    ExpectAsFound(child, found);

    struct termios unused = {};
    Child full;
    ASSERT_NO_FATAL_FAILURE(Start(&full, NO_TERMINAL_FULL, unused, Sim("--stuck=00")));
    const std::string stuck = StuckAtZeroRun();
    ASSERT_GT(stuck.size(), (size_t)kSmallPipe);
    struct timespec unread = {0, kQuietMs * 1000 * 1000};
    nanosleep(&unread, NULL);
    ExpectExitedWithZero(Finish(&full));
    EXPECT_EQ(full.seen, stuck);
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
