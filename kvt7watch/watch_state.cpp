// SPDX-License-Identifier: MIT
#include "watch_state.h"

#include <stdio.h>

#include <algorithm>

// Strips spaces, tabs and carriage returns from both ends, so a names file with CRLF line ends
// gives the same sockets. A line of blanks alone becomes empty.
static std::string Trim(const std::string &text) {
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

static WatchPanel NewPanel(const std::string &socket, const std::string &name) {
    return WatchPanel{socket, name, WATCH_WAITING, 0, "", "", ""};
}

void WatchNameSockets(WatchState *state, const std::string &text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line needs no newline: end falls back to the text's size, start then passes it,
        // and the loop ends.
        if (end == std::string::npos) end = text.size();
        std::string line = Trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#') continue;
        size_t blank = line.find_first_of(" \t");
        std::string socket = line.substr(0, blank);
        // A line holding only a socket gives a panel with an empty name, which WatchSocketTitle
        // then shows as the socket alone.
        std::string name = blank == std::string::npos ? "" : Trim(line.substr(blank));
        bool known = std::any_of(state->panels.begin(), state->panels.end(),
                                 [&](const WatchPanel &panel) { return panel.socket == socket; });
        // A socket listed twice keeps its first name and place; its later lines are passed over.
        if (!known) state->panels.push_back(NewPanel(socket, name));
    }
}

void WatchStartDay(WatchState *state, long long dayStartMs, long long dayEndMs) {
    state->dayStartMs = dayStartMs;
    state->dayEndMs = dayEndMs;
    // Only the counts start over; the panels and the tally of bad lines carry across days.
    state->counts = WatchCounts{0, 0, 0, 0};
}

// The socket's panel; one it had not, made after the named ones and among
// the others in the order of their names.
static size_t PanelOf(WatchState *state, const std::string &socket) {
    std::vector<WatchPanel> &panels = state->panels;
    for (size_t i = 0; i < panels.size(); i++) {
        if (panels[i].socket == socket) return i;
    }
    size_t at = panels.size();
    while (at > 0 && panels[at - 1].name.empty() && panels[at - 1].socket > socket) at--;
    panels.insert(panels.begin() + (long)at, NewPanel(socket, ""));
    return at;
}

static WatchVerdict VerdictOf(RecordOutcome outcome) {
    switch (outcome) {
    case RECORD_PASS: return WATCH_OK;
    case RECORD_FAIL: return WATCH_KO;
    case RECORD_REFUSED: return WATCH_REFUSED;
    case RECORD_NO_ANSWER: return WATCH_SILENT;
    default: return WATCH_STOPPED;
    }
}

static const char kDiedLine[] = "test arrete sans verdict";

void WatchApplyLive(WatchState *state, const std::string &socket, const LiveState &live, bool alive,
                    std::vector<WatchEvent> *events) {
    size_t index = PanelOf(state, socket);
    WatchPanel &panel = state->panels[index];
    // A different record_id or start time means another card. Example: the panel shows run "a"
    // started at 1000, and the live file now says "b" at 5000, so a plugged event is added.
    bool newRun = panel.verdict == WATCH_WAITING || panel.recordId != live.recordId ||
                  panel.startedMs != live.startedMs;
    bool wasTesting = panel.verdict == WATCH_TESTING;
    panel.recordId = live.recordId;
    panel.startedMs = live.startedMs;
    if (newRun) events->push_back(WatchEvent{WATCH_EVENT_PLUGGED, index, live.startedMs});
    // A run still under way whose process lives shows as testing, with the old verdict text
    // cleared, and gives no verdict event until it ends.
    if (!live.done && alive) {
        panel.verdict = WATCH_TESTING;
        panel.line = panel.reason = "";
        return;
    }
    if (live.done) {
        panel.verdict = VerdictOf(live.outcome);
        panel.line = live.verdict;
        panel.reason = live.reason;
    } else {
        panel.verdict = WATCH_STOPPED;
        panel.line = panel.reason = kDiedLine;
    }
    // Only a newly seen run, or one last shown testing, gives a verdict event, so reading an
    // unchanged finished state again adds nothing. A died run has no finish time, so atMs is 0.
    if (newRun || wasTesting) events->push_back(WatchEvent{WATCH_EVENT_VERDICT, index, live.done ? live.finishedMs : 0});
}

void WatchNoteBadLine(WatchState *state, const char *why) {
    // Post-increment: the count grows for every bad line, but only the first one's reason is kept.
    if (state->badLines++ == 0) state->firstBad = why;
}

void WatchApplyRecord(WatchState *state, const Record &record) {
    if (!record.port.present || !record.recordId.present) {
        WatchNoteBadLine(state, "enregistrement d'une version anterieure, sans port ni record_id");
        return;
    }
    // The day is half-open. With dayStartMs 0 and dayEndMs 86400000, a record finished at 86400000
    // belongs to the next day and is not counted.
    if (record.finishedMs < state->dayStartMs || record.finishedMs >= state->dayEndMs) return;
    WatchCounts &counts = state->counts;
    counts.tested++;
    if (record.outcome == RECORD_PASS) {
        counts.ok++;
    } else if (record.outcome == RECORD_FAIL) {
        counts.ko++;
    } else {
        // Refused, no-answer and interrupted runs all land here.
        counts.others++;
    }
}

std::string WatchSocketTitle(const WatchPanel &panel) {
    return panel.name.empty() ? panel.socket : panel.name + " (" + panel.socket + ")";
}

std::string WatchEventLine(const WatchState &state, const WatchEvent &event, const char *clock) {
    const WatchPanel &panel = state.panels[event.panel];
    std::string line = std::string(clock) + " " + WatchSocketTitle(panel) + " : ";
    if (event.kind == WATCH_EVENT_PLUGGED) return line + "carte branchee, test en cours";
    return line + panel.line;
}

std::string WatchBadLinesWarning(const WatchState &state) {
    if (state.badLines == 0) return "";
    char text[96];
    snprintf(text, sizeof text, "Attention : %lld ligne%s des enregistrements ignoree%s (", state.badLines,
             state.badLines > 1 ? "s" : "", state.badLines > 1 ? "s" : "");
    return text + state.firstBad + ")";
}

std::string WatchCountsLine(const WatchCounts &counts) {
    char text[160];
    int length = snprintf(text, sizeof text, "Aujourd'hui : %lld carte%s, %lld OK, %lld KO, %lld autre%s", counts.tested,
                          counts.tested > 1 ? "s" : "", counts.ok, counts.ko, counts.others, counts.others > 1 ? "s" : "");
    if (counts.tested > 0)
        snprintf(text + length, sizeof text - (size_t)length, ", rendement %lld %%", counts.ok * 100 / counts.tested);
    return text;
}
