// SPDX-License-Identifier: MIT
// A small object, read whole: RapidJSON's tree, then each field checked for
// its type.
#include "live_state.h"

#include <stdio.h>
#include <string.h>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "record_time.h"

// Writes the reason and returns false, so each check can end in return Fail(...). The format takes
// exactly one %s, which is why some calls pass an empty string.
static bool Fail(RecordReason *reason, const char *format, const char *what) {
    snprintf(reason->text, sizeof reason->text, format, what);
    return false;
}

// A string member; a nullable one takes null as the empty string.
static bool Text(const rapidjson::Value &object, const char *name, bool nullable, std::string *text,
                 RecordReason *reason) {
    rapidjson::Value::ConstMemberIterator member = object.FindMember(name);
    if (member == object.MemberEnd()) return Fail(reason, "missing field %s", name);
    // Only a nullable field accepts null, and it clears the text so no earlier value is left. A
    // missing member fails even when nullable.
    if (nullable && member->value.IsNull()) {
        text->clear();
        return true;
    }
    if (!member->value.IsString()) return Fail(reason, "mistyped field %s", name);
    text->assign(member->value.GetString(), member->value.GetStringLength());
    return true;
}

static bool Integer(const rapidjson::Value &object, const char *name, long long *value, RecordReason *reason) {
    rapidjson::Value::ConstMemberIterator member = object.FindMember(name);
    if (member == object.MemberEnd()) return Fail(reason, "missing field %s", name);
    // IsInt64 rejects a fraction, a value above INT64_MAX, or a number written as a string. Any of
    // these is reported as mistyped.
    if (!member->value.IsInt64()) return Fail(reason, "mistyped field %s", name);
    *value = member->value.GetInt64();
    return true;
}

static bool Instant(const std::string &text, const char *name, long long *ms, RecordReason *reason) {
    // The || runs Fail only when the time text does not parse, so the reason names the field, not
    // the parser.
    return RecordTimeParse(text.data(), text.size(), ms) || Fail(reason, "mistyped field %s", name);
}

static bool Outcome(const std::string &name, RecordOutcome *outcome, RecordReason *reason) {
    for (int o = 0; o < RECORD_OUTCOME_COUNT; o++) {
        if (name == RecordOutcomeName((RecordOutcome)o)) {
            *outcome = (RecordOutcome)o;
            return true;
        }
    }
    // Compared against each outcome name in turn. %.60s keeps an overlong value from filling the
    // reason.
    return Fail(reason, "unknown outcome \"%.60s\"", name.c_str());
}

static bool Verdict(const rapidjson::Value &object, LiveState *state, RecordReason *reason) {
    std::string finished, outcome;
    // The && chain stops at the first bad field, leaving its reason. Fields before it are already
    // stored in *state.
    return Text(object, "finished", false, &finished, reason) &&
           Instant(finished, "finished", &state->finishedMs, reason) &&
           Text(object, "outcome", false, &outcome, reason) && Outcome(outcome, &state->outcome, reason) &&
           Integer(object, "result_code", &state->resultCode, reason) &&
           Text(object, "verdict", false, &state->verdict, reason) &&
           Text(object, "reason", false, &state->reason, reason);
}

bool LiveStateParse(const char *bytes, size_t length, LiveState *state, RecordReason *reason) {
    rapidjson::Document document;
    // kParseStopWhenDoneFlag ends the parse after the first complete value, so bytes after the
    // object are not an error.
    document.Parse<rapidjson::kParseStopWhenDoneFlag>(bytes, length);
    if (document.HasParseError()) return Fail(reason, "not JSON: %s", rapidjson::GetParseError_En(document.GetParseError()));
    if (!document.IsObject()) return Fail(reason, "not an object%s", "");
    std::string what;
    if (!Text(document, "port", true, &state->port, reason) || !Text(document, "path", true, &state->path, reason) ||
        !Integer(document, "pid", &state->pid, reason) || !Text(document, "started", false, &state->started, reason) ||
        !Instant(state->started, "started", &state->startedMs, reason) ||
        !Text(document, "record_id", true, &state->recordId, reason) ||
        !Text(document, "state", false, &what, reason))
        return false;
    // A run still testing returns before Verdict, so the finish fields keep whatever *state held
    // before.
    if (what == "testing") {
        state->done = false;
        return true;
    }
    if (what != "done") return Fail(reason, "unknown state \"%.60s\"", what.c_str());
    state->done = true;
    return Verdict(document, state, reason);
}
