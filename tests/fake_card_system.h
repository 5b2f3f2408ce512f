// SPDX-License-Identifier: MIT
// A scripted system under the shared card code: HID interfaces to discover,
// and a transport that records every report written and answers reads.
#ifndef KVT7_FAKE_CARD_SYSTEM_H
#define KVT7_FAKE_CARD_SYSTEM_H

#include <string>
#include <vector>

#include "card_system.h"

struct FakeInterface {
    std::string hardwareIds;  // the whole list, NULs included
    std::string path;
    std::string identification;
    CardFetch idsFetch = CARD_FETCHED;
    CardFetch pathFetch = CARD_FETCHED;
    bool writeOpenFails = false;
    bool readOpenFails = false;
    CardSystemError openError = 13;  // the reason a failing open gives
    std::string port = "";           // empty: the system tells none
};

struct FakeSystem {
    int loadResult = CARD_OK;
    std::vector<FakeInterface> interfaces;
    bool writeFails = false;
    bool readFails = false;
    std::vector<unsigned char> readReply;  // 65 bytes answered to CardRead commands

    // What the code under test did.
    std::vector<std::vector<unsigned char>> writes;
    int reads = 0;
    int setsBegun = 0;
    int setsEnded = 0;
    int portsAsked = 0;
    std::vector<std::string> opens;  // "W path" / "R path"
    std::vector<int> openTimeouts;   // the reply time-out each open was given
    std::vector<int> readTimeouts;   // the time-out each read waited with
    std::vector<std::string> closedPaths;
};

extern FakeSystem gFake;

// Back to a system with no interfaces and handles invalid.
void FakeReset(void);

// A hardware-ID list of the given texts, each NUL-ended, the list ended by an
// empty text.
std::string FakeIdList(const std::vector<std::string> &ids);

// An interface whose list holds firstId alone, at path, answering text to
// the identify command (by default a card the search accepts).
FakeInterface FakeCardInterface(const std::string &firstId, const std::string &path,
                                const std::string &text = "Kvt7Lonx3 V1.4");

#endif
