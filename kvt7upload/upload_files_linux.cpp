// SPDX-License-Identifier: MIT
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "record_lines.h"
#include "upload_batch.h"
#include "upload_files.h"

// A transaction sends at most this many lines.
enum { UPLOAD_BATCH_LINES = 5000 };

// The file's canonical path: its folder's, resolved, and its own name when
// it is not there yet.
static bool CanonicalPath(const std::string &name, std::string *key) {
    char resolved[PATH_MAX];
    // When the file exists, realpath resolves the whole name, links and ".." included, so two
    // names for one file give one key.
    if (realpath(name.c_str(), resolved) != NULL) {
        *key = resolved;
        return true;
    }
    // Otherwise only the folder must exist: "logs/r.jsonl" run from /srv resolves "logs" to
    // "/srv/logs" and appends "r.jsonl". A bare name uses "." and, since npos + 1 wraps to 0,
    // appends the whole name.
    size_t slash = name.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    if (realpath(folder.c_str(), resolved) == NULL) return false;
    *key = std::string(resolved) + (resolved[1] == '\0' ? "" : "/") + name.substr(slash + 1);
    return true;
}

bool UploadOpenFiles(const std::string &stateDir, const std::vector<std::string> &names, UploadFiles *files,
                     char *error, size_t size) {
    files->stateDir = stateDir;
    // The saved places are loaded first so that each name's key finds its saved offset; a key not
    // saved yet is added at offset 0 by UploadPlaceOf.
    if (!UploadLoadState(stateDir, &files->places, error, size)) return false;
    for (const std::string &name : names) {
        std::string key;
        // A name holding a newline is refused because the state file keeps one key per line, read
        // back to the line's end.
        if (name.find('\n') != std::string::npos || !CanonicalPath(name, &key)) {
            snprintf(error, size, "kvt7upload : %s : dossier introuvable", name.c_str());
            return false;
        }
        // Names that resolve to one key get the same place index, and the second is skipped, so
        // each place is read by at most one source.
        size_t place = UploadPlaceOf(&files->places, key);
        bool named = false;
        for (const UploadSource &source : files->sources) named = named || source.place == place;
        if (named) continue;
        UploadSource source;
        source.name = name;
        source.place = place;
        files->sources.push_back(source);
    }
    return true;
}

// Reports a system error for the named file as a file failure, never as a database one.
static UploadDrained Failed(std::string *why, const std::string &what, int number) {
    *why = what + " : " + strerror(number);
    return UPLOAD_NO_FILE;
}

// Resetting fd to -1 makes the next Open reopen the name, which may by then hold another file.
static void Close(UploadSource *source) {
    if (source->fd >= 0) close(source->fd);
    source->fd = -1;
}

// Opens the file under its name when it is not open; a file other than the
// one the place was reached in starts at 0. Sets *there when it is open.
static UploadDrained Open(UploadSource *source, UploadPlace *place, bool *there, std::string *why) {
    *there = source->fd >= 0;
    // An open descriptor is kept even if the name now points elsewhere; UploadDrainFiles checks
    // that through Replaced.
    if (*there) return UPLOAD_DRAINED;
    source->fd = open(source->name.c_str(), O_RDONLY | O_CLOEXEC);
    // A missing file is no failure here: there stays false and the caller decides from mustExist.
    if (source->fd < 0) return errno == ENOENT ? UPLOAD_DRAINED : Failed(why, source->name, errno);
    struct stat status;
    if (fstat(source->fd, &status) != 0) return Failed(why, source->name, errno);
    source->device = status.st_dev;
    source->inode = status.st_ino;
    // A saved offset belongs to the file it was read in, so another device or inode under this
    // name restarts at 0.
    if (place->device != source->device || place->inode != source->inode) place->offset = 0;
    *there = true;
    return UPLOAD_DRAINED;
}

// Commits batch, then saves the place it reached.
static UploadDrained Commit(UploadFiles *files, UploadSource *source, UploadDatabase *db, const UploadBatch &batch,
                            std::string *why) {
    UploadPlace *place = &files->places[source->place];
    // The file goes to the database under its canonical key. On failure the place does not move,
    // so the same lines are read and sent again next time.
    if (!UploadSend(db, place->key, batch, why)) return UPLOAD_NO_DATABASE;
    // Lines not marked as records are logged with their byte offset in the file.
    for (const UploadLine &line : batch.lines) {
        if (!line.record) {
            fprintf(stderr, "kvt7upload : %s, octet %lld : ligne mise de cote (%s)\n", source->name.c_str(), line.offset,
                    line.reason.c_str());
        }
    }
    // The place moves only after the commit, to batch.end, together with the identity of the file
    // read; a crash before the save resends at most this batch.
    place->offset = batch.end;
    place->device = source->device;
    place->inode = source->inode;
    char error[512];
    // If the state cannot be saved, the committed lines go out again on a later run, and the
    // database keeps each record once.
    if (UploadSaveState(files->stateDir, files->places, error, sizeof error)) return UPLOAD_DRAINED;
    *why = error;
    return UPLOAD_NO_FILE;
}

// Reads from the place to the end of the last complete line, a batch at a
// time; a torn last line waits for its end.
static UploadDrained Send(UploadFiles *files, UploadSource *source, UploadDatabase *db, std::string *why) {
    UploadPlace *place = &files->places[source->place];
    struct stat status;
    if (fstat(source->fd, &status) != 0) return Failed(why, source->name, errno);
    // A file shorter than the saved offset was truncated in place under the same inode, so it is
    // read again from 0.
    if (status.st_size < place->offset) place->offset = 0;  // truncated
    // Nothing new: no stream is opened.
    if (status.st_size == place->offset) return UPLOAD_DRAINED;
    // The stream reads a duplicate of the descriptor, so fclose below leaves source->fd open for
    // later rounds; fseeko sets the shared file offset.
    int copy = dup(source->fd);
    FILE *file = copy < 0 ? NULL : fdopen(copy, "re");
    if (file == NULL || fseeko(file, place->offset, SEEK_SET) != 0) {
        // errno is kept before fclose or close can change it.
        int number = errno;
        if (file != NULL) fclose(file);
        else if (copy >= 0) close(copy);
        return Failed(why, source->name, number);
    }
    RecordLines lines;
    UploadDrained drained = UPLOAD_DRAINED;
    if (!RecordLinesStart(&lines, file, place->offset, 0)) drained = Failed(why, source->name, ENOMEM);
    UploadBatch batch;
    batch.end = place->offset;
    while (drained == UPLOAD_DRAINED) {
        RecordLine line;
        RecordLinesStatus next = RecordLinesNext(&lines, false, &line);
        if (next == RECORD_LINES_ERROR) {
            drained = Failed(why, source->name, errno);
            break;
        }
        if (next == RECORD_LINES_LINE) {
            UploadAddLine(&batch, line.bytes, line.length, line.offset, lines.offset, line.kind == RECORD_LINE_TOO_LONG);
            // Only a full batch of 5000 lines, or a status other than a line, reaches the commit.
            // The loop stops only at RECORD_LINES_END, so a large file goes out in several
            // transactions, each moving the place.
            if (batch.lines.size() < UPLOAD_BATCH_LINES) continue;
        }
        // A failed commit sets drained and ends the loop, leaving the place at the last batch
        // committed.
        if (!batch.lines.empty()) drained = Commit(files, source, db, batch, why);
        UploadClearBatch(&batch);
        if (next == RECORD_LINES_END) break;
    }
    RecordLinesFinish(&lines);
    fclose(file);
    return drained;
}

// Whether the name now holds another file than the one open (rotated,
// replaced or deleted).
static bool Replaced(const UploadSource &source) {
    struct stat status;
    // A name that no longer exists counts as replaced, so a deleted file's last lines are read
    // before it is closed.
    if (stat(source.name.c_str(), &status) != 0) return true;
    return status.st_dev != source.device || status.st_ino != source.inode;
}

UploadDrained UploadDrainFiles(UploadFiles *files, UploadDatabase *db, bool mustExist, std::string *why) {
    // Sources are taken in order, and the first failure returns at once; the remaining files wait
    // for the next call.
    for (UploadSource &source : files->sources) {
        bool there = false;
        UploadDrained drained = Open(&source, &files->places[source.place], &there, why);
        if (drained != UPLOAD_DRAINED) return drained;
        if (!there) {
            if (!mustExist) continue;
            *why = source.name + " : " + strerror(ENOENT);
            return UPLOAD_NO_FILE;
        }
        // This first Send reads the open file, which stays the one opened even after a rename.
        drained = Send(files, &source, db, why);
        if (drained != UPLOAD_DRAINED) return drained;
        if (!Replaced(source)) continue;
        // The old file's last lines, written before it was replaced, then
        // the new one from its start.
        drained = Send(files, &source, db, why);
        // The second Send covers lines appended between the first Send and Replaced; only then is
        // the old file dropped.
        Close(&source);
        if (drained != UPLOAD_DRAINED) return drained;
        // Reopening under the name finds the new file, whose other inode sends Open's place to 0;
        // when none is there yet, a later call tries again.
        drained = Open(&source, &files->places[source.place], &there, why);
        if (drained == UPLOAD_DRAINED && there) drained = Send(files, &source, db, why);
        if (drained != UPLOAD_DRAINED) return drained;
    }
    return UPLOAD_DRAINED;
}
