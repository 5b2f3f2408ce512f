// SPDX-License-Identifier: MIT
// The uploader's two ways of running: once over what the files hold, or
// following them as records are appended, waiting out the database's
// absences.
#ifndef KVT7_UPLOAD_FOLLOW_H
#define KVT7_UPLOAD_FOLLOW_H

#include "upload_db.h"
#include "upload_files.h"

// Exit statuses beside 0, as <sysexits.h> names them.
enum { UPLOAD_USAGE = 64, UPLOAD_NO_INPUT = 66, UPLOAD_TEMPORARY = 75 };

// Sends what the files hold now: 0 once every complete line is in the
// database, UPLOAD_TEMPORARY when it could not be reached (or refused the
// lines), UPLOAD_NO_INPUT when a file is missing or unreadable.
int UploadOnce(UploadFiles *files, UploadDatabase *db);

// Sends what the files hold, then each line as it is appended, for ever:
// it sleeps until a file's folder changes (inotify), and while the database
// cannot be reached tries again after a pause that grows to 30 s. Returns
// UPLOAD_NO_INPUT when a file or the state cannot be read or written.
int UploadFollow(UploadFiles *files, UploadDatabase *db);

#endif
