// SPDX-License-Identifier: MIT
// Splits what a terminal sends into key presses. A single press may arrive
// as several bytes: an escape sequence for the arrows, function and editing
// keys, ESC before a character for Alt, a multi-byte UTF-8 character. A
// terminal also sends what no key made: mouse, focus and window-size
// reports left on by an earlier program, late answers to its queries, and
// pasted text between bracketing sequences.
#ifndef KVT7_KEY_DECODE_H
#define KVT7_KEY_DECODE_H

#include <stddef.h>

// No press or report is longer than this: a sequence that goes on further
// is cut here, so a reader with a buffer of this size can always take one.
// A paste is longer, and is taken as it arrives (KeyPasteLength).
enum { KEY_PRESS_MAX = 32 };

typedef enum {
    KEY_INPUT_PRESS,   // a key press: it ends a wait
    KEY_INPUT_REPORT,  // the terminal's own report: taken, it ends no wait
    KEY_INPUT_PASTE,   // the start of a bracketed paste: with the text that
                       // follows, up to its end, it is one press
} KeyInputKind;

// How many of the count bytes in hand make the first press, report or paste
// start, and which it is; 0 when they are only the beginning of one and
// more bytes are needed (always 0 for no bytes; never 0 for KEY_PRESS_MAX
// bytes or more). A lone Escape cannot be told from the start of a sequence
// by its bytes: the reader decides by waiting, and when nothing more comes
// the bytes in hand are one whole press. Reads only bytes[0 .. count-1],
// whatever they hold; *kind is set only when the result is not 0.
size_t KeyInputLength(const unsigned char *bytes, size_t count, KeyInputKind *kind);

// Inside a paste: how many of the count bytes in hand belong to it. Sets
// *ended when they include the paste's end (the bytes up to and with the end
// sequence); otherwise the result leaves out a last few bytes that may begin
// the end sequence, to be taken again with the bytes that follow them.
size_t KeyPasteLength(const unsigned char *bytes, size_t count, int *ended);

#endif
