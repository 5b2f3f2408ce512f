// SPDX-License-Identifier: MIT
// What kvt7test prints, byte for byte as the program writes it: the pieces
// its transcripts are made of, for the tests that run it over a scripted or
// a simulated card. A prompt is followed by what its key wait shows: nothing
// with no terminal to read (kPrompt), or the mark of a scripted wait.
#ifndef KVT7_KVT7TEST_TRANSCRIPT_H
#define KVT7_KVT7TEST_TRANSCRIPT_H

#include <stdio.h>

#include <string>

inline const std::string kInitOk = "Initialisation correcte de l'interface KVT7Lonx3\n\n";
inline const std::string kZeroHeader = "Test d'ecriture/lecture a l'adresse 0x00 ";
inline const std::string kPrompt = "Taper une touche ";
inline const std::string kAllOk = "\nTous les tests sont OK\n\n";

inline std::string Header(int address) {
    char text[64];
    snprintf(text, sizeof text, "Test lecture a l'adresse 0x%02x ", address);
    return text;
}

inline std::string ZeroFailure(int written, const char *read) {
    char text[64];
    snprintf(text, sizeof text, "\nKO ; Ecriture : %02x Lecture : %s", written, read);
    return text;
}

inline std::string FixedFailure(const char *read, const std::string &prompt = kPrompt) {
    return std::string("\nKO ; Lecture : ") + read + "\n\n" + prompt;
}

inline const std::string kFixedPasses = Header(0x01) + "OK \n" + Header(0x02) + "OK\n" + Header(0x04) + "OK\n" +
                                        Header(0x08) + "OK\n" + Header(0x10) + "OK\n" + Header(0x20) + "OK\n";

// The fixed reads' passes that come before the one at address.
inline std::string FixedPassesBefore(int address) { return kFixedPasses.substr(0, kFixedPasses.find(Header(address))); }

// A card that reads 0x00 everywhere: 255 failures at 0x00, and every fixed
// read but the first fails, each with its prompt, then the final prompt.
inline std::string StuckAtZeroRun(const std::string &prompt = kPrompt) {
    std::string text = kInitOk + kZeroHeader;
    for (int value = 1; value <= 0xFF; value++) text += ZeroFailure(value, "00");
    text += "\n\n" + prompt + Header(0x01) + "OK \n";
    for (int address : {0x02, 0x04, 0x08, 0x10, 0x20}) text += Header(address) + FixedFailure("00", prompt);
    return text + prompt;
}

#endif
