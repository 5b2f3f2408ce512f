// SPDX-License-Identifier: MIT
// CardInit's search over a scripted set of HID interfaces, the search with
// settings, and the listing of the card's interfaces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "card.h"
#include "card_search.h"
#include "fake_card_system.h"

namespace {

const char kCardId[] = "HID\\VID_04D8&PID_003F&REV_0100";

class CardSearchTest : public ::testing::Test {
protected:
    void SetUp() override { FakeReset(); }

    // Every CardInit goes through here, so each test also checks that the interface set was begun
    // at most once and ended as often as it was begun, and that no port was asked for.
    int Init() {
        int result = CardInit();
        EXPECT_EQ(gFake.setsEnded, gFake.setsBegun) << "the set is released once it was taken";
        EXPECT_LE(gFake.setsBegun, 1);
        EXPECT_EQ(gFake.portsAsked, 0) << "the search asks for no socket: kvt7test's calls stay its own";
        return result;
    }
};

TEST_F(CardSearchTest, NoInterfaceIsNotFound) {
    EXPECT_EQ(Init(), CARD_NOT_FOUND);
    EXPECT_EQ(gFake.setsBegun, 1);
    EXPECT_TRUE(gFake.writes.empty());
}

TEST_F(CardSearchTest, MissingSetupLibraryStopsBeforeTheSearch) {
    gFake.loadResult = CARD_NO_SETUP_LIBRARY;
    gFake.interfaces.push_back(FakeCardInterface(kCardId, "card"));
    EXPECT_EQ(Init(), CARD_NO_SETUP_LIBRARY);
    EXPECT_EQ(gFake.setsBegun, 0);
    EXPECT_TRUE(gFake.opens.empty());
}

// The write handle is opened before the read handle on the same path; both end up as the fake's
// handle 101.
TEST_F(CardSearchTest, AcceptsTheCardAfterForeignDevices) {
    gFake.interfaces = {FakeCardInterface("HID\\VID_046D&PID_C077", "mouse"), FakeCardInterface(kCardId, "card")};
    EXPECT_EQ(Init(), CARD_OK);
    EXPECT_EQ(gFake.opens, (std::vector<std::string>{"W card", "R card"}));
    EXPECT_EQ(CardWriteHandle, 101);
    EXPECT_EQ(CardReadHandle, 101);
    ASSERT_EQ(gFake.writes.size(), 1u) << "one identification, and nothing sent to the mouse";
    EXPECT_EQ(gFake.writes[0][1], 0x80);
}

// The first card's text differs only in case from the accepted prefix, so it is refused after
// identification and both its handles are closed before the second is opened.
TEST_F(CardSearchTest, RefusedCardIsClosedAndTheNextOneAccepted) {
    gFake.interfaces = {FakeCardInterface(kCardId, "first", "KVT7LONX3 V1.0"), FakeCardInterface(kCardId, "second")};
    EXPECT_EQ(Init(), CARD_OK);
    EXPECT_EQ(gFake.opens, (std::vector<std::string>{"W first", "R first", "W second", "R second"}));
    EXPECT_EQ(gFake.closedPaths, (std::vector<std::string>{"first", "first"}));
    EXPECT_EQ(CardReadHandle, 101);
}

// Four closes: two handles for each of the two refused cards, one with another major version and
// one with empty text.
TEST_F(CardSearchTest, OnlyRefusedCardsIsNotFound) {
    gFake.interfaces = {FakeCardInterface(kCardId, "old", "Kvt7Lonx3 V2.0"), FakeCardInterface(kCardId, "mute", "")};
    EXPECT_EQ(Init(), CARD_NOT_FOUND);
    EXPECT_EQ(gFake.closedPaths.size(), 4u);
}

TEST_F(CardSearchTest, CardThatCannotBeIdentifiedIsNotAccepted) {
    gFake.interfaces = {FakeCardInterface(kCardId, "card")};
    gFake.readFails = true;
    EXPECT_EQ(Init(), CARD_NOT_FOUND);
}

// Only the first hardware ID is compared, so this interface is not even opened.
TEST_F(CardSearchTest, MatchOnlyInSecondPlaceIsNoMatch) {
    FakeInterface interface = FakeCardInterface(kCardId, "card");
    interface.hardwareIds = FakeIdList({"HID\\VID_1234&PID_0001", kCardId});
    gFake.interfaces = {interface};
    EXPECT_EQ(Init(), CARD_NOT_FOUND);
    EXPECT_TRUE(gFake.opens.empty());
}

// The number of opens shows where each failure stopped the search: a failing write open makes one,
// a failing read open two, and a memory failure none. No case writes a command.
TEST_F(CardSearchTest, FailuresEndTheSearch) {
    struct Case {
        const char *name;
        void (*spoil)(FakeInterface &);
        int result;
        size_t opens;
    };
    const Case cases[] = {
        {"write open", [](FakeInterface &i) { i.writeOpenFails = true; }, CARD_OPEN_FAILED, 1},
        {"read open", [](FakeInterface &i) { i.readOpenFails = true; }, CARD_OPEN_FAILED, 2},
        {"ID list memory", [](FakeInterface &i) { i.idsFetch = CARD_FETCH_NO_MEMORY; }, CARD_NO_MEMORY, 0},
        {"path memory", [](FakeInterface &i) { i.pathFetch = CARD_FETCH_NO_MEMORY; }, CARD_NO_MEMORY, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeReset();
        // A good card follows: a failure must not fall through to it.
        gFake.interfaces = {FakeCardInterface(kCardId, "broken"), FakeCardInterface(kCardId, "good")};
        c.spoil(gFake.interfaces[0]);
        EXPECT_EQ(Init(), c.result);
        EXPECT_EQ(gFake.opens.size(), c.opens);
        EXPECT_TRUE(gFake.writes.empty());
    }
}

// A plain fetch failure, unlike running out of memory, skips the interface and lets the next one
// be accepted.
TEST_F(CardSearchTest, InterfaceThatCannotBeReadIsPassedOver) {
    struct Case {
        const char *name;
        void (*spoil)(FakeInterface &);
    };
    const Case cases[] = {
        {"ID list", [](FakeInterface &i) { i.idsFetch = CARD_FETCH_FAILED; }},
        {"path", [](FakeInterface &i) { i.pathFetch = CARD_FETCH_FAILED; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeReset();
        gFake.interfaces = {FakeCardInterface(kCardId, "unreadable"), FakeCardInterface(kCardId, "good")};
        c.spoil(gFake.interfaces[0]);
        EXPECT_EQ(Init(), CARD_OK);
        EXPECT_EQ(gFake.opens, (std::vector<std::string>{"W good", "R good"}));
    }
}

}  // namespace

// The search with settings: the one path examined, the time-out every open
// and read is given, the observer told with its context; what it found
// comes back in its result; and the settings hold for that search alone.
namespace {

struct Observed {
    std::vector<CardSearchStep> steps;
    std::vector<std::string> paths;
};

// A null path is recorded as an empty string, so each step still lines up with a path.
void Observe(void *context, const CardSearchReport *report) {
    Observed *observed = static_cast<Observed *>(context);
    observed->steps.push_back(report->step);
    observed->paths.push_back(report->path != nullptr ? report->path : "");
}

// The settings are given in order as path, time-out, observer and context; with a path named, the
// first card and the mouse are never opened.
TEST_F(CardSearchTest, SettingsGoWithTheSearchTheyAreGivenTo) {
    gFake.interfaces = {FakeCardInterface(kCardId, "first", "Kvt7Lonx3 V2.0"),
                        FakeCardInterface("HID\\VID_046D&PID_C077", "mouse"), FakeCardInterface(kCardId, "second")};
    Observed observed;
    const CardSearchSettings settings = {"second", 750, Observe, &observed};
    CardSearchResult result = CardSearch(&settings);
    EXPECT_EQ(result.code, CARD_OK);
    EXPECT_EQ(gFake.opens, (std::vector<std::string>{"W second", "R second"})) << "nothing opened but the path named";
    EXPECT_EQ(gFake.openTimeouts, (std::vector<int>{750, 750}));
    EXPECT_EQ(observed.steps, (std::vector<CardSearchStep>{CARD_STEP_IDENTIFYING, CARD_STEP_IDENTIFIED}));
    EXPECT_EQ(observed.paths, (std::vector<std::string>{"second", "second"}));
    EXPECT_EQ(CardRead(0x01), 0);
    // Two reads at 750: the identification's read of "second", then the test's own CardRead.
    EXPECT_EQ(gFake.readTimeouts, (std::vector<int>{750, 750})) << "the identification's read, then the test's";

    // kvt7test's search after it: every interface, no time-out, nobody told.
    CardRelease();
    FakeReset();
    gFake.interfaces = {FakeCardInterface(kCardId, "first", "Kvt7Lonx3 V2.0"), FakeCardInterface(kCardId, "second")};
    EXPECT_EQ(Init(), CARD_OK);
    EXPECT_EQ(gFake.opens, (std::vector<std::string>{"W first", "R first", "W second", "R second"}));
    // The default search gives every open a time-out of -1; three reads follow: the first card's
    // identification, the second's, then the test's read.
    EXPECT_EQ(gFake.openTimeouts, (std::vector<int>{-1, -1, -1, -1}));
    EXPECT_EQ(CardRead(0x01), 0);
    EXPECT_EQ(gFake.readTimeouts, (std::vector<int>{-1, -1, -1}));
    EXPECT_EQ(observed.steps.size(), 2u) << "the observer of the search before is told nothing";
}

// The open error of the read handle comes back in the result as it was given, and a successful
// search reports 0 there.
TEST_F(CardSearchTest, ResultSaysWhatTheSearchFound) {
    FakeInterface locked = FakeCardInterface(kCardId, "locked");
    locked.readOpenFails = true;
    locked.openError = 13;
    gFake.interfaces = {locked};
    CardSearchResult result = CardSearch(&kCardSearchDefaults);
    EXPECT_EQ(result.code, CARD_OPEN_FAILED);
    EXPECT_EQ(result.openError, 13);
    EXPECT_EQ(result.replyTimedOut, 0);

    FakeReset();
    gFake.interfaces = {FakeCardInterface(kCardId, "card")};
    result = CardSearch(&kCardSearchDefaults);
    EXPECT_EQ(result.code, CARD_OK);
    EXPECT_EQ(result.openError, 0);
}

// The listing keeps only interfaces whose first ID matches and whose path can be fetched; the
// neighbour with another product ID and the unreadable one are left out, and nothing is opened.
TEST_F(CardSearchTest, ListingGivesTheInterfacesThatCarryTheCardsId) {
    FakeInterface unreadable = FakeCardInterface(kCardId, "unreadable");
    unreadable.pathFetch = CARD_FETCH_FAILED;
    gFake.interfaces = {FakeCardInterface(kCardId, "first", "Kvt7Lonx3 V2.0"),
                        FakeCardInterface("HID\\VID_04D8&PID_0030", "neighbour"), unreadable,
                        FakeCardInterface(kCardId, "second")};
    std::vector<std::string> paths;
    auto keep = [](void *context, const char *path) {
        static_cast<std::vector<std::string> *>(context)->push_back(path);
        return 1;
    };
    EXPECT_EQ(CardListInterfaces(keep, &paths), CARD_OK);
    EXPECT_EQ(paths, (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(gFake.opens.empty()) << "nothing opened";
    EXPECT_EQ(gFake.setsEnded, 1);

    struct Case {
        const char *name;
        int loadResult;
        CardFetch idsFetch;
        int (*found)(void *, const char *);
        int result;
    };
    // A callback returning 0 counts as running out of memory and ends the listing with
    // CARD_NO_MEMORY, like a failed ID list fetch; in every case no path is kept.
    const Case cases[] = {
        {"no setup library", CARD_NO_SETUP_LIBRARY, CARD_FETCHED, keep, CARD_NO_SETUP_LIBRARY},
        {"no memory for an ID list", CARD_OK, CARD_FETCH_NO_MEMORY, keep, CARD_NO_MEMORY},
        {"no memory to keep a path", CARD_OK, CARD_FETCHED, [](void *, const char *) { return 0; }, CARD_NO_MEMORY},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeReset();
        gFake.loadResult = c.loadResult;
        gFake.interfaces = {FakeCardInterface(kCardId, "first"), FakeCardInterface(kCardId, "second")};
        gFake.interfaces[0].idsFetch = c.idsFetch;
        paths.clear();
        EXPECT_EQ(CardListInterfaces(c.found, &paths), c.result);
        EXPECT_TRUE(paths.empty()) << "the listing ends at the failure";
        EXPECT_EQ(gFake.setsEnded, gFake.setsBegun);
    }
}

}  // namespace
