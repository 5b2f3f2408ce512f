// SPDX-License-Identifier: MIT
#include "key_decode.h"

#include <string.h>

enum { ESC = 0x1B };

// What xterm and its kin send around pasted text when bracketed paste is
// on: ESC [ 200 ~ before it, ESC [ 201 ~ after it.
static const unsigned char kPasteEnd[] = {ESC, '[', '2', '0', '1', '~'};
enum { PASTE_END_SIZE = sizeof kPasteEnd };

// An X10 mouse report: ESC [ M, then the button and the two coordinates,
// one byte each, any value.
enum { X10_MOUSE_SIZE = 6 };

struct Input {
    size_t length;  // 0: more bytes needed
    KeyInputKind kind;
};

static Input Press(size_t length) { return Input{length, KEY_INPUT_PRESS}; }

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

// A CSI sequence whose parameters begin with one of '<' '=' '>' '?' is the
// terminal's own: its SGR mouse reports, its answers to queries (device
// attributes, modes, keyboard flags) and its notices (colour scheme). No
// key sends one.
static int IsPrivate(unsigned char byte) { return byte >= '<' && byte <= '?'; }

// The parameters and final byte of a CSI or SS3 sequence from start on.
// Parameter and intermediate bytes (0x20-0x3F) go on; a final byte
// (0x40-0x7E) ends it, and so does '$', which rxvt puts in place of the
// final byte on shifted keys; in the terminal's own sequences '$' is an
// intermediate byte (ESC [ ? 2004 ; 2 $ y). Any other byte is no part of it.
static int IsFinal(unsigned char byte) { return (byte >= 0x40 && byte <= 0x7E) || byte == '$'; }

static size_t SequenceLength(const unsigned char *bytes, size_t count, size_t start) {
    int dollarEnds = start >= count || !IsPrivate(bytes[start]);
    for (size_t i = start; i < count; i++) {
        unsigned char byte = bytes[i];
        if (IsFinal(byte) && (byte != '$' || dollarEnds)) return i + 1;
        if (byte < 0x20 || byte > 0x3F) return i;
    }
    return 0;
}

static int AreParameters(const unsigned char *bytes, size_t count) {
    if (count == 0) return 0;
    for (size_t i = 0; i < count; i++) {
        if ((bytes[i] < '0' || bytes[i] > '9') && bytes[i] != ';') return 0;
    }
    return 1;
}

// What a whole CSI sequence of length bytes is, told by its parameters and
// final byte. The keys' own sequences end in a letter or '~'; among those
// ending in 'R', a cursor position report looks like F3 with a modifier
// (ESC [ 1 ; 2 R), and stays a press.
static KeyInputKind CsiKind(const unsigned char *bytes, size_t length) {
    const unsigned char *parameters = bytes + 2;
    size_t parameterCount = length - 3;
    unsigned char final = bytes[length - 1];
    // Focus in and out.
    if (parameterCount == 0 && (final == 'I' || final == 'O')) return KEY_INPUT_REPORT;
    // Among them the SGR mouse: ESC [ < button ; x ; y, M pressed, m released.
    if (parameterCount > 0 && IsPrivate(parameters[0])) return KEY_INPUT_REPORT;
    // Status and window reports, such as the window's new size that a
    // terminal sends unasked when in-band resize is left on (ESC [ 48 ; ... t).
    if (final == 'n' || final == 't') return KEY_INPUT_REPORT;
    // A urxvt mouse report: ESC [ button ; x ; y M.
    if (final == 'M' && AreParameters(parameters, parameterCount)) return KEY_INPUT_REPORT;
    if (final == '~' && parameterCount == 3 && memcmp(parameters, "200", 3) == 0) return KEY_INPUT_PASTE;
    return KEY_INPUT_PRESS;
}

static Input CsiInput(const unsigned char *bytes, size_t count) {
    if (count < 3) return Press(0);
    // The Linux console sends F1-F5 as ESC [ [ and a letter.
    if (bytes[2] == '[') return Press(SequenceLength(bytes, count, 3));
    if (bytes[2] == 'M') return Input{count >= X10_MOUSE_SIZE ? (size_t)X10_MOUSE_SIZE : 0, KEY_INPUT_REPORT};
    size_t length = SequenceLength(bytes, count, 2);
    if (length == 0) return Press(0);
    // A byte that is no part of a sequence cuts it: what came before is a
    // press of its own.
    if (length < 3 || !IsFinal(bytes[length - 1])) return Press(length);
    return Input{length, CsiKind(bytes, length)};
}

static Input EscapeInput(const unsigned char *bytes, size_t count);

// ESC ESC is Alt+Escape, or Alt before a sequence as rxvt sends Alt+Up. An
// Escape just before a report is one press with it; just before a paste,
// it is part of the paste's press.
static Input DoubleEscapeInput(const unsigned char *bytes, size_t count) {
    if (count < 3) return Press(0);
    if (bytes[2] != '[' && bytes[2] != 'O') return Press(2);
    Input rest = EscapeInput(bytes + 1, count - 1);
    if (rest.length == 0) return Press(0);
    return Input{rest.length + 1, rest.kind == KEY_INPUT_PASTE ? KEY_INPUT_PASTE : KEY_INPUT_PRESS};
}

static Input EscapeInput(const unsigned char *bytes, size_t count) {
    if (count < 2) return Press(0);
    if (bytes[1] == '[') return CsiInput(bytes, count);
    if (bytes[1] == 'O') return Press(SequenceLength(bytes, count, 2));
    if (bytes[1] == ESC) return DoubleEscapeInput(bytes, count);
    // Alt with a character.
    size_t rest = CharLength(bytes + 1, count - 1);
    return Press(rest ? rest + 1 : 0);
}

size_t KeyInputLength(const unsigned char *bytes, size_t count, KeyInputKind *kind) {
    size_t limit = count < KEY_PRESS_MAX ? count : (size_t)KEY_PRESS_MAX;
    if (limit == 0) return 0;
    Input input = bytes[0] == ESC ? EscapeInput(bytes, limit) : Press(CharLength(bytes, limit));
    if (input.length == 0 && limit == KEY_PRESS_MAX) input = Press(KEY_PRESS_MAX);
    if (input.length > 0) *kind = input.kind;
    return input.length;
}

size_t KeyPasteLength(const unsigned char *bytes, size_t count, int *ended) {
    *ended = 0;
    for (size_t i = 0; i < count; i++) {
        size_t compared = count - i < PASTE_END_SIZE ? count - i : (size_t)PASTE_END_SIZE;
        if (memcmp(bytes + i, kPasteEnd, compared) != 0) continue;
        if (compared < PASTE_END_SIZE) return i;
        *ended = 1;
        return i + PASTE_END_SIZE;
    }
    return count;
}
