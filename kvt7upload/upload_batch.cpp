// SPDX-License-Identifier: MIT
#include "upload_batch.h"

#include <openssl/evp.h>
#include <stdio.h>
#include <string.h>

#include "record.h"

// Chosen once for this project; changing it would give every older record
// another id, and the database would hold it twice.
const char kUploadIdNamespace[] = "1b596130-ee31-4e21-b515-4a7798b1e250";

static void UuidBytes(const char *text, unsigned char bytes[16]) {
    // Reads two hex digits per byte and steps over each dash, so the 36-character text gives
    // exactly 16 bytes.
    for (int i = 0, b = 0; b < 16; i += 2) {
        if (text[i] == '-') i++;
        unsigned value = 0;
        sscanf(text + i, "%2x", &value);
        bytes[b++] = (unsigned char)value;
    }
}

void UploadDeriveId(const char *bytes, size_t length, char id[UPLOAD_ID_SIZE]) {
    unsigned char space[16], digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    // The namespace bytes come before the line's bytes in the hash. Any change to either part
    // gives another id.
    UuidBytes(kUploadIdNamespace, space);
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha1(), NULL);
    EVP_DigestUpdate(context, space, sizeof space);
    EVP_DigestUpdate(context, bytes, length);
    EVP_DigestFinal_ex(context, digest, &digestLength);
    EVP_MD_CTX_free(context);
    // SHA-1 gives 20 bytes, but only the first 16 are kept. Their version and variant bits are
    // then overwritten.
    digest[6] = (unsigned char)((digest[6] & 0x0F) | 0x50);  // version 5
    digest[8] = (unsigned char)((digest[8] & 0x3F) | 0x80);  // RFC 4122's variant
    char *out = id;
    for (int b = 0; b < 16; b++) {
        if (b == 4 || b == 6 || b == 8 || b == 10) *out++ = '-';
        // Each byte writes two hex digits and a NUL, which the next byte overwrites. That makes 32
        // digits and 4 dashes, or 36 characters, plus the final NUL: UPLOAD_ID_SIZE, 37.
        out += snprintf(out, 3, "%02x", digest[b]);
    }
}

void UploadAddLine(UploadBatch *batch, const char *bytes, size_t length, long long offset, long long end, bool tooLong) {
    // One parse's memory serves every line of the process.
    static Record record;
    RecordReason reason;
    // at is read before the append below, so it is where this line's bytes will begin.
    UploadLine line{offset, batch->bytes.size(), length, false, ""};
    if (tooLong) {
        line.reason = "line too long";
    } else {
        line.record = RecordParse(bytes, length, &record, &reason);
        if (!line.record) line.reason = reason.text;
    }
    // Lines that are not records are stored too, so that they can be put aside with their reason.
    batch->bytes.append(bytes, length);
    batch->records += line.record ? 1 : 0;
    batch->lines.push_back(line);
    batch->end = end;
}

void UploadClearBatch(UploadBatch *batch) {
    batch->bytes.clear();
    batch->lines.clear();
    batch->records = 0;
}

void UploadRecordsText(const UploadBatch &batch, std::string *ids, std::string *lines) {
    ids->clear();
    lines->clear();
    char id[UPLOAD_ID_SIZE];
    for (const UploadLine &line : batch.lines) {
        if (!line.record) continue;
        // The comma and newline go only between entries, never before the first one.
        if (!lines->empty()) {
            ids->push_back(',');
            lines->push_back('\n');
        }
        UploadDeriveId(UploadLineBytes(batch, line), line.length, id);
        ids->append(id);
        lines->append(UploadLineBytes(batch, line), line.length);
    }
}

// The length of the well-formed UTF-8 sequence at s[0, length) (no overlong
// forms, surrogates or code points past U+10FFFF), or 0.
static size_t SequenceLength(const unsigned char *s, size_t length) {
    // C0, C1 and F5 to FF fall in no range and are rejected. E0 needs A0 or more to rule out
    // overlong forms, ED stays under A0 to exclude surrogates, F4 stops at 8F to cap at U+10FFFF.
    // NUL (0x00) matches no form either.
    static const struct {
        unsigned char first, last, low, high;  // the lead byte's range, and its follower's
        size_t size;
    } kForms[] = {
        {0x01, 0x7F, 0, 0, 1},       {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3},
        {0xE1, 0xEC, 0x80, 0xBF, 3}, {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3},
        {0xF0, 0xF0, 0x90, 0xBF, 4}, {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
    };
    for (const auto &form : kForms) {
        if (s[0] < form.first || s[0] > form.last) continue;
        // Checked before s[1] is read, so a sequence cut off at the end is rejected without
        // reading past length.
        if (form.size > length) return 0;
        if (form.size > 1 && (s[1] < form.low || s[1] > form.high)) return 0;
        for (size_t i = 2; i < form.size; i++) {
            if (s[i] < 0x80 || s[i] > 0xBF) return 0;
        }
        return form.size;
    }
    return 0;
}

std::string UploadValidText(const char *bytes, size_t length) {
    std::string text;
    const unsigned char *s = (const unsigned char *)bytes;
    for (size_t i = 0; i < length;) {
        size_t sequence = SequenceLength(s + i, length - i);
        // Only one byte is replaced, then the scan resumes. "E2 28" gives U+FFFD then "(", because
        // 28 is no continuation byte and then reads as ASCII.
        if (sequence == 0) {
            text.append("\xEF\xBF\xBD");
            i++;
        } else {
            text.append(bytes + i, sequence);
            i += sequence;
        }
    }
    return text;
}
