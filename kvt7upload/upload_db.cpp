// SPDX-License-Identifier: MIT
#include "upload_db.h"

#include <libpq-fe.h>
#include <stdlib.h>
#include <string.h>

// How often a transaction that the server rolled back on its own (a
// deadlock with another station sending the same records) is tried again at
// once.
enum { UPLOAD_ROLLED_BACK_TRIES = 5 };

static const char kInsertRecords[] = "SELECT kvt7_insert_records($1, $2)";
static const char kInsertRejected[] =
    "INSERT INTO kvt7_rejected (station, file, file_offset, reason, line) VALUES ($1, $2, $3, $4, $5) "
    "ON CONFLICT DO NOTHING";

// The outcome of one statement: done, refused for what the lines hold (SQL
// state classes 22 and 23: data, constraints), or failed otherwise.
enum Outcome { DONE, DATA_REFUSED, FAILED };

struct Statement {
    Outcome outcome;
    std::string state;  // the SQL state, five characters, or empty
    std::string message;
};

static bool Connect(UploadDatabase *db, std::string *why) {
    if (db->conn != nullptr && PQstatus(db->conn) == CONNECTION_OK) return true;
    UploadDisconnect(db);
    // The line's conninfo comes last, so that it overrides the defaults
    // before it: a connection attempt gives up after 10 s unless told
    // otherwise, and the server knows who is connected.
    const char *const keywords[] = {"connect_timeout", "fallback_application_name", "dbname", nullptr};
    const char *const values[] = {getenv("PGCONNECT_TIMEOUT") != nullptr ? "" : "10", "kvt7upload",
                                  db->conninfo.c_str(), nullptr};
    db->conn = PQconnectdbParams(keywords, values, 1);
    if (db->conn != nullptr && PQstatus(db->conn) == CONNECTION_OK && PQsetClientEncoding(db->conn, "UTF8") == 0) {
        return true;
    }
    *why = db->conn == nullptr ? "out of memory" : PQerrorMessage(db->conn);
    while (!why->empty() && why->back() == '\n') why->pop_back();
    UploadDisconnect(db);
    return false;
}

static Statement Run(PGconn *conn, const char *sql, int count, const char *const *params) {
    PGresult *result = PQexecParams(conn, sql, count, nullptr, params, nullptr, nullptr, 0);
    Statement done{DONE, "", ""};
    ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const char *state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        const char *primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
        done.state = state != nullptr ? state : "";
        done.message = primary != nullptr ? primary : PQerrorMessage(conn);
        bool data = done.state.compare(0, 2, "22") == 0 || done.state.compare(0, 2, "23") == 0;
        done.outcome = data && PQstatus(conn) == CONNECTION_OK ? DATA_REFUSED : FAILED;
    }
    PQclear(result);
    return done;
}

static Statement Command(PGconn *conn, const char *sql) { return Run(conn, sql, 0, nullptr); }

static Statement Reject(UploadDatabase *db, const std::string &file, const UploadBatch &batch, const UploadLine &line,
                        const std::string &reason) {
    std::string offset = std::to_string(line.offset), text = UploadValidText(UploadLineBytes(batch, line), line.length);
    std::string why = UploadValidText(reason.data(), reason.size());
    std::string station = UploadValidText(db->station.data(), db->station.size());
    std::string name = UploadValidText(file.data(), file.size());
    const char *const params[] = {station.c_str(), name.c_str(), offset.c_str(), why.c_str(), text.c_str()};
    return Run(db->conn, kInsertRejected, 5, params);
}

static Statement RejectNonRecords(UploadDatabase *db, const std::string &file, const UploadBatch &batch) {
    for (const UploadLine &line : batch.lines) {
        if (line.record) continue;
        Statement rejected = Reject(db, file, batch, line, line.reason);
        if (rejected.outcome != DONE) return rejected;
    }
    return Statement{DONE, "", ""};
}

// The batch a line at a time, each record behind a savepoint, so that a
// record the database refuses (a field its columns cannot hold) is put aside
// with the database's reason and the others go.
static Statement SendEachLine(UploadDatabase *db, const std::string &file, const UploadBatch &batch) {
    char id[UPLOAD_ID_SIZE];
    for (const UploadLine &line : batch.lines) {
        if (!line.record) {
            Statement rejected = Reject(db, file, batch, line, line.reason);
            if (rejected.outcome != DONE) return rejected;
            continue;
        }
        Statement done = Command(db->conn, "SAVEPOINT line");
        if (done.outcome != DONE) return done;
        std::string text(UploadLineBytes(batch, line), line.length);
        UploadDeriveId(text.data(), text.size(), id);
        const char *const params[] = {id, text.c_str()};
        done = Run(db->conn, kInsertRecords, 2, params);
        if (done.outcome == DATA_REFUSED) {
            std::string reason = "refused by the database: " + done.message;
            done = Command(db->conn, "ROLLBACK TO SAVEPOINT line");
            if (done.outcome == DONE) done = Reject(db, file, batch, line, reason);
        }
        if (done.outcome == DONE) done = Command(db->conn, "RELEASE SAVEPOINT line");
        if (done.outcome != DONE) return done;
    }
    return Statement{DONE, "", ""};
}

static Statement SendRecords(UploadDatabase *db, const UploadBatch &batch) {
    if (batch.records == 0) return Statement{DONE, "", ""};
    std::string ids, lines;
    UploadRecordsText(batch, &ids, &lines);
    const char *const params[] = {ids.c_str(), lines.c_str()};
    return Run(db->conn, kInsertRecords, 2, params);
}

// The whole batch in one statement; when the database refuses one of its
// records, the transaction again, a line at a time.
static Statement SendOnce(UploadDatabase *db, const std::string &file, const UploadBatch &batch) {
    Statement done = Command(db->conn, "BEGIN");
    if (done.outcome == DONE) done = SendRecords(db, batch);
    if (done.outcome == DONE) {
        done = RejectNonRecords(db, file, batch);
    } else if (done.outcome == DATA_REFUSED) {
        done = Command(db->conn, "ROLLBACK");
        if (done.outcome == DONE) done = Command(db->conn, "BEGIN");
        if (done.outcome == DONE) done = SendEachLine(db, file, batch);
    }
    if (done.outcome == DONE) return Command(db->conn, "COMMIT");
    if (PQstatus(db->conn) == CONNECTION_OK) Command(db->conn, "ROLLBACK");
    return done;
}

bool UploadSend(UploadDatabase *db, const std::string &file, const UploadBatch &batch, std::string *why) {
    if (!Connect(db, why)) return false;
    Statement done{FAILED, "", ""};
    for (int tries = 0; tries < UPLOAD_ROLLED_BACK_TRIES; tries++) {
        done = SendOnce(db, file, batch);
        if (done.outcome == DONE || done.state.compare(0, 2, "40") != 0) break;
    }
    if (done.outcome == DONE) return true;
    *why = done.message;
    if (PQstatus(db->conn) != CONNECTION_OK) UploadDisconnect(db);
    return false;
}

void UploadDisconnect(UploadDatabase *db) {
    if (db->conn != nullptr) PQfinish(db->conn);
    db->conn = nullptr;
}
