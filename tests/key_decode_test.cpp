// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "key_decode.h"

namespace {

// Short aliases so that each table row fits on one line.
const KeyInputKind PRESS = KEY_INPUT_PRESS;
const KeyInputKind REPORT = KEY_INPUT_REPORT;
const KeyInputKind PASTE = KEY_INPUT_PASTE;

// The kind means something only when length is above 0.
struct Input {
    size_t length;  // 0: more bytes needed
    KeyInputKind kind;
};

// The first count bytes in a heap block of exactly their size, so that the
// sanitizers catch any read past the end.
std::unique_ptr<unsigned char[]> Exact(const std::string &bytes, size_t count) {
    // count must not exceed bytes.size(); with count 0 the block is empty, so any read through it
    // is caught.
    std::unique_ptr<unsigned char[]> exact(new unsigned char[count]);
    std::copy(bytes.begin(), bytes.begin() + count, exact.get());
    return exact;
}

// Kind is preset to PRESS so that an answer of 0 leaves a defined value.
Input Decode(const std::string &bytes, size_t count) {
    std::unique_ptr<unsigned char[]> exact = Exact(bytes, count);
    Input input = {0, PRESS};
    input.length = KeyInputLength(exact.get(), count, &input.kind);
    return input;
}

Input Decode(const std::string &bytes) { return Decode(bytes, bytes.size()); }

// Each byte becomes two hex digits and a space, e.g. "\x1b[A" gives "1b 5b 41 ".
std::string Printable(const std::string &bytes) {
    std::string text;
    char hex[8];
    for (unsigned char byte : bytes) {
        snprintf(hex, sizeof hex, "%02x ", byte);
        text += hex;
    }
    return text;
}

TEST(KeyDecode, FirstKeyPressLength) {
    // Parameter bytes enough to run a CSI past KEY_PRESS_MAX without its final byte.
    const std::string longParameters(40, '1');
    struct Case {
        const char *what;
        std::string bytes;
        size_t length;  // 0: more bytes needed
        KeyInputKind kind;
    };
    // Zero means wait: a lone Escape, an introducer, or half a character; Escape before a whole
    // press is Alt and joins it; a bad lead byte or a character cut short yields only the bytes
    // before the cut; a control or non-ASCII byte ends a CSI before it; "\x1b[" plus KEY_PRESS_MAX
    // - 3 digits is one byte short and waits, one final byte more completes it, and anything
    // longer is cut at KEY_PRESS_MAX.
    const Case cases[] = {
        {"nothing", "", 0, PRESS},
        {"letter", "q", 1, PRESS},
        {"letters typed ahead", "qw", 1, PRESS},
        {"Enter", "\n", 1, PRESS},
        {"Backspace", "\x7f", 1, PRESS},

        {"up arrow", "\x1b[A", 3, PRESS},
        {"up arrow, then a letter", "\x1b[A" "q", 3, PRESS},
        {"Ctrl+Right", "\x1b[1;5C", 6, PRESS},
        {"F5", "\x1b[15~", 5, PRESS},
        {"Shift+F12", "\x1b[24;2~", 7, PRESS},
        {"Linux console F1", "\x1b[[A", 4, PRESS},
        {"rxvt Shift+Insert", "\x1b[2$", 4, PRESS},
        {"CSI introducer alone", "\x1b[", 0, PRESS},
        {"CSI without its final byte", "\x1b[1;5", 0, PRESS},
        {"Linux console prefix alone", "\x1b[[", 0, PRESS},

        {"F1 (SS3)", "\x1bOP", 3, PRESS},
        {"Home (SS3)", "\x1bOH", 3, PRESS},
        {"Shift+F1 (SS3 with a parameter)", "\x1bO2P", 4, PRESS},
        {"SS3 introducer alone", "\x1bO", 0, PRESS},

        {"Escape alone", "\x1b", 0, PRESS},
        {"Alt+x", "\x1bx", 2, PRESS},
        {"Alt+x, then a letter", "\x1bxq", 2, PRESS},
        {"Alt+Backspace", "\x1b\x7f", 2, PRESS},
        {"Alt+e acute", "\x1b\xc3\xa9", 3, PRESS},
        {"Alt before half a character", "\x1b\xc3", 0, PRESS},
        {"two Escapes", "\x1b\x1b", 0, PRESS},
        {"Alt+Escape, then a letter", "\x1b\x1bq", 2, PRESS},
        {"rxvt Alt+Up", "\x1b\x1b[A", 4, PRESS},
        {"Alt before a CSI introducer", "\x1b\x1b[", 0, PRESS},

        {"e acute", "\xc3\xa9", 2, PRESS},
        {"euro sign", "\xe2\x82\xac", 3, PRESS},
        {"emoji", "\xf0\x9f\x98\x80", 4, PRESS},
        {"e acute, then a letter", "\xc3\xa9q", 2, PRESS},
        {"first byte of two", "\xc3", 0, PRESS},
        {"two bytes of three", "\xe2\x82", 0, PRESS},
        {"three bytes of four", "\xf0\x9f\x98", 0, PRESS},

        {"stray continuation byte", "\x80\x80", 1, PRESS},
        {"byte that is never UTF-8", "\xff\xc3\xa9", 1, PRESS},
        {"overlong lead byte", "\xc0\xaf", 1, PRESS},
        {"lead byte past U+10FFFF", "\xf5\x80\x80\x80", 1, PRESS},
        {"character cut by a letter", "\xe2q", 1, PRESS},
        {"character cut after two bytes", "\xe2\x82q", 2, PRESS},
        {"character cut by a sequence", "\xc3\x1b[A", 1, PRESS},
        {"control byte inside a CSI", "\x1b[1\x03", 3, PRESS},
        {"non-ASCII byte inside a CSI", "\x1b[\xc3\xa9", 2, PRESS},
        {"newline after SS3", "\x1bO\n", 2, PRESS},
        {"endless CSI", "\x1b[" + longParameters, KEY_PRESS_MAX, PRESS},
        {"endless CSI after Alt", "\x1b\x1b[" + longParameters, KEY_PRESS_MAX, PRESS},
        {"CSI one byte short of the limit", "\x1b[" + longParameters.substr(0, KEY_PRESS_MAX - 3), 0, PRESS},
        {"CSI ending at the limit", "\x1b[" + longParameters.substr(0, KEY_PRESS_MAX - 3) + "A", KEY_PRESS_MAX, PRESS},
        {"CSI ending past the limit", "\x1b[" + longParameters.substr(0, KEY_PRESS_MAX) + "A", KEY_PRESS_MAX, PRESS},

        {"X10 mouse press", "\x1b[M !!", 6, REPORT},
        {"X10 mouse, bytes past 0x7f", "\x1b[M\xff\x80\x1b", 6, REPORT},
        {"X10 mouse, then a letter", "\x1b[M !!q", 6, REPORT},
        {"X10 mouse cut short", "\x1b[M !", 0, PRESS},
        {"SGR mouse press", "\x1b[<0;12;5M", 10, REPORT},
        {"SGR mouse release", "\x1b[<0;12;5m", 10, REPORT},
        {"SGR mouse wheel far right", "\x1b[<65;1234;567M", 15, REPORT},
        {"SGR mouse cut short", "\x1b[<0;12", 0, PRESS},
        {"urxvt mouse", "\x1b[32;12;5M", 10, REPORT},
        {"in-band resize", "\x1b[48;50;132;800;1320t", 21, REPORT},
        {"window size report", "\x1b[8;50;132t", 11, REPORT},
        {"status report", "\x1b[0n", 4, REPORT},
        {"colour scheme notice", "\x1b[?997;1n", 9, REPORT},
        {"device attributes", "\x1b[?62;22c", 9, REPORT},
        {"secondary device attributes", "\x1b[>41;390;0c", 12, REPORT},
        {"mode report, its '$' inside", "\x1b[?2004;2$y", 11, REPORT},
        {"keyboard flags report", "\x1b[?0u", 5, REPORT},
        {"rxvt Shift+Right, as device attributes end", "\x1b[c", 3, PRESS},
        {"focus in", "\x1b[I", 3, REPORT},
        {"focus out", "\x1b[O", 3, REPORT},
        {"focus in, then a letter", "\x1b[Iq", 3, REPORT},
        {"paste start", "\x1b[200~", 6, PASTE},
        {"paste start, then text", "\x1b[200~hello", 6, PASTE},
        {"paste end alone (a stray one)", "\x1b[201~", 6, PRESS},
        {"Shift+F1 (CSI)", "\x1b[1;2P", 6, PRESS},
        {"Shift+F2 (CSI)", "\x1b[1;2Q", 6, PRESS},
        {"Shift+F3 (CSI), as a cursor position report looks", "\x1b[1;2R", 6, PRESS},
        {"Shift+F4 (CSI)", "\x1b[1;2S", 6, PRESS},
        {"Ctrl+F1 (SS3 with a modifier)", "\x1bO5P", 4, PRESS},
        {"Escape just before a focus report", "\x1b\x1b[I", 4, PRESS},
        {"Escape just before a paste", "\x1b\x1b[200~", 7, PASTE},
    };
    // A failure prints the label and the bytes in hex; the kind is checked only for a complete
    // input.
    for (const Case &c : cases) {
        Input input = Decode(c.bytes);
        EXPECT_EQ(input.length, c.length) << c.what << ": " << Printable(c.bytes);
        if (input.length > 0) {
            EXPECT_EQ(input.kind, c.kind) << c.what << ": " << Printable(c.bytes);
        }
    }
}

// What the reader relies on, checked on every beginning of bytes: the
// answer never goes past the bytes given or the limit; an input once
// complete stays the same, length and kind, whatever follows; and once more
// bytes are asked for, the input finally told covers every byte held while
// waiting, so that taking the bytes in hand when nothing more comes agrees
// with the decoder.
void ExpectConsistentAnswers(const std::string &bytes) {
    // The empty beginning counts as still waiting.
    Input before = {0, PRESS};
    for (size_t count = 0; count <= bytes.size(); count++) {
        Input input = Decode(bytes, count);
        SCOPED_TRACE(Printable(bytes.substr(0, count)));
        ASSERT_LE(input.length, count);
        ASSERT_LE(input.length, (size_t)KEY_PRESS_MAX);
        // With KEY_PRESS_MAX bytes in hand the decoder may not ask for more.
        if (count >= KEY_PRESS_MAX) {
            ASSERT_NE(input.length, 0u);
        }
        // Once an input is complete, later bytes must not change its length or kind.
        if (before.length > 0) {
            ASSERT_EQ(input.length, before.length);
            ASSERT_EQ(input.kind, before.kind);
        }
        // The first answer after waiting must cover every byte held while waiting: "\xe2" waits,
        // then "\xe2q" answers 1, which is count - 1.
        if (count > 0 && before.length == 0 && input.length > 0) {
            ASSERT_GE(input.length, count - 1);
        }
        before = input;
    }
}

// Every two-byte input, all 65536, then random runs; HasFatalFailure stops the loops, since a
// failed ASSERT in the helper returns only from the helper.
TEST(KeyDecode, AnswersAgreeAsBytesArrive) {
    for (int first = 0; first < 256 && !HasFatalFailure(); first++) {
        for (int second = 0; second < 256 && !HasFatalFailure(); second++) {
            ExpectConsistentAnswers(std::string{(char)first, (char)second});
        }
    }
    // Longer runs of the bytes that start, continue or cut a press.
    const unsigned char alphabet[] = {0x1b, '[', 'O', '1', ';', '~', 'A', '$', ' ', 0x03, 'q', 0x7f, 0x80,
                                      0xa9, 0xc3, 0xe2, 0xf0, 0xff, 'M', 'm', '<', 'I', '2', '0', 'R'};
    std::mt19937 random(7);
    std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 1);
    // Lengths run up to 8 past KEY_PRESS_MAX, so that the cap is reached.
    std::uniform_int_distribution<size_t> size(3, KEY_PRESS_MAX + 8);
    for (int round = 0; round < 20000 && !HasFatalFailure(); round++) {
        std::string bytes;
        for (size_t n = size(random); n > 0; n--) bytes += (char)alphabet[pick(random)];
        ExpectConsistentAnswers(bytes);
    }
}

// A paste is taken as it arrives, read after read: up to and with its end
// sequence, or else all but a last few bytes that may begin it.
TEST(KeyDecode, PasteLength) {
    struct Case {
        const char *what;
        std::string bytes;
        size_t length;
        int ended;
    };
    // The first end sequence closes the paste, counted with it and ended set to 1; without one,
    // trailing bytes that could still begin "\x1b[201~" are held back, so "hello\x1b[20" gives 5,
    // and a cut or foreign sequence, such as a paste start, is plain text.
    const Case cases[] = {
        {"nothing", "", 0, 0},
        {"text", "hello", 5, 0},
        {"text and the end", "hello\x1b[201~", 11, 1},
        {"the end, then a key", "\x1b[201~q", 6, 1},
        {"the end at once", "\x1b[201~", 6, 1},
        {"text and half the end", "hello\x1b[20", 5, 0},
        {"text and an Escape", "hello\x1b", 5, 0},
        {"the end but its last byte", "\x1b[201", 0, 0},
        {"a paste start inside", "a\x1b[200~b", 8, 0},
        {"an Escape that begins no end", "a\x1b[A\x1b[201~", 10, 1},
        {"two ends: the first counts", "a\x1b[201~b\x1b[201~", 7, 1},
        {"an end sequence cut by another", "\x1b[20\x1b[201~", 10, 1},
    };
    for (const Case &c : cases) {
        std::unique_ptr<unsigned char[]> exact = Exact(c.bytes, c.bytes.size());
        // Starting at -1 shows that the call writes ended every time.
        int ended = -1;
        EXPECT_EQ(KeyPasteLength(exact.get(), c.bytes.size(), &ended), c.length) << c.what;
        EXPECT_EQ(ended, c.ended) << c.what;
    }
}

}  // namespace
