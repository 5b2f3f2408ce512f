#include "key_decode.h"

enum { ESC = 0x1B };

// Bytes in the UTF-8 character that a lead byte starts. A byte that cannot
// start one (a stray continuation byte, an invalid lead) is taken alone.
static size_t Utf8Length(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 1;
}

// A character cut short by a byte that cannot continue it ends before that
// byte, which then starts the next press.
static size_t CharLength(const unsigned char *bytes, size_t count) {
    size_t length = Utf8Length(bytes[0]);
    for (size_t i = 1; i < length; i++) {
        if (i == count) return 0;
        if ((bytes[i] & 0xC0) != 0x80) return i;
    }
    return length;
}

// The parameters and final byte of a CSI or SS3 sequence from start on.
// Parameter and intermediate bytes (0x20-0x3F) go on; a final byte
// (0x40-0x7E) ends it, and so does '$', which rxvt puts in place of the
// final byte on shifted keys. Any other byte is no part of it.
static size_t SequenceLength(const unsigned char *bytes, size_t count, size_t start) {
    for (size_t i = start; i < count; i++) {
        unsigned char byte = bytes[i];
        if ((byte >= 0x40 && byte <= 0x7E) || byte == '$') return i + 1;
        if (byte < 0x20 || byte > 0x3F) return i;
    }
    return 0;
}

// The Linux console sends F1-F5 as ESC [ [ and a letter.
static size_t CsiLength(const unsigned char *bytes, size_t count) {
    if (count > 2 && bytes[2] == '[') return SequenceLength(bytes, count, 3);
    return SequenceLength(bytes, count, 2);
}

static size_t EscapeLength(const unsigned char *bytes, size_t count);

// ESC ESC is Alt+Escape, or Alt before a sequence as rxvt sends Alt+Up.
static size_t DoubleEscapeLength(const unsigned char *bytes, size_t count) {
    if (count < 3) return 0;
    if (bytes[2] != '[' && bytes[2] != 'O') return 2;
    size_t rest = EscapeLength(bytes + 1, count - 1);
    return rest ? rest + 1 : 0;
}

static size_t EscapeLength(const unsigned char *bytes, size_t count) {
    if (count < 2) return 0;
    if (bytes[1] == '[') return CsiLength(bytes, count);
    if (bytes[1] == 'O') return SequenceLength(bytes, count, 2);
    if (bytes[1] == ESC) return DoubleEscapeLength(bytes, count);
    // Alt with a character.
    size_t rest = CharLength(bytes + 1, count - 1);
    return rest ? rest + 1 : 0;
}

size_t KeyPressLength(const unsigned char *bytes, size_t count) {
    size_t limit = count < KEY_PRESS_MAX ? count : (size_t)KEY_PRESS_MAX;
    if (limit == 0) return 0;
    size_t length = bytes[0] == ESC ? EscapeLength(bytes, limit) : CharLength(bytes, limit);
    if (length == 0 && limit == KEY_PRESS_MAX) return KEY_PRESS_MAX;
    return length;
}
