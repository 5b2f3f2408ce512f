// SPDX-License-Identifier: MIT
// vm-pty: runs a program in a new pseudo-terminal as an operator would at a
// terminal, and answers each "Taper une touche " prompt with a key press,
// but only once the program is really waiting: the prompt is the last thing
// it printed, it has printed nothing more for a while, and it is still
// running. A prompt the program does not wait at (it goes on printing, or
// exits) is not answered and not counted.
//
// Writes everything the terminal received to the transcript file, byte for
// byte (the terminal's output processing turns each "\n" into "\r\n"), and
// prints "waits N" and "status exit N" / "status signal N" / "status
// timeout" on standard output. With --mark=TEXT (up to four), also prints
// "mark N MICROSECONDS" for the Nth mark: when the terminal first showed
// TEXT, counted from just before the fork (a bench's figure, as exact as
// this program is quick to wake on new output).
//
//   vm-pty [--user=UID] [--timeout=SECONDS] [--mark=TEXT]... --transcript=FILE -- PROGRAM [ARGS]
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "now_us.h"

static const char kPrompt[] = "Taper une touche ";

// How long the program must stay quiet after a prompt to count as waiting.
enum { QUIET_MS = 300 };

enum { MARKS_MAX = 4 };

// Presses of different kinds, used in turn: each must be taken whole, or
// what is left of it ends a later wait early and that wait goes uncounted.
static const char *const kKeys[] = {
    "x", "\x1b[A", "\x1bOP", "\x1b[15~", "\xc3\xa9", " ", "\x1b[1;5C",
};

struct Options {
    long user;
    long timeoutSeconds;
    const char *transcript;
    char **program;
    const char *marks[MARKS_MAX];
    int markCount;
};

static long NowMs(void) {
    return NowUs() / 1000L;
}

static int ParseOptions(int argc, char **argv, Options *options) {
    *options = Options{-1, 60, NULL, NULL, {NULL}, 0};
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (strncmp(arg, "--user=", 7) == 0) {
            options->user = atol(arg + 7);
        } else if (strncmp(arg, "--timeout=", 10) == 0) {
            options->timeoutSeconds = atol(arg + 10);
        } else if (strncmp(arg, "--transcript=", 13) == 0) {
            options->transcript = arg + 13;
        } else if (strncmp(arg, "--mark=", 7) == 0 && arg[7] != '\0' && options->markCount < MARKS_MAX) {
            options->marks[options->markCount++] = arg + 7;
        } else if (strcmp(arg, "--") == 0 && i + 1 < argc) {
            options->program = argv + i + 1;
            break;
        } else {
            return 0;
        }
    }
    return options->transcript != NULL && options->program != NULL && options->timeoutSeconds > 0;
}

// In the child, on the terminal's side: becomes the ordinary user if asked.
static void RunProgram(const Options *options) {
    if (options->user >= 0) {
        gid_t gid = (gid_t)options->user;
        if (setgroups(0, NULL) != 0 || setgid(gid) != 0 || setuid((uid_t)options->user) != 0) {
            perror("vm-pty: becoming the user");
            _exit(126);
        }
    }
    execv(options->program[0], options->program);
    perror("vm-pty: exec");
    _exit(127);
}

static int WriteAll(int fd, const char *data, size_t size) {
    while (size > 0) {
        ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return 0;
        data += written;
        size -= (size_t)written;
    }
    return 1;
}

struct Session {
    int master;
    pid_t child;
    std::string transcript;
    size_t answered;  // transcript length when the last prompt was answered
    int waits;
    int exited;
    int status;
    const Options *options;
    long startUs;
    long markUs[MARKS_MAX];  // -1 until the mark is seen
};

static void NoteMarks(Session *session) {
    for (int i = 0; i < session->options->markCount; i++) {
        if (session->markUs[i] < 0 && session->transcript.find(session->options->marks[i]) != std::string::npos) {
            session->markUs[i] = NowUs() - session->startUs;
        }
    }
}

static int EndsWithPrompt(const Session *session) {
    size_t length = sizeof kPrompt - 1;
    const std::string &text = session->transcript;
    return text.size() >= length && text.size() > session->answered &&
           text.compare(text.size() - length, length, kPrompt) == 0;
}

// Nonzero while the child runs; records its status once it has ended.
static int ChildRuns(Session *session) {
    if (session->exited) return 0;
    pid_t done = waitpid(session->child, &session->status, WNOHANG);
    if (done < 0) {
        perror("vm-pty: waitpid");
        exit(2);
    }
    if (done == 0) return 1;
    session->exited = 1;
    return 0;
}

static void AnswerPrompt(Session *session) {
    const char *key = kKeys[session->waits % (sizeof kKeys / sizeof kKeys[0])];
    if (!WriteAll(session->master, key, strlen(key))) {
        perror("vm-pty: typing a key");
        exit(2);
    }
    session->waits++;
    session->answered = session->transcript.size();
}

// Reads what the terminal shows until the program has closed it. Returns 0
// when the time is up first.
static int Converse(Session *session, long deadline) {
    for (;;) {
        long left = deadline - NowMs();
        if (left <= 0) return 0;
        struct pollfd output = {session->master, POLLIN, 0};
        int ready = poll(&output, 1, left < QUIET_MS ? (int)left : QUIET_MS);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) {
            perror("vm-pty: poll");
            exit(2);
        }
        if (ready == 0) {
            if (EndsWithPrompt(session) && ChildRuns(session)) AnswerPrompt(session);
            continue;
        }
        char buffer[4096];
        ssize_t got = read(session->master, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // EIO: every descriptor of the terminal's side is closed.
        if (got <= 0) return 1;
        session->transcript.append(buffer, (size_t)got);
        NoteMarks(session);
    }
}

static void SaveTranscript(const Session *session, const char *path) {
    FILE *file = fopen(path, "wb");
    if (file == NULL || fwrite(session->transcript.data(), 1, session->transcript.size(), file) !=
                            session->transcript.size() ||
        fclose(file) != 0) {
        perror(path);
        exit(2);
    }
}

static void Report(Session *session, int finished) {
    printf("waits %d\n", session->waits);
    for (int i = 0; i < session->options->markCount; i++) {
        if (session->markUs[i] >= 0) printf("mark %d %ld\n", i + 1, session->markUs[i]);
    }
    if (!finished && !session->exited && kill(session->child, SIGKILL) != 0) perror("vm-pty: kill");
    if (!session->exited && waitpid(session->child, &session->status, 0) < 0) {
        perror("vm-pty: waitpid");
        exit(2);
    }
    if (!finished) {
        printf("status timeout\n");
    } else if (WIFEXITED(session->status)) {
        printf("status exit %d\n", WEXITSTATUS(session->status));
    } else {
        printf("status signal %d\n", WTERMSIG(session->status));
    }
}

int main(int argc, char **argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        fprintf(stderr,
                "usage: vm-pty [--user=UID] [--timeout=SECONDS] [--mark=TEXT]... --transcript=FILE -- PROGRAM "
                "[ARGS]\n");
        return 2;
    }
    Session session = {-1, 0, std::string(), 0, 0, 0, 0, &options, NowUs(), {0}};
    for (long &us : session.markUs) us = -1;
    long deadline = session.startUs / 1000L + options.timeoutSeconds * 1000L;
    session.child = forkpty(&session.master, NULL, NULL, NULL);
    if (session.child < 0) {
        perror("vm-pty: forkpty");
        return 2;
    }
    if (session.child == 0) RunProgram(&options);
    int finished = Converse(&session, deadline);
    SaveTranscript(&session, options.transcript);
    Report(&session, finished);
    return 0;
}
