#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "key_decode.h"

namespace {

// Decodes from a heap block of exactly the bytes' size, so that the
// sanitizers catch any read past the end.
size_t Decode(const std::string &bytes, size_t count) {
    std::unique_ptr<unsigned char[]> exact(new unsigned char[count]);
    std::copy(bytes.begin(), bytes.begin() + count, exact.get());
    return KeyPressLength(exact.get(), count);
}

size_t Decode(const std::string &bytes) { return Decode(bytes, bytes.size()); }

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
    const std::string longParameters(40, '1');
    struct Case {
        const char *what;
        std::string bytes;
        size_t length;  // 0: more bytes needed
    };
    const Case cases[] = {
        {"nothing", "", 0},
        {"letter", "q", 1},
        {"letters typed ahead", "qw", 1},
        {"Enter", "\n", 1},
        {"Backspace", "\x7f", 1},

        {"up arrow", "\x1b[A", 3},
        {"up arrow, then a letter", "\x1b[A" "q", 3},
        {"Ctrl+Right", "\x1b[1;5C", 6},
        {"F5", "\x1b[15~", 5},
        {"Shift+F12", "\x1b[24;2~", 7},
        {"Linux console F1", "\x1b[[A", 4},
        {"rxvt Shift+Insert", "\x1b[2$", 4},
        {"CSI introducer alone", "\x1b[", 0},
        {"CSI without its final byte", "\x1b[1;5", 0},
        {"Linux console prefix alone", "\x1b[[", 0},

        {"F1 (SS3)", "\x1bOP", 3},
        {"Home (SS3)", "\x1bOH", 3},
        {"Shift+F1 (SS3 with a parameter)", "\x1bO2P", 4},
        {"SS3 introducer alone", "\x1bO", 0},

        {"Escape alone", "\x1b", 0},
        {"Alt+x", "\x1bx", 2},
        {"Alt+x, then a letter", "\x1bxq", 2},
        {"Alt+Backspace", "\x1b\x7f", 2},
        {"Alt+e acute", "\x1b\xc3\xa9", 3},
        {"Alt before half a character", "\x1b\xc3", 0},
        {"two Escapes", "\x1b\x1b", 0},
        {"Alt+Escape, then a letter", "\x1b\x1bq", 2},
        {"rxvt Alt+Up", "\x1b\x1b[A", 4},
        {"Alt before a CSI introducer", "\x1b\x1b[", 0},

        {"e acute", "\xc3\xa9", 2},
        {"euro sign", "\xe2\x82\xac", 3},
        {"emoji", "\xf0\x9f\x98\x80", 4},
        {"e acute, then a letter", "\xc3\xa9q", 2},
        {"first byte of two", "\xc3", 0},
        {"two bytes of three", "\xe2\x82", 0},
        {"three bytes of four", "\xf0\x9f\x98", 0},

        {"stray continuation byte", "\x80\x80", 1},
        {"byte that is never UTF-8", "\xff\xc3\xa9", 1},
        {"overlong lead byte", "\xc0\xaf", 1},
        {"lead byte past U+10FFFF", "\xf5\x80\x80\x80", 1},
        {"character cut by a letter", "\xe2q", 1},
        {"character cut after two bytes", "\xe2\x82q", 2},
        {"character cut by a sequence", "\xc3\x1b[A", 1},
        {"control byte inside a CSI", "\x1b[1\x03", 3},
        {"non-ASCII byte inside a CSI", "\x1b[\xc3\xa9", 2},
        {"newline after SS3", "\x1bO\n", 2},
        {"endless CSI", "\x1b[" + longParameters, KEY_PRESS_MAX},
        {"endless CSI after Alt", "\x1b\x1b[" + longParameters, KEY_PRESS_MAX},
        {"CSI one byte short of the limit", "\x1b[" + longParameters.substr(0, KEY_PRESS_MAX - 3), 0},
        {"CSI ending at the limit", "\x1b[" + longParameters.substr(0, KEY_PRESS_MAX - 3) + "A", KEY_PRESS_MAX},
        {"CSI ending past the limit", "\x1b[" + longParameters.substr(0, KEY_PRESS_MAX) + "A", KEY_PRESS_MAX},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Decode(c.bytes), c.length) << c.what << ": " << Printable(c.bytes);
    }
}

// What the reader relies on, checked on every beginning of bytes: the
// answer never goes past the bytes given or the limit; a press once complete
// stays the same whatever follows; and once more bytes are asked for, the
// press finally told covers every byte held while waiting, so that taking
// the bytes in hand when nothing more comes agrees with the decoder.
void ExpectConsistentAnswers(const std::string &bytes) {
    size_t before = 0;
    for (size_t count = 0; count <= bytes.size(); count++) {
        size_t length = Decode(bytes, count);
        SCOPED_TRACE(Printable(bytes.substr(0, count)));
        ASSERT_LE(length, count);
        ASSERT_LE(length, (size_t)KEY_PRESS_MAX);
        if (count >= KEY_PRESS_MAX) {
            ASSERT_NE(length, 0u);
        }
        if (before > 0) {
            ASSERT_EQ(length, before);
        }
        if (count > 0 && before == 0 && length > 0) {
            ASSERT_GE(length, count - 1);
        }
        before = length;
    }
}

TEST(KeyDecode, AnswersAgreeAsBytesArrive) {
    for (int first = 0; first < 256 && !HasFatalFailure(); first++) {
        for (int second = 0; second < 256 && !HasFatalFailure(); second++) {
            ExpectConsistentAnswers(std::string{(char)first, (char)second});
        }
    }
    // Longer runs of the bytes that start, continue or cut a press.
    const unsigned char alphabet[] = {0x1b, '[', 'O', '1', ';', '~', 'A', '$', ' ',
                                      0x03, 'q', 0x7f, 0x80, 0xa9, 0xc3, 0xe2, 0xf0, 0xff};
    std::mt19937 random(7);
    std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 1);
    std::uniform_int_distribution<size_t> size(3, KEY_PRESS_MAX + 8);
    for (int round = 0; round < 20000 && !HasFatalFailure(); round++) {
        std::string bytes;
        for (size_t n = size(random); n > 0; n--) bytes += (char)alphabet[pick(random)];
        ExpectConsistentAnswers(bytes);
    }
}

}  // namespace
