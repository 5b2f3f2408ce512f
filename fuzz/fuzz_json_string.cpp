// SPDX-License-Identifier: MIT
// A card's identification text, a hardware ID or a host name may hold any
// byte, and kvt7batch's record must still be valid JSON in valid UTF-8:
// whatever the text, its JSON string has no raw control character or
// quote, is well-formed UTF-8 (as glibc's iconv reads it), and undoing its
// escapes (\u00XX as the byte XX) gives back the very bytes.
//
// Input: the text's bytes, cut at the first NUL as a C string is.
#include <iconv.h>
#include <string.h>

#include <string>

#include "check.h"
#include "json_string.h"

static bool WellFormedUtf8(const std::string &text) {
    iconv_t converter = iconv_open("UTF-32LE", "UTF-8");
    FUZZ_CHECK(converter != (iconv_t)-1);
    std::string in = text;
    std::string out(4 * in.size() + 4, '\0');
    char *inPointer = &in[0], *outPointer = &out[0];
    size_t inLeft = in.size(), outLeft = out.size();
    size_t result = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
    iconv_close(converter);
    return result != (size_t)-1 && inLeft == 0;
}

static std::string Unescaped(const std::string &quoted) {
    std::string back;
    for (size_t i = 1; i + 1 < quoted.size(); i++) {
        unsigned char c = (unsigned char)quoted[i];
        FUZZ_CHECK(c >= 0x20 && c != '"');
        if (c != '\\') {
            back += (char)c;
            continue;
        }
        char kind = quoted[++i];
        if (kind == '"' || kind == '\\') {
            back += kind;
            continue;
        }
        FUZZ_CHECK(kind == 'u' && i + 4 < quoted.size() && quoted.compare(i + 1, 2, "00") == 0);
        back += (char)strtoul(quoted.substr(i + 3, 2).c_str(), NULL, 16);
        i += 4;
    }
    return back;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text((const char *)data, strnlen((const char *)data, size));
    TextBuffer json = {};
    JsonAppendString(&json, text.c_str());
    FUZZ_CHECK(!json.broken);
    std::string quoted(json.bytes, json.length);
    TextFree(&json);
    FUZZ_CHECK(quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"');
    FUZZ_CHECK(WellFormedUtf8(quoted));
    FUZZ_CHECK(Unescaped(quoted) == text);
    return 0;
}
