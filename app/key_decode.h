// Splits what a terminal sends into key presses. A single press may arrive
// as several bytes: an escape sequence for the arrows, function and editing
// keys, ESC before a character for Alt, a multi-byte UTF-8 character.
#ifndef KVT7_KEY_DECODE_H
#define KVT7_KEY_DECODE_H

#include <stddef.h>

// No press is longer than this: a sequence that goes on further is cut
// here, so a reader with a buffer of this size can always take a press.
enum { KEY_PRESS_MAX = 32 };

// How many of the count bytes in hand make the first key press, or 0 when
// they are only the beginning of one and more bytes are needed (always 0
// for no bytes; never 0 for KEY_PRESS_MAX bytes or more). A lone Escape
// cannot be told from the start of a sequence by its bytes: the reader
// decides by waiting, and when nothing more comes the bytes in hand are the
// whole press. Reads only bytes[0 .. count-1], whatever they hold.
size_t KeyPressLength(const unsigned char *bytes, size_t count);

#endif
