// SPDX-License-Identifier: MIT
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "upload_state.h"

static const char kStateFile[] = "offsets";

static bool Fail(char *error, size_t size, const std::string &what, int number) {
    snprintf(error, size, "kvt7upload : %s : %s", what.c_str(), strerror(number));
    return false;
}

int UploadLockState(const std::string &dir, char *error, size_t size) {
    // A folder named on the command line is made; the service's is
    // systemd's (StateDirectory=).
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        Fail(error, size, dir, errno);
        return -1;
    }
    // The lock is on a separate file, since the state file is replaced by rename at each save and
    // a lock on it would stay with the old inode.
    std::string path = dir + "/lock";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        Fail(error, size, path, errno);
        return -1;
    }
    // LOCK_EX blocks until the other holder ends; a signal restarts the wait, any other error
    // gives up.
    while (flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        Fail(error, size, path, errno);
        close(fd);
        return -1;
    }
    // The descriptor must stay open, since closing it releases the lock.
    return fd;
}

bool UploadLoadState(const std::string &dir, std::vector<UploadPlace> *places, char *error, size_t size) {
    places->clear();
    std::string path = dir + "/" + kStateFile;
    FILE *file = fopen(path.c_str(), "re");
    // No state file yet means nothing was sent, so every file starts at offset 0.
    if (file == NULL) return errno == ENOENT ? true : Fail(error, size, path, errno);
    // One line a file: offset, device, inode, then the key to the line's end.
    char line[8192];
    while (fgets(line, sizeof line, file) != NULL) {
        UploadPlace place;
        int keyAt = 0;
        // %n records where the key starts after the three numbers and their spaces: "1200 2049 131
        // /var/x" gives offset 1200 and key "/var/x". A line with fewer numbers or no key is
        // skipped, not an error.
        if (sscanf(line, "%lld %llu %llu %n", &place.offset, &place.device, &place.inode, &keyAt) < 3 || keyAt == 0) continue;
        place.key = line + keyAt;
        // The newline is stripped, and an empty key is dropped.
        if (!place.key.empty() && place.key.back() == '\n') place.key.pop_back();
        if (!place.key.empty()) places->push_back(place);
    }
    bool read = !ferror(file);
    fclose(file);
    // A read error is reported as EIO because ferror leaves no errno to report.
    return read ? true : Fail(error, size, path, EIO);
}

static bool WriteAll(int fd, const std::string &text) {
    // A short write continues from where it stopped; a write of 0 bytes counts as failure, which
    // keeps the loop from spinning.
    for (size_t done = 0; done < text.size();) {
        ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += (size_t)written;
    }
    return true;
}

bool UploadSaveState(const std::string &dir, const std::vector<UploadPlace> &places, char *error, size_t size) {
    std::string text;
    char numbers[80];
    for (const UploadPlace &place : places) {
        // Each line matches what UploadLoadState reads: offset, device, inode, then the key to the
        // line's end.
        snprintf(numbers, sizeof numbers, "%lld %llu %llu ", place.offset, place.device, place.inode);
        text += numbers + place.key + "\n";
    }
    std::string path = dir + "/" + kStateFile, fresh = path + ".new";
    // The new state is written to offsets.new first, so a crash while writing leaves the old
    // offsets whole.
    int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return Fail(error, size, fresh, errno);
    bool whole = WriteAll(fd, text) && fsync(fd) == 0;
    // errno is kept before close can overwrite it.
    int number = errno;
    close(fd);
    if (!whole) return Fail(error, size, fresh, number);
    // rename replaces the old file in one step, so a later load sees either the old state or the
    // new one, whole.
    if (rename(fresh.c_str(), path.c_str()) != 0) return Fail(error, size, path, errno);
    int folder = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return Fail(error, size, dir, errno);
    // Flushing the folder makes the rename itself durable, not just the file's contents.
    bool flushed = fsync(folder) == 0;
    number = errno;
    close(folder);
    return flushed ? true : Fail(error, size, dir, number);
}

size_t UploadPlaceOf(std::vector<UploadPlace> *places, const std::string &key) {
    for (size_t p = 0; p < places->size(); p++) {
        if ((*places)[p].key == key) return p;
    }
    // A new key starts at offset 0 with device and inode 0, which Open takes as another file and
    // reads from 0.
    places->push_back(UploadPlace{});
    places->back().key = key;
    return places->size() - 1;
}
