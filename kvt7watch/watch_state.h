// SPDX-License-Identifier: MIT
// What the station's screen shows, kept apart from the terminal and the
// files: each socket's panel, the day's counts, the lines of the records
// that could not be read. The records and the live states are applied to
// it; the screen (watch_screen.h) and the event lines are drawn from it.
#ifndef KVT7_WATCH_STATE_H
#define KVT7_WATCH_STATE_H

#include <string>
#include <vector>

#include "live_state.h"
#include "record.h"

enum WatchVerdict {
    WATCH_WAITING,  // ATTENTE: no card yet
    WATCH_TESTING,  // EN COURS
    WATCH_OK,
    WATCH_KO,
    WATCH_REFUSED,  // REFUSEE
    WATCH_SILENT,   // MUETTE: the card stopped answering
    WATCH_STOPPED,  // ARRET: interrupted, or the run died without a verdict
};

struct WatchPanel {
    std::string socket;    // the system's name of the socket ("1-2.3"), or the node's
    std::string name;      // the line's name for it ("Emplacement 3"), or empty
    WatchVerdict verdict;
    long long startedMs;   // the card under test or last tested: when its run began
    std::string line;      // the verdict as kvt7batch's line gives it
    std::string reason;    // its first reason
    std::string recordId;  // of the run shown
};

struct WatchCounts {
    long long tested, ok, ko, others;
};

struct WatchState {
    std::vector<WatchPanel> panels;  // the named sockets first, in the names' order
    // The day whose records are counted: [dayStartMs, dayEndMs), UTC.
    long long dayStartMs, dayEndMs;
    WatchCounts counts;
    long long badLines;              // lines of the records passed over
    std::string firstBad;            // why the first of them was
};

enum WatchEventKind { WATCH_EVENT_PLUGGED, WATCH_EVENT_VERDICT };

struct WatchEvent {
    WatchEventKind kind;
    size_t panel;      // its index in state.panels
    long long atMs;
};

// The names file: "PORT NAME" a line ("1-2.3 Emplacement 3"); blank lines
// and lines that begin with # are passed over. Each named socket gets its
// panel, waiting, in the file's order.
void WatchNameSockets(WatchState *state, const std::string &text);

// A new day: its bounds, and counts from nothing.
void WatchStartDay(WatchState *state, long long dayStartMs, long long dayEndMs);

// One socket's live state, read from its file (socket: the file's name less
// .json); alive says whether a run under way still has its process. Adds to
// events what changed: a new card plugged in (a run not seen before), a
// verdict.
void WatchApplyLive(WatchState *state, const std::string &socket, const LiveState &live, bool alive,
                    std::vector<WatchEvent> *events);

// A record: counted when it finished during the day. A record written
// before records named their socket and themselves (no port, no
// record_id) is no record of this station's: passed over as a bad line.
void WatchApplyRecord(WatchState *state, const Record &record);
void WatchNoteBadLine(WatchState *state, const char *why);

// The event's line in French, led by clock (the local time, "10:00:02"):
// "Emplacement 3 (1-2.3) : carte branchee, test en cours", then
// "Emplacement 3 (1-2.3) : KO ; 0x20 : lu 0c attendu ec". No newline.
std::string WatchEventLine(const WatchState &state, const WatchEvent &event, const char *clock);

// The warning about the records' bad lines, or empty when there is none.
std::string WatchBadLinesWarning(const WatchState &state);

// The day's counts: "Aujourd'hui : 4 cartes, 2 OK, 1 KO, 1 autres, rendement 50 %".
std::string WatchCountsLine(const WatchCounts &counts);

// The socket as the lines and panels name it: "Emplacement 3 (1-2.3)", or
// the system's name alone.
std::string WatchSocketTitle(const WatchPanel &panel);

#endif
