// SPDX-License-Identifier: MIT
// The documents' examples of output, held to the programs: every example
// in the man pages and the README that shows a command ("$ ...") and what
// it printed is compared with a run, and the bits of output that the
// documents quote in their text are looked for in runs.
//
// kvt7test's transcripts come from kvt7test-sim with the card faults that
// make them, run without a terminal. kvt7diag's come from its own account
// and Linux side over the scripted HID interfaces. Where an example shows
// what the machine it ran on said of a node that would not open (its owner
// and mode, the udev rule, the account and its session), those lines are
// this machine's in the run and are left out on both sides; the advice that
// follows from them is the program's own for the facts the example shows.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <errno.h>

#include "access_advice.h"
#include "card.h"
#include "diag_report.h"
#include "fake_card_system.h"
#include "printed.h"
#include "read_file.h"

namespace {

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

void ReplaceAll(std::string &text, const std::string &from, const std::string &to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// The text a man page's line shows, for the escapes its examples use.
std::string Unescape(std::string line) {
    const char *const kEscapes[][2] = {{"\\(aq", "'"}, {"\\(lq", "\""}, {"\\(rq", "\""}, {"\\-", "-"},
                                       {"\\ ", " "},   {"\\&", ""},     {"\\c", ""},     {"\\e", "\\"}};
    for (const auto &escape : kEscapes) ReplaceAll(line, escape[0], escape[1]);
    return line;
}

// Blanks at the ends of lines and empty lines at the end are not told
// apart: a page cannot show them (the prompt's blank, the pass text
// "OK \n" of the test at 0x01).
std::string Normalised(const std::string &text) {
    std::string result;
    for (std::string line : Lines(text)) {
        line.erase(line.find_last_not_of(' ') + 1);
        result += line + "\n";
    }
    while (result.size() >= 2 && result.compare(result.size() - 2, 2, "\n\n") == 0) result.pop_back();
    return result;
}

struct Example {
    std::string command;  // the "$ ..." line
    std::string output;
};

// The blocks between .EX/.EE or .nf/.fi (a man page), or between ``` fences
// (Markdown), that begin with a command line.
std::vector<Example> Examples(const std::string &path) {
    bool man = path.find(".md") == std::string::npos;
    std::vector<Example> examples;
    std::vector<std::string> block;
    bool inside = false;
    for (const std::string &line : Lines(ReadFile(KVT7_SOURCE_DIR "/" + path))) {
        bool opens = man ? (line == ".EX" || line == ".nf") : line.rfind("```", 0) == 0 && !inside;
        bool closes = man ? (line == ".EE" || line == ".fi") : line == "```" && inside;
        if (!inside && opens) {
            inside = true;
            block.clear();
        } else if (inside && closes) {
            inside = false;
            if (block.empty() || block[0].rfind("$ ", 0) != 0) continue;
            Example example{block[0], ""};
            for (size_t i = 1; i < block.size(); i++) example.output += block[i] + "\n";
            examples.push_back(example);
        } else if (inside && !(man && line.rfind(".", 0) == 0)) {
            block.push_back(man ? Unescape(line) : line);
        }
    }
    return examples;
}

// kvt7test-sim's whole output, with no terminal: every key wait returns at
// once.
std::string Sim(const std::string &options) {
    std::string command = "setsid " KVT7TEST_SIM " " + options + " </dev/null 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    for (size_t got; pipe != nullptr && (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
    EXPECT_EQ(pipe != nullptr ? pclose(pipe) : -1, 0) << command;
    return output;
}

// kvt7diag's account, as its main makes it, over one scripted interface.
std::string DiagOver(const FakeInterface &interface) {
    FakeReset();
    gFake.interfaces.push_back(interface);
    return Printed([](FILE *out) {
        DiagAccount account;
        DiagVerdict(&account, DiagSearch(&account, out));
    });
}

const char kCardId[] = "HID\\VID_04D8&PID_003F&REV_0100";

std::string DiagOtherFirmware() {
    return DiagOver(FakeCardInterface(kCardId, "/dev/hidraw0", "Kvt7Lonx3 V2.0"));
}

// The lines in which the machine describes a node that would not open.
bool DescribesTheMachine(const std::string &line) {
    for (const char *start : {"  noeud : ", "  regle udev uaccess : ", "  compte : ", "  session : "}) {
        if (line.rfind(start, 0) == 0) return true;
    }
    return false;
}

std::string WithoutTheMachine(const std::string &text) {
    std::string kept;
    for (const std::string &line : Lines(text)) {
        if (!DescribesTheMachine(line)) kept += line + "\n";
    }
    return kept;
}

// An account over SSH, neither at the seat nor in plugdev, with the
// package's rule applied to the node: the examples' "visitor".
std::string DiagVisitorWithoutAccess() {
    FakeInterface card = FakeCardInterface(kCardId, "/dev/hidraw0", "");
    card.writeOpenFails = true;
    card.openError = EACCES;
    std::string account = WithoutTheMachine(DiagOver(card));
    account.erase(account.rfind("A faire : "));
    AccessFacts facts{};
    facts.account = "visitor";
    facts.ruleFound = facts.ruleGivesGroup = facts.groupExists = facts.nodeForGroup = 1;
    char advice[512];
    AccessAdvice(&facts, advice, sizeof advice);
    return account + "A faire : " + advice + "\n";
}

struct Source {
    std::string command;
    std::function<std::string()> output;
    bool machineLinesLeftOut;
};

const Source kPassingRun = {"$ kvt7test", [] { return Sim(""); }, false};
const Source kDiagNoAccess = {"$ kvt7diag", DiagVisitorWithoutAccess, true};
const Source kDiagOtherFirmware = {"$ kvt7diag", DiagOtherFirmware, false};

TEST(DocumentExamples, EveryExampleIsWhatTheProgramPrints) {
    // The runs of each document's examples, in their order. Every man page
    // is read: one that shows output no run is given for fails, so that a
    // new example comes with its run.
    std::map<std::string, std::vector<Source>> documents = {
        {"packaging/man/kvt7test.1.in", {kPassingRun}},
        {"packaging/man/fr/kvt7test.1.in", {kPassingRun}},
        {"packaging/man/kvt7diag.1.in", {kDiagNoAccess, kDiagOtherFirmware}},
        {"packaging/man/fr/kvt7diag.1.in", {kDiagNoAccess, kDiagOtherFirmware}},
        {"README.md", {kDiagNoAccess}},
    };
    for (const auto &entry : std::filesystem::recursive_directory_iterator(KVT7_SOURCE_DIR "/packaging/man")) {
        std::string path = entry.path().lexically_relative(KVT7_SOURCE_DIR).string();
        if (entry.path().extension() == ".in") documents.emplace(path, std::vector<Source>());
    }
    for (const auto &[path, sources] : documents) {
        std::vector<Example> examples = Examples(path);
        EXPECT_EQ(examples.size(), sources.size()) << path << ": examples with a command";
        for (size_t i = 0; i < examples.size() && i < sources.size(); i++) {
            SCOPED_TRACE(path + ", example " + std::to_string(i + 1));
            const Source &source = sources[i];
            EXPECT_EQ(examples[i].command, source.command);
            std::string shown = examples[i].output;
            if (source.machineLinesLeftOut) shown = WithoutTheMachine(shown);
            EXPECT_EQ(Normalised(shown), Normalised(source.output()));
        }
    }
}

// What the documents quote of kvt7test's output in their text, and a run
// that prints it.
TEST(DocumentExamples, QuotedOutputIsPrinted) {
    struct Quote {
        const char *path;
        const char *text;
        const char *options;
    };
    const Quote quotes[] = {
        {"packaging/windows/LISEZMOI.txt.in", "Tous les tests sont OK", ""},
        {"packaging/windows/LISEZMOI.txt.in", "KO ; Ecriture : 41 Lecture : 40", "--bad-write=41"},
        {"packaging/windows/LISEZMOI.txt.in", "KO ; Lecture : 0c", "--wrong=20:0c"},
        {"packaging/windows/LISEZMOI.txt.in", "Lecture : ffffffff", "--unplug-after=200"},
        {"packaging/windows/LISEZMOI.txt.in", "Initialisation incorrecte de la carte KVT7Lonx3, Erreur=", "--no-card"},
        {"README.md", "`Initialisation incorrecte de la carte KVT7Lonx3, Erreur=", "--no-card"},
        {"README.md", "`Tous les tests sont OK`", ""},
        {"README.md", "`ffffffff`", "--unplug-after=200"},
        {"packaging/man/kvt7test.1.in", "Initialisation incorrecte de la carte KVT7Lonx3, Erreur=", "--no-card"},
        {"packaging/man/kvt7test.1.in", "Tous les tests sont OK", ""},
        {"packaging/man/kvt7test.1.in", "ffffffff", "--unplug-after=200"},
    };
    for (const Quote &quote : quotes) {
        SCOPED_TRACE(std::string(quote.path) + ": " + quote.text);
        std::string text = quote.text;
        EXPECT_NE(Unescape(ReadFile(std::string(KVT7_SOURCE_DIR "/") + quote.path)).find(text), std::string::npos) << "not quoted";
        ReplaceAll(text, "`", "");
        EXPECT_NE(Sim(quote.options).find(text), std::string::npos) << "not printed";
    }
}

}  // namespace
