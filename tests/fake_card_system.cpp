// SPDX-License-Identifier: MIT
#include "fake_card_system.h"

#include <string.h>

// The one scripted system that every fake function below reads its setup from and records into; a
// test sets its fields after FakeReset and before calling the code under test.
FakeSystem gFake;

// Handles are indexes into the interfaces, offset so that none is -1 or 0.
enum { HANDLE_BASE = 100 };

// Besides restoring every field's default, this sizes readReply to one whole report of zero bytes,
// since CardSystemRead copies CARD_REPORT_SIZE - 1 bytes from it, and marks both shared handles
// invalid so none carries over between tests.
void FakeReset(void) {
    gFake = FakeSystem();
    gFake.readReply.assign(CARD_REPORT_SIZE, 0);
    CardWriteHandle = CARD_INVALID_HANDLE;
    CardReadHandle = CARD_INVALID_HANDLE;
}

// Each text is followed by a NUL, then one more NUL ends the list: {"A", "B"} gives "A\0B\0\0",
// five bytes, and an empty vector gives a single NUL; the std::string keeps the embedded NULs in
// its size.
std::string FakeIdList(const std::vector<std::string> &ids) {
    std::string list;
    for (const std::string &id : ids) list += id + '\0';
    return list + '\0';
}

FakeInterface FakeCardInterface(const std::string &firstId, const std::string &path, const std::string &text) {
    FakeInterface interface;
    interface.hardwareIds = FakeIdList({firstId});
    interface.path = path;
    interface.identification = text;
    return interface;
}

// Loading answers the scripted result; begin and end only count their calls, so a test can check
// that they pair.
int CardInterfacesLoad(void) { return gFake.loadResult; }
void CardInterfacesBegin(void) { gFake.setsBegun++; }
void CardInterfacesEnd(void) { gFake.setsEnded++; }

int CardInterfaceExists(unsigned index) { return index < gFake.interfaces.size(); }

// at() throws for an index past the interfaces; the list pointer points into gFake's own string,
// and the returned status is the scripted idsFetch whatever the data.
CardFetch CardInterfaceHardwareIds(unsigned index, const char **list, size_t *size) {
    const FakeInterface &interface = gFake.interfaces.at(index);
    *list = interface.hardwareIds.data();
    *size = interface.hardwareIds.size();
    return interface.idsFetch;
}

CardFetch CardInterfacePath(unsigned index, const char **path) {
    *path = gFake.interfaces.at(index).path.c_str();
    return gFake.interfaces.at(index).pathFetch;
}

// Every request is counted, and an empty port is answered as a failed fetch.
CardFetch CardInterfacePort(unsigned index, const char **port) {
    gFake.portsAsked++;
    const FakeInterface &interface = gFake.interfaces.at(index);
    *port = interface.port.c_str();
    return interface.port.empty() ? CARD_FETCH_FAILED : CARD_FETCHED;
}

static int FindInterface(const char *path) {
    for (size_t i = 0; i < gFake.interfaces.size(); i++) {
        if (gFake.interfaces[i].path == path) return (int)i;
    }
    return -1;
}

// The time-out and the "W path" or "R path" entry are recorded before the outcome is chosen, so
// failed opens are listed too; a good handle is HANDLE_BASE plus the interface's index, e.g. index
// 2 gives 102.
int CardSystemOpen(const char *path, CardOpenMode mode, int replyTimeoutMs, CardHandle *handle,
                   CardSystemError *error) {
    gFake.openTimeouts.push_back(replyTimeoutMs);
    bool writing = mode == CARD_FOR_WRITING;
    gFake.opens.push_back(std::string(writing ? "W " : "R ") + path);
    int index = FindInterface(path);
    const FakeInterface &interface = gFake.interfaces.at(index);
    bool fails = writing ? interface.writeOpenFails : interface.readOpenFails;
    *handle = fails ? CARD_INVALID_HANDLE : HANDLE_BASE + index;
    *error = fails ? interface.openError : 0;
    return !fails;
}

// Subtracting HANDLE_BASE maps the handle back to its interface, whose path is recorded; the
// caller's handle is then made invalid.
void CardSystemClose(CardHandle *handle) {
    gFake.closedPaths.push_back(gFake.interfaces.at(*handle - HANDLE_BASE).path);
    *handle = CARD_INVALID_HANDLE;
}

int CardSystemWrite(const CardReport report) {
    gFake.writes.emplace_back(report, report + CARD_REPORT_SIZE);
    return !gFake.writeFails;
}

// Every read is counted with its time-out; timedOut is always set to 0, and readFails returns 0
// with the reply untouched.
int CardSystemRead(CardReport reply, int timeoutMs, int *timedOut) {
    gFake.reads++;
    gFake.readTimeouts.push_back(timeoutMs);
    *timedOut = 0;
    if (gFake.readFails) return 0;
    // An identification command is answered by the interface the reply
    // handle is open on; any other command gets the scripted reply.
    if (!gFake.writes.empty() && gFake.writes.back()[CARD_COMMAND_BYTE] == CARD_COMMAND_IDENTIFY) {
        // The interface is found from the shared CardReadHandle, so the read handle must come from
        // CardSystemOpen for that interface.
        const std::string &text = gFake.interfaces.at(CardReadHandle - HANDLE_BASE).identification;
        const size_t room = CARD_REPORT_SIZE - CARD_REPLY_DATA;
        // Byte 0 is kept as the caller had it; the rest is zeroed, so text shorter than the room
        // ends padded with NULs.
        memset(reply + 1, 0, CARD_REPORT_SIZE - 1);
        // Text longer than the room is cut to the room, leaving no NUL after it.
        memcpy(reply + CARD_REPLY_DATA, text.data(), text.size() < room ? text.size() : room);
        return 1;
    }
    // As above, byte 0 is kept and bytes 1 onward come from the scripted reply.
    memcpy(reply + 1, gFake.readReply.data() + 1, CARD_REPORT_SIZE - 1);
    return 1;
}
