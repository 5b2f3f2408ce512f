// SPDX-License-Identifier: MIT
// The database's side of the uploader (libpq): one transaction per batch of
// lines, the records through kvt7_insert_records (schema.sql), the lines
// that are no record into kvt7_rejected.
#ifndef KVT7_UPLOAD_DB_H
#define KVT7_UPLOAD_DB_H

#include <string>

#include "upload_batch.h"

typedef struct pg_conn PGconn;

struct UploadDatabase {
    std::string conninfo;  // empty: libpq's defaults
    std::string station;   // this machine's name, for the lines put aside
    PGconn *conn = nullptr;
};

// Sends batch, read from file, in one transaction, connecting first when
// there is no connection. A record already in the table stays as it is; a
// line the database refuses as a record is put aside with its reason, in
// the same transaction. Returns true once committed, or false with why:
// nothing of the batch is then known to be in the database, and sending it
// again is safe.
bool UploadSend(UploadDatabase *db, const std::string &file, const UploadBatch &batch, std::string *why);

void UploadDisconnect(UploadDatabase *db);

#endif
