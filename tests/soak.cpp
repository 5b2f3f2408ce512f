// SPDX-License-Identifier: MIT
// Soak: the real test sequence and card layer, run thousands of times over
// the simulated bus against random fault profiles. Each run's transcript must
// say "Tous les tests sont OK" exactly when the card is healthy at all seven
// checks, show one KO line per wrong value, and wait for one key per failed
// test plus the final one.
//
//   kvt7-soak [--runs=N] [--seed=S]     (the seed is printed, to replay a run)
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "card_bus_sim.h"
#include "card_model.h"
#include "console.h"
#include "bench_test.h"
#include "card_tests.h"

static int gKeyWaits;

void ConsoleBegin(void) {}
void WaitForKey(void) { gKeyWaits++; }

namespace {

const int kFixedAddresses[] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20};
const int kFixedValues[] = {0x00, 0xFF, 0x55, 0xAA, 0x33, 0xEC};
enum { FIXED_COUNT = 6 };

// Command reports of a run, in order: the identification, then a write and
// a read for each value at 0x00, then the six fixed reads.
enum { IDENTIFY_EXCHANGES = 1, FIRST_FIXED_READ = IDENTIFY_EXCHANGES + 2 * 256 };
const long kLastExchange = FIRST_FIXED_READ + FIXED_COUNT - 1;

struct Profile {
    int stuck = -1;
    int wrongAt[FIXED_COUNT] = {-1, -1, -1, -1, -1, -1};
    int badWrite[256];
    long unplugAfter = -1;
};

struct Expectation {
    bool initialised;
    int koLines;
    int failedTests;
};

std::string Hex(int value) {
    char text[8];
    snprintf(text, sizeof text, "%02x", value);
    return text;
}

Profile RandomProfile(std::mt19937 &random, std::vector<std::string> *options) {
    Profile profile;
    for (int &bad : profile.badWrite) bad = -1;
    auto chance = [&](int in) { return random() % in == 0; };
    auto byte = [&]() { return (int)(random() % 256); };

    if (chance(12)) {
        profile.stuck = byte();
        options->push_back("--stuck=" + Hex(profile.stuck));
    }
    for (int i = 0; i < FIXED_COUNT; i++) {
        if (!chance(8)) continue;
        // Now and then the "wrong" value is the right one: still a healthy read.
        profile.wrongAt[i] = chance(4) ? kFixedValues[i] : byte();
        options->push_back("--wrong=" + Hex(kFixedAddresses[i]) + ":" + Hex(profile.wrongAt[i]));
    }
    int badCount = chance(2) ? 0 : 1 + (int)(random() % 4);
    for (int i = 0; i < badCount; i++) {
        int written = byte();
        int read = (written + 1 + (int)(random() % 255)) % 256;
        profile.badWrite[written] = read;
        options->push_back("--bad-write=" + Hex(written) + ":" + Hex(read));
    }
    if (chance(4)) {
        // Half the time near the fixed reads, where a failed read taken for
        // the right byte would pass a test: address 0x01 expects 0x00.
        long near = FIRST_FIXED_READ - 2 + (long)(random() % (FIXED_COUNT + 4));
        profile.unplugAfter = chance(2) ? near : (long)(random() % (kLastExchange + 12));
        options->push_back("--unplug-after=" + std::to_string(profile.unplugAfter));
    }
    return profile;
}

bool Reachable(const Profile &profile, long exchange) {
    return profile.unplugAfter < 0 || exchange < profile.unplugAfter;
}

// Whether the read of a test gets the value it expects; a read the card
// never answers fails.
bool ZeroReadPasses(const Profile &profile, int value) {
    if (!Reachable(profile, IDENTIFY_EXCHANGES + 2 * value + 1)) return false;
    if (profile.stuck >= 0) return profile.stuck == value;
    return profile.badWrite[value] < 0;
}

bool FixedReadPasses(const Profile &profile, int i) {
    if (!Reachable(profile, FIRST_FIXED_READ + i)) return false;
    int read = profile.wrongAt[i] >= 0 ? profile.wrongAt[i] : profile.stuck >= 0 ? profile.stuck : kFixedValues[i];
    return read == kFixedValues[i];
}

Expectation Expect(const Profile &profile) {
    Expectation expected = {Reachable(profile, 0), 0, 0};
    if (!expected.initialised) return expected;
    int zeroFailures = 0;
    for (int value = 0; value < 256; value++) zeroFailures += !ZeroReadPasses(profile, value);
    expected.koLines = zeroFailures;
    expected.failedTests = zeroFailures > 0;
    for (int i = 0; i < FIXED_COUNT; i++) {
        bool passes = FixedReadPasses(profile, i);
        expected.koLines += !passes;
        expected.failedTests += !passes;
    }
    return expected;
}

int Count(const std::string &text, const char *what) {
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) count++;
    return count;
}

// Standard output of the runs goes to this file, read back after each run.
FILE *gCapture;

std::string TakeCapture(void) {
    if (fflush(stdout) != 0) perror("soak: fflush");
    std::string text;
    rewind(gCapture);
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, gCapture)) > 0) text.append(buffer, got);
    rewind(gCapture);
    if (ftruncate(fileno(gCapture), 0) != 0) perror("soak: ftruncate");
    return text;
}

// Returns a description of what went wrong, empty when the run was right.
std::string CheckRun(const Profile &profile, const std::vector<std::string> &options) {
    CardModelReset();
    CardBusSimReset(1);
    for (const std::string &option : options) {
        if (!CardModelOption(option.c_str())) return "option refused: " + option;
    }
    gKeyWaits = 0;
    int status = RunBenchTest();
    std::string transcript = TakeCapture();

    Expectation expected = Expect(profile);
    bool healthy = expected.initialised && expected.failedTests == 0;
    std::string problems;
    if (status != 0) problems += " status " + std::to_string(status);
    if (Count(transcript, "Tous les tests sont OK") != (healthy ? 1 : 0)) problems += " closing line";
    if (!expected.initialised) {
        if (transcript != "Initialisation incorrecte de la carte KVT7Lonx3, Erreur=-1\n") problems += " init line";
        if (gKeyWaits != 0) problems += " waits";
        return problems;
    }
    if (Count(transcript, "KO ;") != expected.koLines) problems += " KO lines";
    if (gKeyWaits != expected.failedTests + 1) problems += " waits";
    return problems;
}

std::string Join(const std::vector<std::string> &options) {
    std::string joined;
    for (const std::string &option : options) joined += " " + option;
    return joined.empty() ? " (healthy)" : joined;
}

bool ParseArguments(int argc, char **argv, long *runs, unsigned long *seed) {
    for (int i = 1; i < argc; i++) {
        char *end;
        if (strncmp(argv[i], "--runs=", 7) == 0) {
            *runs = strtol(argv[i] + 7, &end, 10);
            if (*end != '\0' || *runs <= 0) return false;
        } else if (strncmp(argv[i], "--seed=", 7) == 0) {
            *seed = strtoul(argv[i] + 7, &end, 10);
            if (*end != '\0') return false;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    long runs = 3000;
    unsigned long seed = (unsigned long)time(NULL);
    if (!ParseArguments(argc, argv, &runs, &seed)) {
        fprintf(stderr, "usage: kvt7-soak [--runs=N] [--seed=S]\n");
        return 2;
    }
    // The program's messages are captured; the soak's own go to the real output.
    int realOutput = dup(STDOUT_FILENO);
    gCapture = tmpfile();
    if (realOutput < 0 || gCapture == NULL || dup2(fileno(gCapture), STDOUT_FILENO) < 0) {
        perror("soak: capturing standard output");
        return 1;
    }
    FILE *report = fdopen(realOutput, "w");
    if (report == NULL) {
        perror("soak: fdopen");
        return 1;
    }
    fprintf(report, "soak: seed %lu\n", seed);

    std::mt19937 random((std::mt19937::result_type)seed);
    long mismatches = 0, healthyRuns = 0;
    for (long run = 0; run < runs; run++) {
        std::vector<std::string> options;
        Profile profile = RandomProfile(random, &options);
        Expectation expected = Expect(profile);
        healthyRuns += expected.initialised && expected.failedTests == 0;
        std::string problems = CheckRun(profile, options);
        if (problems.empty()) continue;
        if (++mismatches <= 10) fprintf(report, "soak: run %ld:%s:%s\n", run, Join(options).c_str(), problems.c_str());
    }
    fprintf(report, "soak: %ld healthy cards among the runs\n", healthyRuns);
    fprintf(report, "soak: %ld runs, %ld mismatches\n", runs, mismatches);
    return mismatches == 0 ? 0 : 1;
}
