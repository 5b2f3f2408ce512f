// SPDX-License-Identifier: MIT
#include "report_json.h"

#include "record_json.h"
#include "record_time.h"
#include "report_outputs.h"

// A compact writer into an in-memory StringBuffer: nothing reaches out until ReportJson writes the
// whole buffer at the end.
typedef rapidjson::Writer<rapidjson::StringBuffer> JsonWriter;

// The text passes through ReportUtf8 and is handed over with its explicit length rather than as a
// C string.
static void Text(JsonWriter *json, const std::string &text) {
    std::string valid = ReportUtf8(text);
    json->String(valid.data(), (rapidjson::SizeType)valid.size());
}

static void Number(JsonWriter *json, const char *name, long long value) {
    json->Key(name);
    json->Int64(value);
}

// A negative yield means there is no yield to give and is written as null. Any other value is
// written as a double, such as 0.95.
static void Yield(JsonWriter *json, const char *name, double yield) {
    json->Key(name);
    if (yield < 0) {
        json->Null();
    } else {
        json->Double(yield);
    }
}

// With no records the key gets null. Otherwise ms is formatted by RecordTimeFormat into a
// RECORD_TIME_SIZE buffer.
static void Instant(JsonWriter *json, const char *name, bool any, long long ms) {
    json->Key(name);
    if (!any) {
        json->Null();
        return;
    }
    char text[RECORD_TIME_SIZE];
    RecordTimeFormat(ms, text);
    json->String(text);
}

// list names the array and name names the key for each group's label, as by_host with host. Each
// element also carries its yield, which is null when ReportYield gives a negative value.
static void Groups(JsonWriter *json, const char *list, const char *name, const std::vector<ReportNamedGroup> &groups) {
    json->Key(list);
    json->StartArray();
    for (const ReportNamedGroup &g : groups) {
        json->StartObject();
        json->Key(name);
        Text(json, g.name);
        Number(json, "records", g.group.records);
        Number(json, "units", g.group.units);
        Number(json, "pass", g.group.pass);
        Yield(json, "yield", ReportYield(g.group.pass, g.group.units));
        json->EndObject();
    }
    json->EndArray();
}

// skipped_count comes before the array. A line of 0 or less is written as null.
static void Skipped(JsonWriter *json, const ReportTally &tally) {
    Number(json, "skipped_count", tally.skippedCount);
    json->Key("skipped");
    json->StartArray();
    for (const ReportSkip &skip : tally.skipped) {
        json->StartObject();
        json->Key("file");
        Text(json, skip.file);
        json->Key("line");
        if (skip.line > 0) {
            json->Int64(skip.line);
        } else {
            json->Null();
        }
        json->Key("reason");
        Text(json, skip.reason);
        json->EndObject();
    }
    json->EndArray();
}

// Both arrays keep the order the figures hold them in.
static void Failures(JsonWriter *json, const ReportFigures &figures) {
    json->Key("failures_by_test");
    json->StartArray();
    for (const ReportTestFailures &test : figures.failures) {
        json->StartObject();
        Number(json, "address", test.address);
        Number(json, "failed", test.failed);
        json->EndObject();
    }
    json->EndArray();
    json->Key("mismatch_pairs");
    json->StartArray();
    for (const ReportPair &pair : figures.pairs) {
        json->StartObject();
        Number(json, "written", pair.written);
        Number(json, "read", pair.read);
        Number(json, "count", pair.count);
        json->EndObject();
    }
    json->EndArray();
}

static void Durations(JsonWriter *json, const ReportFigures &figures) {
    json->Key("duration_ms");
    json->StartObject();
    const char *const names[] = {"median", "p95", "max"};
    const double values[] = {figures.medianMs, (double)figures.p95Ms, (double)figures.maxMs};
    // With no durations, all three keys are null. p95 and max are whole numbers and always go out
    // as integers. The median goes out as a double only when it has a fraction: 1250.5 stays
    // 1250.5, while 1250.0 is written 1250.
    for (int i = 0; i < 3; i++) {
        json->Key(names[i]);
        if (!figures.hasDurations) {
            json->Null();
        } else if (i > 0 || values[i] == (double)(long long)values[i]) {
            json->Int64((long long)values[i]);
        } else {
            json->Double(values[i]);
        }
    }
    json->EndObject();
}

// Keys come out in this order. outcomes gets one key per RecordOutcome value, from 0 to
// RECORD_OUTCOME_COUNT - 1, named by RecordOutcomeName.
void ReportJson(FILE *out, const ReportTally &tally, const ReportFigures &figures) {
    rapidjson::StringBuffer buffer;
    JsonWriter json(buffer);
    json.StartObject();
    json.Key("tool");
    json.String("kvt7report");
    json.Key("version");
    json.String(KVT7_VERSION);
    Number(&json, "records", tally.records);
    Number(&json, "filtered_out", tally.filteredOut);
    Skipped(&json, tally);
    Instant(&json, "first_started", tally.records > 0, tally.firstMs);
    Instant(&json, "last_started", tally.records > 0, tally.lastMs);
    json.Key("outcomes");
    json.StartObject();
    for (int outcome = 0; outcome < RECORD_OUTCOME_COUNT; outcome++)
        Number(&json, RecordOutcomeName((RecordOutcome)outcome), tally.outcomes[outcome]);
    json.EndObject();
    Number(&json, "units", figures.units);
    Number(&json, "pass", figures.pass);
    Yield(&json, "yield", figures.yield);
    Yield(&json, "first_pass_yield", figures.firstPassYield);
    Yield(&json, "final_yield", figures.finalYield);
    Number(&json, "cards", figures.cards);
    Number(&json, "serials", figures.serials);
    Number(&json, "serials_retested", figures.serialsRetested);
    Number(&json, "retests", figures.retests);
    Failures(&json, figures);
    Groups(&json, "by_host", "host", figures.byHost);
    Groups(&json, "by_port", "port", figures.byPort);
    Groups(&json, "by_day", "day", figures.byDay);
    Durations(&json, figures);
    json.EndObject();
    // The whole document is written with one fwrite and ended with a newline.
    fwrite(buffer.GetString(), 1, buffer.GetSize(), out);
    fputc('\n', out);
}
