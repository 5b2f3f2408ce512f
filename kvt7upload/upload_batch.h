// SPDX-License-Identifier: MIT
// What one transaction sends: the complete lines read from a file, each
// either a record (sent to kvt7_record) or a line put aside with its reason
// (kvt7_rejected). The bytes stay the caller's.
#ifndef KVT7_UPLOAD_BATCH_H
#define KVT7_UPLOAD_BATCH_H

#include <stddef.h>

#include <string>
#include <vector>

struct UploadLine {
    long long offset;  // where the line starts in its file
    size_t at;         // where its bytes start in the batch's, without its newline
    size_t length;
    bool record;
    std::string reason;  // why it is no record
};

struct UploadBatch {
    std::string bytes;  // the lines' bytes, one after the other
    std::vector<UploadLine> lines;
    long long end = 0;  // the offset just past the last line taken
    size_t records = 0;
};

// The record id of a line whose record carries none: a UUID version 5 of the
// line's bytes (without the newline) in the project's namespace,
// kUploadIdNamespace, so that the same line always gets the same id.
extern const char kUploadIdNamespace[];
enum { UPLOAD_ID_SIZE = 37 };
void UploadDeriveId(const char *bytes, size_t length, char id[UPLOAD_ID_SIZE]);

// Adds a line, read at offset of its file (its bytes without the newline),
// checked as a record; end is the offset just past it. A line too long to be
// read whole (tooLong) is no record.
void UploadAddLine(UploadBatch *batch, const char *bytes, size_t length, long long offset, long long end, bool tooLong);

void UploadClearBatch(UploadBatch *batch);

inline const char *UploadLineBytes(const UploadBatch &batch, const UploadLine &line) {
    return batch.bytes.data() + line.at;
}

// The lines a statement takes: the batch's records joined by newlines, and
// their derived ids, comma-separated, in the same order.
void UploadRecordsText(const UploadBatch &batch, std::string *ids, std::string *lines);

// A line as the database's text can hold it: each byte that is not part of
// well-formed UTF-8, and NUL, becomes U+FFFD.
std::string UploadValidText(const char *bytes, size_t length);

#endif
