// SPDX-License-Identifier: MIT
// kvt7watch on Linux. The station's files are watched with inotify: a
// verdict is shown as soon as its state file is renamed into place. Every
// second, whatever inotify said, the files are looked at again (the
// fallback, and the seconds of a test under way); nothing is looked at more
// often than that but on inotify's word.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console.h"
#include "console_screen_linux.h"
#include "console_streams_linux.h"
#include "live_state.h"
#include "watch_colours_linux.h"
#include "watch_linux.h"
#include "watch_records.h"
#include "watch_screen.h"

// The alternate screen and no cursor while the program runs; on the way
// out, the screen cleared (the Linux console has no alternate screen), the
// cursor and the shell's screen back.
static const char kEnterScreen[] = "\x1b[?1049h\x1b[?25l\x1b[H\x1b[2J";
static const char kLeaveScreen[] = "\x1b[0m\x1b[H\x1b[2J\x1b[?25h\x1b[?1049l";

static long long NowMs(void) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// The local day around ms, in UTC milliseconds.
static void LocalDay(long long ms, long long *start, long long *end) {
    time_t seconds = (time_t)(ms / 1000);
    struct tm day;
    localtime_r(&seconds, &day);
    day.tm_hour = day.tm_min = day.tm_sec = 0;
    day.tm_isdst = -1;
    *start = (long long)mktime(&day) * 1000;
    day.tm_mday++;
    day.tm_isdst = -1;
    *end = (long long)mktime(&day) * 1000;
}

static std::string LocalTime(long long ms, const char *format) {
    time_t seconds = (time_t)(ms / 1000);
    struct tm local;
    localtime_r(&seconds, &local);
    char text[64];
    strftime(text, sizeof text, format, &local);
    return text;
}

static std::string AccountName(void) {
    struct passwd *account = getpwuid(getuid());
    return account != NULL ? account->pw_name : std::to_string((long)getuid());
}

// One line naming the group to join.
static int Denied(const char *what) {
    std::string user = AccountName();
    fprintf(stderr,
            "kvt7watch : le compte %s ne peut pas lire %s : il faut etre dans le groupe kvt7test "
            "(en root : adduser %s kvt7test, puis se reconnecter)\n",
            user.c_str(), what, user.c_str());
    return WATCH_EXIT_DENIED;
}

static bool ReadText(const char *path, std::string *text) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char bytes[4096];
    ssize_t got;
    text->clear();
    while ((got = read(fd, bytes, sizeof bytes)) > 0 && text->size() < (1 << 16)) text->append(bytes, (size_t)got);
    close(fd);
    return got >= 0;
}

// A run under way whose process is gone died without its verdict. Another
// account's process is there all the same (EPERM).
static bool Alive(long long pid) {
    return pid <= 0 || kill((pid_t)pid, 0) == 0 || errno == EPERM;
}

// Every socket's state file; those being replaced (a leading dot) and any
// that is not a state are passed over.
static void ScanLive(const char *folder, WatchState *state, std::vector<WatchEvent> *events) {
    DIR *dir = opendir(folder);
    if (dir == NULL) return;
    struct dirent *entry;
    while ((entry = readdir(dir)) != NULL) {
        std::string name = entry->d_name;
        if (name[0] == '.' || name.size() <= 5 || name.compare(name.size() - 5, 5, ".json") != 0) continue;
        std::string text;
        LiveState live;
        RecordReason reason;
        if (!ReadText((std::string(folder) + "/" + name).c_str(), &text) ||
            !LiveStateParse(text.data(), text.size(), &live, &reason))
            continue;
        WatchApplyLive(state, name.substr(0, name.size() - 5), live, live.done || Alive(live.pid), events);
    }
    closedir(dir);
}

static std::string Folder(const char *path) {
    const char *slash = strrchr(path, '/');
    if (slash == NULL) return ".";
    return slash == path ? "/" : std::string(path, (size_t)(slash - path));
}

struct Watch {
    const WatchOptions *options;
    WatchState state;
    WatchRecords records;
    struct stat recordsFile;  // the file being read, to tell one put in its place
    int inotify;
    int resize;
    bool screen;
    bool colours;
    const char *block;
    std::string title;
};

static void Say(const std::string &text) {
    ConsoleWrite(text.data(), text.size());
}

// The records from the start, as when the program starts: at start, a new
// day, or another file in the records' place (purged, made anew).
static void ReadRecords(Watch *watch) {
    long long start, end;
    LocalDay(NowMs(), &start, &end);
    WatchStartDay(&watch->state, start, end);
    watch->state.badLines = 0;
    if (WatchRecordsStart(&watch->records, watch->options->records, &watch->state) != 0 ||
        fstat(fileno(watch->records.file), &watch->recordsFile) != 0)
        memset(&watch->recordsFile, 0, sizeof watch->recordsFile);
}

static bool RecordsMoved(const Watch *watch, long long nowMs) {
    struct stat now;
    if (nowMs >= watch->state.dayEndMs) return true;
    if (stat(watch->options->records, &now) != 0) return watch->records.file != NULL;
    return watch->records.file == NULL || now.st_ino != watch->recordsFile.st_ino ||
           now.st_dev != watch->recordsFile.st_dev || (long long)now.st_size < WatchRecordsOffset(&watch->records);
}

static void Look(Watch *watch, std::vector<WatchEvent> *events) {
    long long now = NowMs();
    if (RecordsMoved(watch, now)) {
        ReadRecords(watch);
    } else {
        WatchRecordsMore(&watch->records, &watch->state);
    }
    ScanLive(watch->options->live, &watch->state, events);
}

static void Draw(Watch *watch, bool bell) {
    struct winsize size;
    int width = 80, height = 24;
    if (ioctl(ConsoleTerminal(), TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        width = size.ws_col;
        height = size.ws_row;
    }
    long long now = NowMs();
    WatchScreen screen = WatchDraw(watch->state, width, height, watch->title, LocalTime(now, "%d/%m/%Y %H:%M:%S"), now);
    std::string bytes = WatchScreenBytes(screen, watch->block, watch->colours);
    if (bell) bytes += "\a";
    Say(bytes);
}

static void Tell(Watch *watch, const std::vector<WatchEvent> &events) {
    bool ko = false;
    for (const WatchEvent &event : events) {
        if (watch->screen) {
            ko |= event.kind == WATCH_EVENT_VERDICT && watch->state.panels[event.panel].verdict == WATCH_KO;
            continue;
        }
        long long at = event.atMs > 0 ? event.atMs : NowMs();
        Say(WatchEventLine(watch->state, event, LocalTime(at, "%Y-%m-%d %H:%M:%S").c_str()) + "\n");
    }
    if (watch->screen) Draw(watch, ko && !watch->options->noBell);
}

// Drains what inotify has to say: what changed is looked at as a whole.
static void Drain(int fd) {
    char events[4096] __attribute__((aligned(__alignof__(struct inotify_event))));
    while (read(fd, events, sizeof events) > 0) {
    }
}

static void Watching(Watch *watch) {
    watch->inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch->inotify < 0) return;
    inotify_add_watch(watch->inotify, watch->options->live, IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE);
    inotify_add_watch(watch->inotify, Folder(watch->options->records).c_str(),
                      IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_DELETE);
}

// SIGWINCH, through a descriptor: a resize is drawn at once.
static int ResizeSignal(void) {
    sigset_t resize;
    sigemptyset(&resize);
    sigaddset(&resize, SIGWINCH);
    if (sigprocmask(SIG_BLOCK, &resize, NULL) != 0) return -1;
    return signalfd(-1, &resize, SFD_NONBLOCK | SFD_CLOEXEC);
}

static bool Terminal(Watch *watch) {
    ConsoleBegin();
    if (ConsoleTerminal() < 0 || !isatty(STDOUT_FILENO)) return false;
    setlocale(LC_CTYPE, "");
    watch->block = strcmp(nl_langinfo(CODESET), "UTF-8") == 0 ? "\xe2\x96\x88" : "#";
    watch->colours = WatchTerminalHasColours(STDOUT_FILENO);
    watch->resize = ResizeSignal();
    ConsoleTakeScreen(kEnterScreen, kLeaveScreen);
    return true;
}

// Until q (or the terminal gone): each wake-up looks at the files,
// and the next one comes at the next second at the latest.
static int Loop(Watch *watch) {
    for (;;) {
        struct pollfd waits[3] = {{watch->inotify, POLLIN, 0}, {watch->resize, POLLIN, 0},
                                  {watch->screen ? ConsoleTerminal() : -1, POLLIN, 0}};
        int ready = poll(waits, 3, (int)(1000 - NowMs() % 1000));
        if (ready < 0 && errno != EINTR) return WATCH_EXIT_DONE;
        if (waits[2].revents != 0) {
            int key = ConsoleTakeKey();
            if (key == 'q' || key == 'Q' || key < 0) return WATCH_EXIT_DONE;
        }
        if (waits[1].revents != 0) {
            struct signalfd_siginfo info;
            while (read(watch->resize, &info, sizeof info) > 0) {
            }
        }
        if (waits[0].revents != 0) Drain(watch->inotify);
        std::vector<WatchEvent> events;
        Look(watch, &events);
        Tell(watch, events);
    }
}

int WatchRun(const WatchOptions *options) {
    static Watch watch;
    watch.options = options;
    watch.inotify = watch.resize = -1;
    // The files an operator outside the group may not read.
    int records = open(options->records, O_RDONLY | O_CLOEXEC);
    if (records < 0 && errno == EACCES) return Denied(options->records);
    if (records >= 0) close(records);
    DIR *live = opendir(options->live);
    if (live == NULL && errno == EACCES) return Denied(options->live);
    if (live != NULL) closedir(live);

    std::string names;
    if (ReadText(options->sockets, &names)) WatchNameSockets(&watch.state, names);
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    watch.title = std::string("KVT7Lonx3 - poste de test ") + host;
    ReadRecords(&watch);
    std::vector<WatchEvent> before;
    ScanLive(options->live, &watch.state, &before);
    Watching(&watch);

    watch.screen = !options->lines;
    if (watch.screen && !Terminal(&watch)) {
        fprintf(stderr, "kvt7watch : pas de terminal pour l'ecran ; kvt7watch --lines pour une ligne par evenement\n");
        return WATCH_EXIT_USAGE;
    }
    if (watch.screen) {
        Draw(&watch, false);
    } else {
        std::string warning = WatchBadLinesWarning(watch.state);
        if (!warning.empty()) Say(warning + "\n");
    }
    return Loop(&watch);
}
