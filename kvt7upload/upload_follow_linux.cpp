// SPDX-License-Identifier: MIT
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include "upload_follow.h"

// The pause after a failed attempt doubles from the first to the longest.
enum { UPLOAD_FIRST_PAUSE_MS = 500, UPLOAD_LONGEST_PAUSE_MS = 30000 };

int UploadOnce(UploadFiles *files, UploadDatabase *db) {
    std::string why;
    // With mustExist true, a missing file fails the run instead of counting as sent.
    UploadDrained drained = UploadDrainFiles(files, db, true, &why);
    if (drained == UPLOAD_DRAINED) return 0;
    // Database failures give 75, which asks for another try later; file and state failures give
    // 66.
    if (drained == UPLOAD_NO_DATABASE) {
        fprintf(stderr, "kvt7upload : base de donnees injoignable : %s\n", why.c_str());
        return UPLOAD_TEMPORARY;
    }
    fprintf(stderr, "kvt7upload : %s\n", why.c_str());
    return UPLOAD_NO_INPUT;
}

// Watches the folder of each file: appends, truncations, and a file created
// or renamed into its name all show there, for a file not yet there too.
static int WatchFolders(const UploadFiles &files) {
    int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0) {
        fprintf(stderr, "kvt7upload : inotify : %s\n", strerror(errno));
        return -1;
    }
    for (const UploadSource &source : files.sources) {
        const std::string &key = files.places[source.place].key;
        // The key is canonical, so the text before its last slash is the resolved folder; "/x"
        // leaves an empty string, hence "/".
        std::string folder = key.substr(0, key.rfind('/'));
        if (folder.empty()) folder = "/";
        // Adding the same folder again for a second file in it updates the one inotify watch
        // rather than making another.
        uint32_t events = IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB | IN_CLOSE_WRITE;
        if (inotify_add_watch(watch, folder.c_str(), events) < 0) {
            fprintf(stderr, "kvt7upload : %s : %s\n", folder.c_str(), strerror(errno));
            close(watch);
            return -1;
        }
    }
    return watch;
}

// Sleeps until something happens in a watched folder, then takes every
// event waiting: one look at the files answers them all.
static bool AwaitChange(int watch) {
    struct pollfd ready = {watch, POLLIN, 0};
    // The wait has no timeout, and a signal only restarts it.
    while (poll(&ready, 1, -1) < 0) {
        if (errno != EINTR) return false;
    }
    // The events are never parsed, since any event leads to one full drain of every file.
    alignas(struct inotify_event) char events[64 * 1024];
    for (;;) {
        ssize_t got = read(watch, events, sizeof events);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        ready.revents = 0;
        // More events still queued are read too, so a burst of appends wakes the loop once.
        if (poll(&ready, 1, 0) <= 0) return true;
    }
}

static void Pause(int ms) {
    // The milliseconds split into seconds and nanoseconds: 1500 gives {1, 500000000}.
    struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
    // nanosleep writes the time left back into pause, so an interrupted sleep resumes for the
    // remainder only.
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

int UploadFollow(UploadFiles *files, UploadDatabase *db) {
    int watch = WatchFolders(*files);
    if (watch < 0) return UPLOAD_NO_INPUT;
    // pauseMs 0 means the last attempt reached the database.
    int pauseMs = 0;
    for (;;) {
        std::string why;
        UploadDrained drained = UploadDrainFiles(files, db, false, &why);
        if (drained == UPLOAD_NO_FILE) {
            fprintf(stderr, "kvt7upload : %s\n", why.c_str());
            close(watch);
            return UPLOAD_NO_INPUT;
        }
        if (drained == UPLOAD_NO_DATABASE) {
            // The pause doubles up to the cap: 500, 1000, 2000, 4000, 8000, 16000, then 30000 in
            // place of 32000, and 30000 from then on.
            pauseMs = pauseMs == 0 ? UPLOAD_FIRST_PAUSE_MS
                                   : (pauseMs * 2 < UPLOAD_LONGEST_PAUSE_MS ? pauseMs * 2 : UPLOAD_LONGEST_PAUSE_MS);
            fprintf(stderr, "kvt7upload : base de donnees injoignable : %s ; nouvel essai dans %.1f s\n", why.c_str(),
                    pauseMs / 1000.0);
            Pause(pauseMs);
            // After the pause the files are drained again without waiting for an event, because
            // lines already there still need sending.
            continue;
        }
        // After an outage, one line tells that sending has resumed.
        if (pauseMs != 0) fprintf(stderr, "kvt7upload : base de donnees jointe, enregistrements envoyes\n");
        pauseMs = 0;
        // Events that arrived during the drain stay queued and wake this wait at once.
        if (!AwaitChange(watch)) {
            fprintf(stderr, "kvt7upload : inotify : %s\n", strerror(errno));
            close(watch);
            return UPLOAD_NO_INPUT;
        }
    }
}
