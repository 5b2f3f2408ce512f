// SPDX-License-Identifier: MIT
// kvt7diag's account of CardInit's search over scripted HID interfaces:
// what it says at each step, its verdict, and that watching the search
// changes nothing of it.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "card.h"
#include "card_search.h"
#include "diag_report.h"
#include "fake_card_system.h"
#include "fake_diag_system.h"
#include "printed.h"

namespace {

// Identifier of a card interface; it carries the same vendor and product numbers that the heading
// names, so the search goes on to open and identify any interface scripted with it.
const char kCardId[] = "HID\\VID_04D8&PID_003F&REV_0100";
// An identifier with other vendor and product numbers: the search reports it as not a card and
// moves on without opening it.
const char kMouseId[] = "HID\\VID_046D&PID_C077";

// One scripted run of the search, with the result, exit status and account that both tests below
// expect of it.
struct Scenario {
    const char *name;
    // Copied into gFake.loadResult; the last scenario sets CARD_NO_SETUP_LIBRARY there and expects
    // an account holding the verdict alone, with no interface examined.
    int loadResult;
    std::vector<FakeInterface> interfaces;
    // Expected return of both CardInit and DiagSearch, since the second test holds them to each
    // other.
    int result;
    // Expected return of DiagVerdict: DIAG_EXIT_ACCEPTED only where the result is CARD_OK.
    int exitStatus;
    std::string account;  // everything after the heading line
};

// What the system saw, to hold a watched search to the unwatched one.
struct Traffic {
    int result;
    // One entry per report written to a card; the watched-search test also checks that byte 1 of
    // each entry is the identify command.
    std::vector<std::vector<unsigned char>> writes;
    std::vector<std::string> opens;
    std::vector<std::string> closedPaths;
    int reads;
    // Timeouts passed to each open and each read, kept in call order, so that a watched search
    // that opened or waited otherwise would differ here.
    std::vector<int> openTimeouts, readTimeouts;
};

// FakeReset comes first, so that nothing recorded by an earlier run stays in gFake before the
// scenario's interfaces are copied in.
void Script(const Scenario &scenario) {
    FakeReset();
    gFake.loadResult = scenario.loadResult;
    gFake.interfaces = scenario.interfaces;
}

// Copies what gFake recorded up to now; it has to be taken right after the search, because the
// next Script clears it.
Traffic Seen(int result) {
    return Traffic{result, gFake.writes, gFake.opens, gFake.closedPaths, gFake.reads, gFake.openTimeouts,
                   gFake.readTimeouts};
}

// kvt7test's search, alone.
Traffic Search(const Scenario &scenario) {
    Script(scenario);
    // CardInit is given no account and no output, which makes this the unwatched reference run.
    return Seen(CardInit());
}

// The traffic and exit status of a watched run, plus the text it printed, heading included.
struct Diagnosis {
    Traffic traffic{};
    int exitStatus;
    std::string text;
};

// gFakeDiag is reset so that its wait counters count only this run's waits.
Diagnosis Diagnose(const Scenario &scenario) {
    gFakeDiag = FakeDiag();
    Traffic traffic{};
    int status = -1;
    // Printed hands the lambda a FILE and returns whatever was written to it; Script runs inside
    // the lambda, so the fake is set up just before DiagSearch uses it.
    std::string text = Printed([&](FILE *out) {
        Script(scenario);
        DiagAccount account;
        // The traffic is taken before DiagVerdict runs, so it holds the search's traffic alone.
        traffic = Seen(DiagSearch(&account, out));
        // DiagVerdict prints the verdict and advice lines after the search's account and returns
        // the exit status.
        status = DiagVerdict(&account, traffic.result);
    });
    return Diagnosis{traffic, status, text};
}

// Printed first in every run, so each scenario's account leaves it out and the first test puts it
// back in front.
const char kHeading[] = "kvt7diag : recherche de la carte KVT7Lonx3 (04D8:003F) comme kvt7test\n";

// Takes the interface by value, applies the spoiling function and returns the changed copy, so one
// field can be altered inside the scenario list's initialiser.
FakeInterface Spoiled(FakeInterface interface, void (*spoil)(FakeInterface &)) {
    spoil(interface);
    return interface;
}

// Built once, on the first call, as a function-local static; the order is part of the contract,
// since a later test picks "two cards, the first refused" by index 5.
const std::vector<Scenario> &Scenarios() {
    static const std::vector<Scenario> scenarios = {
        {"healthy card after a mouse", CARD_OK,
         {FakeCardInterface(kMouseId, "mouse"), FakeCardInterface(kCardId, "card")}, CARD_OK, DIAG_EXIT_ACCEPTED,
         "Interface 0 : mouse\n"
         "  identifiant : HID\\VID_046D&PID_C077\n"
         "  pas une carte KVT7Lonx3\n"
         "Interface 1 : card\n"
         "  identifiant : HID\\VID_04D8&PID_003F&REV_0100\n"
         "  identification : attente de la reponse (waiting)\n"
         "  identification : \"Kvt7Lonx3 V1.4\" (14 caracteres) : acceptee\n"
         "Verdict : code 0, kvt7test trouvera la carte de l'interface 1.\n"
         "A faire : rien, lancer kvt7test.\n"},
        {"no interface", CARD_OK, {}, CARD_NOT_FOUND, DIAG_EXIT_REFUSED,
         "Verdict : Erreur=-1, aucune carte KVT7Lonx3 parmi 0 interface(s) HID.\n"
         "A faire : brancher la carte (verifier le cable USB).\n"},
        {"a neighbour of another product only", CARD_OK, {FakeCardInterface("HID\\VID_04D8&PID_0030", "neighbour")},
         CARD_NOT_FOUND, DIAG_EXIT_REFUSED,
         "Interface 0 : neighbour\n"
         "  identifiant : HID\\VID_04D8&PID_0030\n"
         "  pas une carte KVT7Lonx3\n"
         "Verdict : Erreur=-1, aucune carte KVT7Lonx3 parmi 1 interface(s) HID.\n"
         "A faire : brancher la carte (verifier le cable USB).\n"},
        {"other firmware, its text escaped", CARD_OK,
         {FakeCardInterface(kCardId, "card", "Kvt7Lonx3 V2.0\x01\"\\\xe9")}, CARD_NOT_FOUND, DIAG_EXIT_REFUSED,
         "Interface 0 : card\n"
         "  identifiant : HID\\VID_04D8&PID_003F&REV_0100\n"
         "  identification : attente de la reponse (waiting)\n"
         "  identification : \"Kvt7Lonx3 V2.0\\x01\\\"\\\\\\xe9\" (18 caracteres) : refusee, il faut "
         "\"Kvt7Lonx3 V1.\" au debut\n"
         "Verdict : Erreur=-1, la carte de l'interface 0 porte un autre micrologiciel : "
         "\"Kvt7Lonx3 V2.0\\x01\\\"\\\\\\xe9\".\n"
         "A faire : y charger le micrologiciel Kvt7Lonx3 V1., ou brancher une autre carte.\n"},
        {"a card that gives no text", CARD_OK, {FakeCardInterface(kCardId, "card", "")}, CARD_NOT_FOUND,
         DIAG_EXIT_REFUSED,
         "Interface 0 : card\n"
         "  identifiant : HID\\VID_04D8&PID_003F&REV_0100\n"
         "  identification : attente de la reponse (waiting)\n"
         "  identification : aucun texte (pas de reponse lisible)\n"
         "Verdict : Erreur=-1, la carte de l'interface 0 n'a pas repondu a l'identification.\n"
         "A faire : debrancher et rebrancher la carte.\n"},
        {"two cards, the first refused", CARD_OK,
         {FakeCardInterface(kCardId, "first", "KVT7LONX3 V1.4"), FakeCardInterface(kCardId, "second")}, CARD_OK,
         DIAG_EXIT_ACCEPTED,
         "Interface 0 : first\n"
         "  identifiant : HID\\VID_04D8&PID_003F&REV_0100\n"
         "  identification : attente de la reponse (waiting)\n"
         "  identification : \"KVT7LONX3 V1.4\" (14 caracteres) : refusee, il faut \"Kvt7Lonx3 V1.\" au debut\n"
         "Interface 1 : second\n"
         "  identifiant : HID\\VID_04D8&PID_003F&REV_0100\n"
         "  identification : attente de la reponse (waiting)\n"
         "  identification : \"Kvt7Lonx3 V1.4\" (14 caracteres) : acceptee\n"
         "Verdict : code 0, kvt7test trouvera la carte de l'interface 1.\n"
         "A faire : rien, lancer kvt7test.\n"},
        {"no permission to write", CARD_OK,
         {Spoiled(FakeCardInterface(kCardId, "card"), [](FakeInterface &i) { i.writeOpenFails = true; }),
          FakeCardInterface(kCardId, "good")},
         CARD_OPEN_FAILED, DIAG_EXIT_REFUSED,
         "Interface 0 : card\n"
         "  identifiant : HID\\VID_04D8&PID_003F&REV_0100\n"
         "  ouverture en ecriture : echec, error 13\n"
         "  details of card\n"
         "Verdict : Erreur=-5, la carte de l'interface 0 ne s'ouvre pas en ecriture.\n"
         "A faire : open advice 13 for card\n"},
        {"held for reading", CARD_OK,
         {Spoiled(FakeCardInterface(kCardId, "card"),
                  [](FakeInterface &i) {
                      // The read open fails while the write open succeeds; error 16, unlike 13 in
                      // the previous scenario, leads to the other open advice.
                      i.readOpenFails = true;
                      i.openError = 16;
                  })},
         CARD_OPEN_FAILED, DIAG_EXIT_REFUSED,
         "Interface 0 : card\n"
         "  identifiant : HID\\VID_04D8&PID_003F&REV_0100\n"
         "  ouverture en lecture : echec, error 16\n"
         "  details of card\n"
         "Verdict : Erreur=-5, la carte de l'interface 0 ne s'ouvre pas en lecture.\n"
         "A faire : other open advice for card\n"},
        {"unreadable ID list and path passed over", CARD_OK,
         {Spoiled(FakeCardInterface(kCardId, "no-ids"), [](FakeInterface &i) { i.idsFetch = CARD_FETCH_FAILED; }),
          Spoiled(FakeCardInterface(kCardId, "no-path"), [](FakeInterface &i) { i.pathFetch = CARD_FETCH_FAILED; })},
         CARD_NOT_FOUND, DIAG_EXIT_REFUSED,
         "Interface 0 : no-ids\n"
         "  identifiant : illisible\n"
         "Interface 1 : (chemin illisible)\n"
         "  identifiant : HID\\VID_04D8&PID_003F&REV_0100\n"
         "  chemin : illisible\n"
         "Verdict : Erreur=-1, l'interface 0 n'a pas pu etre examinee.\n"
         "A faire : debrancher et rebrancher la carte.\n"},
        {"no memory for the path", CARD_OK,
         {FakeCardInterface(kMouseId, "mouse"),
          Spoiled(FakeCardInterface(kCardId, "card"), [](FakeInterface &i) { i.pathFetch = CARD_FETCH_NO_MEMORY; })},
         CARD_NO_MEMORY, DIAG_EXIT_REFUSED,
         "Interface 0 : mouse\n"
         "  identifiant : HID\\VID_046D&PID_C077\n"
         "  pas une carte KVT7Lonx3\n"
         "Interface 1 : (chemin illisible)\n"
         "  identifiant : HID\\VID_04D8&PID_003F&REV_0100\n"
         "  chemin : illisible (memoire insuffisante)\n"
         "Verdict : Erreur=-4, memoire insuffisante pendant la recherche (interface 1).\n"
         "A faire : fermer des programmes et relancer.\n"},
        {"no setup library", CARD_NO_SETUP_LIBRARY, {FakeCardInterface(kCardId, "card")}, CARD_NO_SETUP_LIBRARY,
         DIAG_EXIT_REFUSED,
         "Verdict : Erreur=-3, no setup reason\n"
         "A faire : no setup advice\n"},
    };
    return scenarios;
}

// Each scenario's printed text must be the heading followed by exactly its account, with no extra
// or missing line.
TEST(DiagReportTest, TellsEachStepAndTheVerdict) {
    for (const Scenario &scenario : Scenarios()) {
        SCOPED_TRACE(scenario.name);
        Diagnosis diagnosis = Diagnose(scenario);
        EXPECT_EQ(diagnosis.traffic.result, scenario.result);
        EXPECT_EQ(diagnosis.exitStatus, scenario.exitStatus);
        EXPECT_EQ(diagnosis.text, kHeading + scenario.account);
    }
}

// Every scenario is run twice, first unwatched and then watched; Script resets the fake in both,
// so the two runs start from the same state.
TEST(DiagReportTest, WatchingTheSearchChangesNothingOfIt) {
    for (const Scenario &scenario : Scenarios()) {
        SCOPED_TRACE(scenario.name);
        Traffic alone = Search(scenario);
        Diagnosis diagnosis = Diagnose(scenario);
        EXPECT_EQ(diagnosis.traffic.result, alone.result) << "kvt7diag and kvt7test disagree";
        EXPECT_EQ(diagnosis.traffic.writes, alone.writes);
        EXPECT_EQ(diagnosis.traffic.opens, alone.opens);
        EXPECT_EQ(diagnosis.traffic.closedPaths, alone.closedPaths);
        EXPECT_EQ(diagnosis.traffic.reads, alone.reads);
        EXPECT_EQ(diagnosis.traffic.openTimeouts, alone.openTimeouts) << "opened as kvt7test opens";
        EXPECT_EQ(diagnosis.traffic.readTimeouts, alone.readTimeouts) << "waiting as kvt7test waits";
        // However many cards a scenario scripts, every report the watched search writes has to be
        // an identify command.
        for (const std::vector<unsigned char> &report : diagnosis.traffic.writes) {
            EXPECT_EQ(report[1], 0x80) << "the identify command only";
        }
    }
}

// The report starts zeroed, so that text, path, mode, error and accepted are empty or zero unless
// a helper sets them.
CardSearchReport Step(CardSearchStep step, unsigned index) {
    CardSearchReport report = {};
    report.step = step;
    report.index = index;
    return report;
}

// The report keeps the text pointer as it is; accepted is 0 for a refused card and nonzero for an
// accepted one.
CardSearchReport Identified(unsigned index, const char *text, int accepted) {
    CardSearchReport report = Step(CARD_STEP_IDENTIFIED, index);
    report.text = text;
    report.accepted = accepted;
    return report;
}

// The path is always "node"; with error 16 the verdict gives the other open advice, as in "held
// for reading".
CardSearchReport OpenFailed(unsigned index, CardOpenMode mode, CardSystemError error) {
    CardSearchReport report = Step(CARD_STEP_OPEN_FAILED, index);
    report.path = "node";
    report.mode = mode;
    report.error = error;
    return report;
}

// Captures the verdict lines alone, since no search runs, and passes the returned exit status out
// through status.
std::string PrintVerdict(int result, const DiagSummary &summary, int *status) {
    return Printed([&](FILE *out) { *status = DiagPrintVerdict(out, result, &summary); });
}

// The verdict is read from the summary of what the search reported, with
// nothing printed before it: no account, no observer set.
TEST(DiagReportTest, VerdictReadsTheSummaryOfTheReports) {
    struct Case {
        const char *name;
        std::vector<CardSearchReport> reports;
        int result;
        std::string verdict;
    };
    // Worked cases: reports at indexes 0 and 2 give "parmi 3 interface(s)", one past the last
    // index and not the number of reports; a card with empty text outranks an unreadable interface
    // met earlier; the index given for missing memory is the last report's, here 3.
    const Case cases[] = {
        {"the first refused card is named, not a later one",
         {Step(CARD_STEP_NOT_A_CARD, 0), Identified(1, "Kvt7Lonx3 V2.0", 0), Identified(2, "Other", 0)},
         CARD_NOT_FOUND,
         "Verdict : Erreur=-1, la carte de l'interface 1 porte un autre micrologiciel : \"Kvt7Lonx3 V2.0\".\n"
         "A faire : y charger le micrologiciel Kvt7Lonx3 V1., ou brancher une autre carte.\n"},
        {"a refused card before an accepted one",
         {Identified(0, "KVT7LONX3 V1.4", 0), Identified(1, "Kvt7Lonx3 V1.4", 1), Step(CARD_STEP_NOT_A_CARD, 4)},
         CARD_OK,
         "Verdict : code 0, kvt7test trouvera la carte de l'interface 1.\nA faire : rien, lancer kvt7test.\n"},
        {"a silent card comes before an unreadable interface",
         {Step(CARD_STEP_IDS_UNREADABLE, 0), Identified(1, "", 0)},
         CARD_NOT_FOUND,
         "Verdict : Erreur=-1, la carte de l'interface 1 n'a pas repondu a l'identification.\n"
         "A faire : debrancher et rebrancher la carte.\n"},
        {"the first unreadable interface",
         {Step(CARD_STEP_NOT_A_CARD, 0), Step(CARD_STEP_PATH_UNREADABLE, 1), Step(CARD_STEP_IDS_UNREADABLE, 2)},
         CARD_NOT_FOUND,
         "Verdict : Erreur=-1, l'interface 1 n'a pas pu etre examinee.\nA faire : debrancher et rebrancher la carte.\n"},
        {"interfaces counted to the last reported",
         {Step(CARD_STEP_NOT_A_CARD, 0), Step(CARD_STEP_NOT_A_CARD, 2)},
         CARD_NOT_FOUND,
         "Verdict : Erreur=-1, aucune carte KVT7Lonx3 parmi 3 interface(s) HID.\n"
         "A faire : brancher la carte (verifier le cable USB).\n"},
        {"the open that ended the search",
         {Step(CARD_STEP_NOT_A_CARD, 0), OpenFailed(1, CARD_FOR_READING, 16)},
         CARD_OPEN_FAILED,
         "Verdict : Erreur=-5, la carte de l'interface 1 ne s'ouvre pas en lecture.\nA faire : other open advice\n"},
        {"memory missing at the last interface",
         {Step(CARD_STEP_PATH_UNREADABLE, 0), Step(CARD_STEP_IDS_UNREADABLE, 3)},
         CARD_NO_MEMORY,
         "Verdict : Erreur=-4, memoire insuffisante pendant la recherche (interface 3).\n"
         "A faire : fermer des programmes et relancer.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DiagSummary summary;
        // The summary must be reset before the first DiagRecord; each report is then recorded in
        // the order the search would send it.
        DiagSummaryReset(&summary);
        for (const CardSearchReport &report : c.reports) DiagRecord(&summary, &report);
        int status = -1;
        EXPECT_EQ(PrintVerdict(c.result, summary, &status), c.verdict);
        // Only CARD_OK gives DIAG_EXIT_ACCEPTED; every other result gives DIAG_EXIT_REFUSED.
        EXPECT_EQ(status, c.result == CARD_OK ? DIAG_EXIT_ACCEPTED : DIAG_EXIT_REFUSED);
    }
}

// The summary keeps its own copy of a refused text: the search's buffer is
// gone by the time of the verdict.
TEST(DiagReportTest, SummaryKeepsTheRefusedTextItself) {
    DiagSummary summary;
    DiagSummaryReset(&summary);
    // A local array that is overwritten with 'x' up to its terminator after being recorded; a
    // summary that kept only the pointer would then hold twelve x's.
    char text[] = "Kvt7Lonx3 V9";
    CardSearchReport report = Identified(0, text, 0);
    DiagRecord(&summary, &report);
    memset(text, 'x', sizeof text - 1);
    EXPECT_STREQ(summary.refusedText, "Kvt7Lonx3 V9");
}

// Before each card is asked for its identification, the account says that
// it waits for it; once the card answered, the wait is over.
TEST(DiagReportTest, SaysItWaitsBeforeTheIdentifyCommandGoesOut) {
    // Copied by index from the shared list, so it depends on the scenario order.
    Scenario scenario = Scenarios()[5];  // two cards, the first refused
    Diagnosis diagnosis = Diagnose(scenario);
    // Each of the two cards gets identified, so each wait is begun once and ended once.
    EXPECT_EQ(gFakeDiag.waitsBegun, 2);
    EXPECT_EQ(gFakeDiag.waitsEnded, 2);
    // When the second card's wait began, only the first card's identify command had been written.
    EXPECT_EQ(gFakeDiag.writesBeforeWait, 1u) << "the second card's wait began before its command";
    // One identify write per card, the refused first card included.
    EXPECT_EQ(diagnosis.traffic.writes.size(), 2u);
}

}  // namespace
