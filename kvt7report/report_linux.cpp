// SPDX-License-Identifier: MIT
#include <dirent.h>
#include <pthread.h>
#include <sys/stat.h>
#include <string.h>
#include <time.h>

#include <algorithm>

#include "report_system.h"

// True only when name is longer than ending, so a file called just ".jsonl" is not listed while
// "a.jsonl" (7 bytes against 6) is.
static bool EndsWith(const char *name, const char *ending) {
    size_t length = strlen(name), endingLength = strlen(ending);
    return length > endingLength && strcmp(name + length - endingLength, ending) == 0;
}

bool ReportListFolder(const std::string &folder, std::vector<std::string> *files) {
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr) return false;
    // Each file is joined to the folder with exactly one slash, whether or not the folder was
    // given with a trailing one.
    std::string prefix = folder.back() == '/' ? folder : folder + "/";
    while (struct dirent *entry = readdir(dir)) {
        // A folder whose name ends in ".jsonl" is left out. The entries "." and ".." never match
        // the ending.
        if (EndsWith(entry->d_name, ".jsonl") && !ReportIsFolder(prefix + entry->d_name))
            files->push_back(prefix + entry->d_name);
    }
    closedir(dir);
    // A byte-wise sort, so a folder's files are read in name order whatever order readdir gives.
    std::sort(files->begin(), files->end());
    return true;
}

bool ReportIsFolder(const std::string &path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

void ReportBinaryStandardStreams() {}

long long ReportLocalOffsetMs(long long ms) {
    // Floor division, so an instant before the epoch rounds down: -1 ms and -1000 ms both give
    // second -1.
    time_t seconds = (time_t)(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    struct tm local;
    if (localtime_r(&seconds, &local) == nullptr) return 0;
    // tm_gmtoff is seconds east of UTC. When localtime_r fails, the offset is 0 and days are taken
    // in UTC.
    return (long long)local.tm_gmtoff * 1000;
}

struct Beside {
    void (*run)(void *);
    void *data;
};

static void *RunBeside(void *beside) {
    ((Beside *)beside)->run(((Beside *)beside)->data);
    return nullptr;
}

void ReportRunBoth(void (*own)(void *), void *ownData, void (*beside)(void *), void *besideData) {
    // other lives on this stack frame. The join below keeps it alive until the thread has finished
    // with it.
    Beside other = {beside, besideData};
    pthread_t thread;
    bool started = pthread_create(&thread, nullptr, RunBeside, &other) == 0;
    own(ownData);
    if (started) {
        pthread_join(thread, nullptr);
    } else {
        beside(besideData);
    }
}
