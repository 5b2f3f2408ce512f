// SPDX-License-Identifier: MIT
// kvt7diag's advice when the card's node does not open: which of the rule,
// the group, the node, the account and the session is missing; and the
// login session's seat as logind's files give it.
#include <gtest/gtest.h>

#include <string>

#include "access_advice.h"
#include "access_linux.h"
#include "temp_tree.h"

namespace {

// Everything in place: the rule with the group, the node the group's, the
// account in it since before this session, no seat (SSH).
AccessFacts AllInPlace() {
    // Value-initialisation leaves every flag at 0, atSeat included, and only the listed ones are
    // set. Each case then changes this baseline, so each expected advice answers exactly one
    // departure from "all in place".
    AccessFacts facts{};
    facts.account = "bench";
    // The chained assignment sets all four flags to 1 in one statement.
    facts.ruleFound = facts.ruleGivesGroup = facts.groupExists = facts.nodeForGroup = 1;
    facts.accountInGroup = facts.processInGroup = 1;
    return facts;
}

// The name is streamed only when an expectation fails. The change is applied to a fresh
// AllInPlace() copy. The advice is compared byte for byte.
struct Case {
    const char *name;
    void (*change)(AccessFacts &);
    const char *advice;
};

// The texts are compared whole, so any rewording inside AccessAdvice must be repeated here. The
// account name "bench" from AllInPlace reappears inside several expected texts. Lambdas that use a
// comma, such as `ruleGivesGroup = nodeForGroup = 0, atSeat = 1`, clear two flags and set the seat
// in one expression.
const Case kCases[] = {
    {"no rule at all", [](AccessFacts &f) { f.ruleFound = f.ruleGivesGroup = f.nodeForGroup = 0; },
     "installer la regle udev 70-kvt7lonx3.rules (paquet kvt7test) puis rebrancher la carte, ou lancer en root."},
    {"a seat-only rule, at the seat", [](AccessFacts &f) { f.ruleGivesGroup = f.nodeForGroup = 0, f.atSeat = 1; },
     "rebrancher la carte et travailler a la session locale (la regle y donne acces), ou lancer en root."},
    {"a seat-only rule, over SSH", [](AccessFacts &f) { f.ruleGivesGroup = f.nodeForGroup = 0; },
     "la regle trouvee n'ouvre la carte qu'a la session locale, et cette session n'a pas de siege (SSH, cron, service) "
     ": installer la regle du paquet kvt7test a jour (groupe plugdev), ou travailler a la session locale."},
    {"no plugdev group on the system",
     [](AccessFacts &f) { f.groupExists = f.nodeForGroup = f.accountInGroup = f.processInGroup = 0; },
     "creer le groupe plugdev (addgroup --system plugdev) puis rebrancher la carte, ou lancer en root."},
    {"the rule not applied to this node", [](AccessFacts &f) { f.nodeForGroup = 0; },
     "la regle n'est pas appliquee a ce noeud (groupe plugdev, mode 0660 attendus) : rebrancher la carte, ou en root "
     "udevadm control --reload-rules puis udevadm trigger --subsystem-match=hidraw."},
    {"neither at the seat nor in plugdev", [](AccessFacts &f) { f.accountInGroup = f.processInGroup = 0; },
     "le compte bench n'est ni a la session locale ni dans le groupe plugdev : en root adduser bench plugdev, puis se "
     "reconnecter."},
    {"at the seat without the node's ACL, not in plugdev",
     [](AccessFacts &f) { f.accountInGroup = f.processInGroup = 0, f.atSeat = 1; },
     "la session locale n'a pas recu l'acces au noeud : rebrancher la carte, ou adduser bench plugdev puis se "
     "reconnecter."},
    {"in plugdev since this session was opened", [](AccessFacts &f) { f.processInGroup = 0; },
     "le compte bench est dans le groupe plugdev, mais pas cette session, ouverte avant : se deconnecter puis se "
     "reconnecter."},
    {"nothing missing", [](AccessFacts &) {},
     "le compte bench et le noeud sont en regle (groupe plugdev) : voir la raison ci-dessus, ou lancer en root."},
};

TEST(AccessAdviceTest, NamesWhatIsMissing) {
    for (const Case &c : kCases) {
        // A new baseline on each pass keeps one case's change from leaking into the next.
        AccessFacts facts = AllInPlace();
        c.change(facts);
        // The buffer is 512 bytes, and its size is passed along. The longest expected text must
        // fit, or the comparison fails on a cut string.
        char advice[512];
        AccessAdvice(&facts, advice, sizeof advice);
        EXPECT_STREQ(advice, c.advice) << c.name;
    }
}

// Each test gets an empty "sessions" folder under the temporary root, laid out like logind's
// session files. Seat() rewrites the "cgroup" file before each lookup.
class SessionSeatTest : public TempTreeTest {
protected:
    void SetUp() override {
        TempTreeTest::SetUp();
        Make("sessions");
    }
    // "session/seat", or "none" when the process is in no known session.
    std::string Seat(const std::string &cgroup) {
        // Rewriting the file on every call lets one test query several cgroups against the same
        // session files.
        Write("cgroup", cgroup);
        char session[64], seat[64];
        // A false return gives "none". A true return with an empty seat gives "session/" with
        // nothing after the slash, as for c2 and 7.
        if (!SessionSeat((root + "/cgroup").c_str(), (root + "/sessions").c_str(), session, sizeof session, seat,
                         sizeof seat))
            return "none";
        return std::string(session) + "/" + seat;
    }
};

// Session 3 carries SEAT=seat0. Remote session c2 has no SEAT key. Session 7 has only NOT_SEAT,
// which must not count as SEAT, so it also yields an empty seat. On cgroup v1 the "12:cpu:/" line
// is passed over, and the session comes from the name=systemd line.
TEST_F(SessionSeatTest, TheSessionsSeatFromLogindsFile) {
    Write("sessions/3", "UID=1001\nUSER=bench\nACTIVE=1\nSEAT=seat0\nTTY=tty1\nVTNR=1\n");
    Write("sessions/c2", "UID=1002\nUSER=remote\nREMOTE=1\nTTY=pts/0\n");
    Write("sessions/7", "UID=1003\nUSER=oddkey\nNOT_SEAT=seat1\n");
    EXPECT_EQ(Seat("0::/user.slice/user-1001.slice/session-3.scope\n"), "3/seat0");
    EXPECT_EQ(Seat("0::/user.slice/user-1002.slice/session-c2.scope\n"), "c2/");
    EXPECT_EQ(Seat("0::/user.slice/user-1003.slice/session-7.scope\n"), "7/");
    // cgroup v1: the session on the named systemd hierarchy's line.
    EXPECT_EQ(Seat("12:cpu:/\n1:name=systemd:/user.slice/user-1001.slice/session-3.scope\n"), "3/seat0");
}

// "none" comes from three cases: a service scope that names no session, a session scope with no
// file in "sessions", and an empty cgroup file.
TEST_F(SessionSeatTest, NoSessionForServicesCronOrWithoutLogind) {
    EXPECT_EQ(Seat("0::/system.slice/kvt7batch@hidraw0.service\n"), "none");
    EXPECT_EQ(Seat("0::/user.slice/user-1001.slice/session-9.scope\n"), "none");  // logind has no file for it
    EXPECT_EQ(Seat(""), "none");
}

}  // namespace
