// The console on Linux. Key presses come from the controlling terminal,
// which is switched to key-by-key input without echo for the whole run and
// put back as it was found however the run ends: at exit, by a signal that
// ends the process, and for as long as the process is stopped.
#include "console.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include "key_decode.h"

// A terminal sends an escape sequence in one go: an Escape with nothing
// after it for this long was pressed alone.
enum { ESCAPE_ALONE_MS = 100 };

static const int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

static int gFlushBeforeWait = 1;
static int gTerminal = -1;
static struct termios gFoundSettings;
static struct termios gKeySettings;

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

// Only the foreground job owns the terminal: a job continued in the
// background takes the key mode when it is brought back to the foreground,
// which continues it again.
static void EnterKeyMode(void) {
    if (!gKeyModeAllowed || tcgetpgrp(gTerminal) != getpgrp()) return;
    gKeyModeOn = 1;
    if (SetTerminal(&gKeySettings) != 0) gKeyModeOn = 0;
}

static void LeaveKeyMode(void) {
    if (gKeyModeOn && SetTerminal(&gFoundSettings) == 0) gKeyModeOn = 0;
}

// A signal that the process was started ignoring (nohup, the background
// jobs of a shell without job control) stays ignored.
static int Catch(int sig, void (*handler)(int)) {
    struct sigaction previous;
    if (sigaction(sig, NULL, &previous) != 0) return -1;
    if (previous.sa_handler == SIG_IGN) return 0;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    // The card transfers go on across a stop and continue.
    action.sa_flags = SA_RESTART;
    sigfillset(&action.sa_mask);
    return sigaction(sig, &action, NULL);
}

static int ActByDefault(int sig) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    return sigaction(sig, &action, NULL);
}

// The signal is raised again with its default action: it ends the process
// as soon as this handler returns and unblocks it, and the exit status
// shows it.
static void OnEndSignal(int sig) {
    LeaveKeyMode();
    if (ActByDefault(sig) != 0 || raise(sig) != 0) _exit(128 + sig);
}

static void OnStop(int sig) {
    int savedErrno = errno;
    LeaveKeyMode();
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, sig);
    // Stops inside raise until continued; in an orphaned process group the
    // kernel discards the stop and raise returns at once.
    if (ActByDefault(sig) == 0 && sigprocmask(SIG_UNBLOCK, &stop, NULL) == 0) raise(sig);
    // Without its handler a later stop would leave the key mode behind.
    if (Catch(sig, OnStop) != 0) gKeyModeAllowed = 0;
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
        if (Catch(sig, OnEndSignal) != 0) return 0;
    }
    return Catch(SIGTSTP, OnStop) == 0 && Catch(SIGCONT, OnContinue) == 0;
}

void ConsoleBegin(void) {
    if (isatty(STDOUT_FILENO) && setvbuf(stdout, NULL, _IONBF, 0) == 0) gFlushBeforeWait = 0;
    // Standard input may be redirected; the operator is at the terminal.
    int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0 || tcgetattr(terminal, &gFoundSettings) != 0) return;
    gTerminal = terminal;
    gKeySettings = gFoundSettings;
    // Keys typed ahead stay queued (TCSANOW, no flush) and Ctrl+C still
    // interrupts; output is processed as before, so a newline ends a line.
    gKeySettings.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
    gKeySettings.c_cc[VMIN] = 1;
    gKeySettings.c_cc[VTIME] = 0;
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

// A terminal that cannot be read any more ends the wait rather than
// hanging or spinning.
static void TakeKeyPress(void) {
    for (;;) {
        size_t length = KeyPressLength(gPending, gPendingCount);
        if (length > 0) {
            TakePending(length);
            return;
        }
        int ready = WaitForBytes(gPendingCount == 0 ? -1 : ESCAPE_ALONE_MS);
        if (ready == 0) {
            // Nothing followed: the bytes in hand are the whole press.
            gPendingCount = 0;
            return;
        }
        if (ready < 0 || !ReadMore()) return;
    }
}

void WaitForKey(void) {
    // A message that cannot be written is lost; the wait goes on all the same.
    if (gFlushBeforeWait) (void)fflush(stdout);
    if (gTerminal < 0) return;
    TakeKeyPress();
}
