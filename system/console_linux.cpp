// SPDX-License-Identifier: MIT
// The console on Linux. Key presses come from the controlling terminal,
// which is switched to key-by-key input without echo for the whole run and
// put back as it was found however the run ends: at exit, by any signal
// that ends the process, and for as long as the process is stopped. Only
// the terminal's foreground process group may change it: a job that the
// shell has put in the background leaves the shell's settings alone.
#include "console.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include "console_screen_linux.h"
#include "key_decode.h"
#include "signal_linux.h"

// A terminal sends an escape sequence, a report or a paste in one go: an
// Escape with nothing after it for this long was pressed alone, and a paste
// that stops this long short of its end is over.
enum { ESCAPE_ALONE_MS = 100 };

// Ctrl+C, as the interrupt character of a terminal found without one.
enum { CTRL_C = 0x03 };

// Every signal whose default action ends the process and that a process may
// catch, besides the real-time ones (SIGRTMIN to SIGRTMAX, not constants).
// SIGKILL cannot be caught: after it, `stty sane` puts the terminal right.
static const int kEndSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,  SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2,
    SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS,
};

// The signals that stop the process and that it may catch (SIGSTOP cannot
// be: the shell then puts back its own settings, and fg brings the key mode
// back).
static const int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

static int gTerminal = -1;
static struct termios gFoundSettings;
static struct termios gKeySettings;

// A full-screen program's sequences (ConsoleTakeScreen); NULL for kvt7test.
static const char *volatile gScreenEnter = NULL;
static const char *volatile gScreenLeave = NULL;

// Both are read and written by the signal handlers. gKeyModeOn is set
// before the terminal is switched, so that a signal in between still puts
// it back; gKeyModeAllowed is cleared once the terminal can no longer be
// put back on every way out.
static volatile sig_atomic_t gKeyModeOn = 0;
static volatile sig_atomic_t gKeyModeAllowed = 0;

// Bytes read from the terminal and not taken yet: presses typed ahead, or
// the beginning of one.
static unsigned char gPending[KEY_PRESS_MAX];
static size_t gPendingCount = 0;

// From here to the handlers, everything also runs inside signal handlers
// and is async-signal-safe.

static int SetTerminal(const struct termios *settings) {
    int result;
    do {
        result = tcsetattr(gTerminal, TCSANOW, settings);
    } while (result != 0 && errno == EINTR);
    return result;
}

// A process outside the foreground group that changes the terminal gets
// SIGTTOU, except where that signal is blocked, as in every handler here:
// then the change goes through, under the feet of the shell's line editor.
static int InForeground(void) { return tcgetpgrp(gTerminal) == getpgrp(); }

// The screen's sequences go out whole or not at all: a terminal that is
// gone takes nothing, and nothing is waited for.
static void WriteSequence(const char *sequence) {
    if (sequence == NULL) return;
    size_t length = strlen(sequence);
    ssize_t wrote;
    do {
        wrote = write(gTerminal, sequence, length);
    } while (wrote < 0 && errno == EINTR);
}

// A job continued in the background takes the key mode when it is brought
// back to the foreground, which continues it again.
static void EnterKeyMode(void) {
    if (!gKeyModeAllowed || !InForeground()) return;
    gKeyModeOn = 1;
    if (SetTerminal(&gKeySettings) != 0) {
        gKeyModeOn = 0;
        return;
    }
    WriteSequence(gScreenEnter);
}

// In the background the terminal is the shell's, which put back its own
// settings when the job stopped.
static void LeaveKeyMode(void) {
    if (!gKeyModeOn || !InForeground()) return;
    WriteSequence(gScreenLeave);
    if (SetTerminal(&gFoundSettings) == 0) gKeyModeOn = 0;
}

// The signal is raised again with its default action: it ends the process
// as soon as this handler returns and unblocks it, and the exit status
// shows it. A fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE) raised by the
// program's own instruction ends it there too, or when that instruction
// runs again and faults with the default action in place.
static void OnEndSignal(int sig) {
    LeaveKeyMode();
    if (SignalActByDefault(sig) != 0 || raise(sig) != 0) _exit(128 + sig);
}

static void OnStop(int sig) {
    int savedErrno = errno;
    LeaveKeyMode();
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, sig);
    // Stops inside raise until continued; in an orphaned process group the
    // kernel discards the stop and raise returns at once.
    if (SignalActByDefault(sig) == 0 && sigprocmask(SIG_UNBLOCK, &stop, NULL) == 0) raise(sig);
    // Without its handler a later stop would leave the key mode behind.
    if (SignalCatch(sig, OnStop) != 0) gKeyModeAllowed = 0;
    EnterKeyMode();
    errno = savedErrno;
}

static void OnContinue(int) {
    int savedErrno = errno;
    EnterKeyMode();
    errno = savedErrno;
}

static void RestoreAtExit(void) {
    gKeyModeAllowed = 0;
    LeaveKeyMode();
}

// Whether every way out puts the terminal back.
static int CatchWaysOut(void) {
    if (atexit(RestoreAtExit) != 0) return 0;
    for (int sig : kEndSignals) {
        if (SignalCatch(sig, OnEndSignal) != 0) return 0;
    }
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++) {
        if (SignalCatch(sig, OnEndSignal) != 0) return 0;
    }
    for (int sig : kStopSignals) {
        if (SignalCatch(sig, OnStop) != 0) return 0;
    }
    return SignalCatch(SIGCONT, OnContinue) == 0;
}

// Canonical input and echo off, one byte a read; keys typed ahead stay
// queued (TCSANOW, no flush). Whatever an earlier program or `stty raw`
// left behind, Ctrl+C interrupts and a newline ends a line: input signals
// and output processing are on, with Ctrl+C as the interrupt character
// where the terminal had none.
static void MakeKeySettings(const struct termios *found, struct termios *key) {
    *key = *found;
    key->c_lflag &= ~(tcflag_t)(ICANON | ECHO);
    key->c_lflag |= ISIG;
    key->c_oflag |= OPOST | ONLCR;
    key->c_cc[VMIN] = 1;
    key->c_cc[VTIME] = 0;
    if (key->c_cc[VINTR] == _POSIX_VDISABLE) key->c_cc[VINTR] = CTRL_C;
}

void ConsoleBegin(void) {
    // A message written on a closed standard output must not reach the
    // terminal or the card opened in its place.
    (void)ConsoleOpenStandardStreams();
    // Standard input may be redirected; the operator is at the terminal.
    int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) return;
    if (tcgetattr(terminal, &gFoundSettings) != 0) {
        close(terminal);
        return;
    }
    gTerminal = terminal;
    MakeKeySettings(&gFoundSettings, &gKeySettings);
    gKeyModeAllowed = CatchWaysOut();
    EnterKeyMode();
}

// 1 when the terminal has bytes to read, 0 when none came within timeoutMs
// (-1: no limit), -1 when it cannot be waited on.
static int WaitForBytes(int timeoutMs) {
    struct pollfd terminal = {gTerminal, POLLIN, 0};
    int ready;
    do {
        ready = poll(&terminal, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready;
}

// 0 at the end of the terminal's input (hung up) or on an error.
static int ReadMore(void) {
    ssize_t got;
    do {
        got = read(gTerminal, gPending + gPendingCount, sizeof gPending - gPendingCount);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return 0;
    gPendingCount += (size_t)got;
    return 1;
}

static void TakePending(size_t count) {
    memmove(gPending, gPending + count, gPendingCount - count);
    gPendingCount -= count;
}

// The rest of a paste, up to its end, taken as it comes: it may be longer
// than the bytes held at once. A paste whose end never comes is over when
// nothing more arrives.
static void TakePaste(void) {
    for (;;) {
        int ended;
        TakePending(KeyPasteLength(gPending, gPendingCount, &ended));
        if (ended) return;
        if (WaitForBytes(ESCAPE_ALONE_MS) <= 0 || !ReadMore()) {
            gPendingCount = 0;
            return;
        }
    }
}

// Reports that no key made are taken and passed over. A terminal that
// cannot be read any more ends the wait rather than hanging or spinning.
// Returns the press's byte when it is a single one, 0 for another press,
// -1 when the terminal cannot be read.
static int TakeKeyPress(void) {
    for (;;) {
        KeyInputKind kind;
        size_t length = KeyInputLength(gPending, gPendingCount, &kind);
        if (length > 0) {
            int key = length == 1 && kind == KEY_INPUT_PRESS ? gPending[0] : 0;
            TakePending(length);
            if (kind == KEY_INPUT_REPORT) continue;
            if (kind == KEY_INPUT_PASTE) TakePaste();
            return key;
        }
        int ready = WaitForBytes(gPendingCount == 0 ? -1 : ESCAPE_ALONE_MS);
        if (ready == 0) {
            // Nothing followed: the bytes in hand are the whole press.
            int key = gPendingCount == 1 ? gPending[0] : 0;
            gPendingCount = 0;
            return key;
        }
        if (ready < 0 || !ReadMore()) return -1;
    }
}

void WaitForKey(void) {
    if (gTerminal < 0) return;
    TakeKeyPress();
}

void ConsoleTakeScreen(const char *enter, const char *leave) {
    if (gTerminal < 0) return;
    gScreenLeave = leave;
    gScreenEnter = enter;
    if (gKeyModeOn) WriteSequence(enter);
}

int ConsoleTerminal(void) {
    return gTerminal;
}

int ConsoleTakeKey(void) {
    return gTerminal < 0 ? -1 : TakeKeyPress();
}
