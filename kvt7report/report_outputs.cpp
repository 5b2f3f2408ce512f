// SPDX-License-Identifier: MIT
#include "report_outputs.h"

#include <stdio.h>

// Both bounds inclusive: a continuation byte must lie in low..high.
static bool Continues(unsigned char byte, unsigned char low, unsigned char high) { return byte >= low && byte <= high; }

// The length of the well-formed UTF-8 sequence at text[at] (RFC 3629), or 0.
static size_t Utf8Length(const std::string &text, size_t at) {
    unsigned char b = (unsigned char)text[at];
    // Past the text's end next gives 0, which fails every continuation range, so a sequence cut
    // off at the end has length 0.
    auto next = [&](size_t k) { return at + k < text.size() ? (unsigned char)text[at + k] : 0; };
    if (b < 0x80) return 1;
    // 0xC0 and 0xC1 are excluded because they could only start overlong two-byte forms.
    if (b >= 0xC2 && b <= 0xDF) return Continues(next(1), 0x80, 0xBF) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        // After 0xE0 the next byte must be at least 0xA0, to refuse overlong forms. After 0xED it
        // may be at most 0x9F, which keeps out the surrogates U+D800..U+DFFF.
        unsigned char low = b == 0xE0 ? 0xA0 : 0x80, high = b == 0xED ? 0x9F : 0xBF;
        return Continues(next(1), low, high) && Continues(next(2), 0x80, 0xBF) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        // After 0xF0 the next byte must be at least 0x90 (overlong). After 0xF4 it may be at most
        // 0x8F, which caps code points at U+10FFFF.
        unsigned char low = b == 0xF0 ? 0x90 : 0x80, high = b == 0xF4 ? 0x8F : 0xBF;
        return Continues(next(1), low, high) && Continues(next(2), 0x80, 0xBF) && Continues(next(3), 0x80, 0xBF) ? 4
                                                                                                            : 0;
    }
    return 0;
}

std::string ReportUtf8(const std::string &text) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        size_t length = Utf8Length(text, at);
        if (length > 0) {
            out.append(text, at, length);
            at += length;
            continue;
        }
        // Only the bad byte is taken, as the Latin-1 code point of the same value, and the
        // following bytes are examined afresh. For example, a lone 0xE9 becomes C3 A9 (U+00E9).
        unsigned char b = (unsigned char)text[at++];
        out += (char)(0xC0 | b >> 6);
        out += (char)(0x80 | (b & 0x3F));
    }
    return out;
}

std::string ReportXmlEscaped(const std::string &text) {
    std::string out;
    // Escaping works on the UTF-8 text. A multibyte byte, cast to unsigned, is 0x80 or more and
    // passes through unchanged.
    for (char c : ReportUtf8(text)) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default:
            // Controls below 0x20 other than tab, LF and CR become U+FFFD's three bytes. DEL
            // (0x7F) is kept.
            if ((unsigned char)c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                out += "\xEF\xBF\xBD";
            } else {
                out += c;
            }
        }
    }
    return out;
}

std::string ReportAddress(int address) {
    char text[8];
    // 32 gives "0x20". Two digits is only the minimum width.
    snprintf(text, sizeof text, "0x%02x", address);
    return text;
}

std::string ReportPercent(double yield, bool french) {
    // A negative yield is ReportYield's -1 for no units.
    if (yield < 0) return "-";
    char text[16];
    // 0.875 gives "87.5 %"; with french set it gives "87,5 %".
    snprintf(text, sizeof text, "%.1f %%", yield * 100);
    std::string shown = text;
    if (french) {
        for (char &c : shown) c = c == '.' ? ',' : c;
    }
    return shown;
}

std::string ReportMilliseconds(double ms, bool french) {
    char text[32];
    // A whole value is printed without decimals: 812.0 gives "812", while 812.5 gives "812.5", or
    // "812,5" when french.
    if (ms == (double)(long long)ms) {
        snprintf(text, sizeof text, "%lld", (long long)ms);
    } else {
        snprintf(text, sizeof text, "%.1f", ms);
        for (char *c = text; french && *c != '\0'; c++) *c = *c == '.' ? ',' : *c;
    }
    return text;
}

// The addresses of the tests with that outcome, in the record's test order and separated by single
// spaces, or "" when none has it.
static std::string TestsWith(const Record &record, RecordTestOutcome outcome) {
    std::string tests;
    for (int i = 0; i < record.testCount; i++) {
        if (record.tests[i].outcome != outcome) continue;
        if (!tests.empty()) tests += ' ';
        tests += ReportAddress(record.tests[i].address);
    }
    return tests;
}

std::string ReportFailedTests(const Record &record) { return TestsWith(record, RECORD_TEST_FAIL); }
std::string ReportStoppedAt(const Record &record) { return TestsWith(record, RECORD_TEST_NO_ANSWER); }
