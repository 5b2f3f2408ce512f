// SPDX-License-Identifier: MIT
// What the shared card code needs from the system it runs on. Each platform
// (card_*_linux.cpp, card_*_win32.cpp, the simulated bus) provides these
// functions; the shared code never calls the system itself.
#ifndef KVT7_CARD_SYSTEM_H
#define KVT7_CARD_SYSTEM_H

#include <stddef.h>

#include "card.h"
#include "card_protocol.h"

#ifdef _WIN32
#include <windows.h>
typedef HANDLE CardHandle;
#define CARD_INVALID_HANDLE INVALID_HANDLE_VALUE
typedef DWORD CardSystemError;  // a GetLastError code
#else
typedef int CardSystemError;    // an errno value
typedef int CardHandle;
#define CARD_INVALID_HANDLE (-1)
#endif

// The card's interface, opened once for writing command reports and once for
// reading replies. Invalid until CardInit opens them.
extern CardHandle CardWriteHandle;
extern CardHandle CardReadHandle;

#ifdef _WIN32
// A manual-reset event that, once signalled, ends the wait for a reply under
// way at once, and every later one: the read is cancelled and fails as an
// exchange that did not go through (CardReplyTimedOut stays 0), unless the
// reply came first. A front end that ends its run on Ctrl+C makes it before
// the first read and signals it from its console handler, whose own thread
// cannot cancel a read it did not start: process-wide for that handler.
// NULL, the default: a wait ends only at its reply or its time-out. Only
// reads bounded by a time-out wait on it. (On Linux the signal itself ends
// the wait: poll returns EINTR.)
extern HANDLE CardStopEvent;
#endif

// A report as handed to the system, laid out as card_protocol.h says.
typedef unsigned char CardReport[CARD_REPORT_SIZE];

// One report out on CardWriteHandle / one reply in from CardReadHandle.
// Both return nonzero on success. A read fills bytes 1 to 64 of the reply
// and leaves byte 0 alone. It waits at most timeoutMs for the reply
// (negative: as long as it takes, with the read the only call), and sets
// *timedOut to whether that time passed with no reply.
int CardSystemWrite(const CardReport report);
int CardSystemRead(CardReport reply, int timeoutMs, int *timedOut);

// How long a read of the open card's reply waits (negative: as long as it
// takes), set by the search as it opens the handles, from its settings, and
// kept with them for every exchange until the next search (card_report.cpp).
void CardReplyWaitSet(int timeoutMs);

enum CardOpenMode { CARD_FOR_WRITING, CARD_FOR_READING };
// Nonzero when this very open succeeded; the handle is stored either way.
// Leaves the system's reason for a failure in *error (0 after a success),
// taken from what the open itself reported: no call is added to learn it.
// A reply handle is opened for reads that wait at most replyTimeoutMs
// (negative: no bound), which on Windows is another kind of open.
int CardSystemOpen(const char *path, CardOpenMode mode, int replyTimeoutMs, CardHandle *handle,
                   CardSystemError *error);
void CardSystemClose(CardHandle *handle);

// The present HID interfaces, numbered from 0: on Windows as the
// device-setup library lists them (card_interfaces_win32.cpp), on Linux the
// nodes of /sys/class/hidraw (card_interfaces_linux.cpp).
// CardInterfacesLoad returns CARD_OK or CARD_NO_SETUP_LIBRARY.
int CardInterfacesLoad(void);
void CardInterfacesBegin(void);
void CardInterfacesEnd(void);
int CardInterfaceExists(unsigned index);

enum CardFetch { CARD_FETCHED, CARD_FETCH_FAILED, CARD_FETCH_NO_MEMORY };
// The interface's hardware-ID list (NUL-terminated texts ending with an empty
// one, but never trusted to be) and its path. The buffers stay the
// platform's and remain valid until the next call of the same function or
// CardInterfacesEnd.
//
// The path can be had only for the interface that CardInterfaceExists
// was last asked about: Windows' device-setup library gives the path of the
// interface record it last enumerated, and for any other index the fetch
// fails. The search asks for it in that order; so does kvt7diag, which asks
// for the path of an interface that is not the card from within the
// search's report about that very interface (kvt7diag/diag_report.cpp).
CardFetch CardInterfaceHardwareIds(unsigned index, const char **list, size_t *size);
CardFetch CardInterfacePath(unsigned index, const char **path);

// Where the interface's device sits, as the system names the place: on
// Linux the sysfs name of its USB device ("1-2.3"), which every plug into
// the same socket gives again; on Windows the location the device-setup
// library reports for it. CARD_FETCH_FAILED when the system tells none (a
// uhid device). Valid until the next call or CardInterfacesEnd. The search never
// asks for it: a front end that records the card's socket does, from its
// observer.
CardFetch CardInterfacePort(unsigned index, const char **port);

#endif
