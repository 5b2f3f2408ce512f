// SPDX-License-Identifier: MIT
// The uploader's state, kept on disk in its state folder: for each file,
// the place up to which its lines are in the database. A place is saved
// only after the transaction that sent those lines committed, so a crash
// at any moment sends a line again, never skips it; the database keeps a
// record once whatever is sent twice.
#ifndef KVT7_UPLOAD_STATE_H
#define KVT7_UPLOAD_STATE_H

#include <stddef.h>

#include <string>
#include <vector>

// Where the lines of one file are sent up to. A file is known by its
// canonical path (the same file named twice is one), and the identity of
// what was read there: another file under that path (rotated, restored)
// is read from its start.
struct UploadPlace {
    std::string key;
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long offset = 0;
};

// Holds the state folder (made when missing) for this process alone: a second uploader on the
// same state waits for the first to end. Returns the lock's descriptor, or
// -1 with the reason in error.
int UploadLockState(const std::string &dir, char *error, size_t size);

// Reads the places saved in dir (none when nothing was saved yet).
bool UploadLoadState(const std::string &dir, std::vector<UploadPlace> *places, char *error, size_t size);

// Writes places to dir whole and durably: a new file, flushed to the disk,
// renamed over the old one, the folder flushed too.
bool UploadSaveState(const std::string &dir, const std::vector<UploadPlace> &places, char *error, size_t size);

// The index of the place kept for key, added (at offset 0) when there is
// none.
size_t UploadPlaceOf(std::vector<UploadPlace> *places, const std::string &key);

#endif
