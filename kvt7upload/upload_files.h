// SPDX-License-Identifier: MIT
// The files the uploader sends, each read from the place its state keeps to
// the end of its last complete line, a batch at a time, the place saved
// after each batch's commit.
#ifndef KVT7_UPLOAD_FILES_H
#define KVT7_UPLOAD_FILES_H

#include <stddef.h>

#include <string>
#include <vector>

#include "upload_db.h"
#include "upload_state.h"

struct UploadSource {
    std::string name;  // as given
    size_t place;      // in UploadFiles::places
    int fd = -1;       // the file being read, kept open across a rotation
    unsigned long long device = 0, inode = 0;
};

struct UploadFiles {
    std::string stateDir;
    std::vector<UploadPlace> places;
    std::vector<UploadSource> sources;
};

enum UploadDrained {
    UPLOAD_DRAINED,      // every complete line is in the database
    UPLOAD_NO_DATABASE,  // the database could not be reached, or refused
    UPLOAD_NO_FILE,      // a file, or the state, could not be read or written
};

// Opens the state in stateDir and takes the files named, each once
// (the same file named twice, or through a link, is one). Returns false
// with the reason in error.
bool UploadOpenFiles(const std::string &stateDir, const std::vector<std::string> &names, UploadFiles *files,
                     char *error, size_t size);

// Sends every complete line of every file, from the place reached. A file
// replaced or truncated since is read from its start (a replaced one after
// the old one's last lines). A file that is not there yet is nothing to
// send unless mustExist. On failure, why says what failed.
UploadDrained UploadDrainFiles(UploadFiles *files, UploadDatabase *db, bool mustExist, std::string *why);

#endif
