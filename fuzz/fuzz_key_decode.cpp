// SPDX-License-Identifier: MIT
// Bytes from the terminal, taken as the console's reader takes them: one
// press, report or paste start at a time, then a paste's text as it arrives.
// A press or report is never longer than the bytes in hand or KEY_PRESS_MAX,
// a full buffer always gives one, it does not change as more bytes arrive
// (a reader may take it as soon as it is complete), and once more bytes were
// asked for it covers every byte held while asking (a reader that hears
// nothing more takes the bytes in hand as one press). A paste ends at the
// first end sequence after its start however its text is cut into reads.
#include <string.h>

#include <algorithm>
#include <vector>

#include "check.h"
#include "key_decode.h"

static const unsigned char kPasteEnd[] = {0x1b, '[', '2', '0', '1', '~'};

struct Input {
    size_t length;
    KeyInputKind kind;
};

// The first input of the first count bytes, copied to a buffer of their
// exact size so that a read past the count is caught.
static Input Decode(const uint8_t *data, size_t count) {
    std::vector<unsigned char> bytes(data, data + count);
    Input input = {0, KEY_INPUT_PRESS};
    input.length = KeyInputLength(bytes.data(), count, &input.kind);
    FUZZ_CHECK(input.length <= count && input.length <= KEY_PRESS_MAX);
    if (count >= KEY_PRESS_MAX) FUZZ_CHECK(input.length > 0);
    return input;
}

// The first input of size bytes, checked as the bytes arrive one by one.
static Input TakeInput(const uint8_t *data, size_t size) {
    Input whole = Decode(data, size);
    if (whole.length == 0) return whole;
    size_t complete = 0;
    for (size_t count = 1; count <= size; count++) {
        Input input = Decode(data, count);
        if (complete == 0) {
            if (input.length == 0) continue;
            complete = count;
            FUZZ_CHECK(input.length + 1 >= count);
        }
        FUZZ_CHECK(input.length == whole.length && input.kind == whole.kind);
    }
    return whole;
}

// Where the paste's end comes in text, as a reader with a buffer of
// KEY_PRESS_MAX bytes finds it taking the text in reads of the sizes that
// the text's own bytes choose; 0 when it does not end there.
static size_t PasteEndByReads(const uint8_t *text, size_t size) {
    unsigned char held[KEY_PRESS_MAX];
    size_t count = 0, read = 0, taken = 0;
    while (read < size) {
        size_t chunk = std::min<size_t>({(size_t)(1 + text[read] % KEY_PRESS_MAX), sizeof held - count, size - read});
        memcpy(held + count, text + read, chunk);
        count += chunk;
        read += chunk;
        int ended;
        size_t length = KeyPasteLength(held, count, &ended);
        FUZZ_CHECK(length <= count);
        taken += length;
        if (ended) return taken;
        // What is left may begin the end sequence, and is no longer than it.
        FUZZ_CHECK(count - length < sizeof kPasteEnd);
        memmove(held, held + length, count - length);
        count -= length;
    }
    return 0;
}

static void CheckPaste(const uint8_t *text, size_t size) {
    const uint8_t *end = std::search(text, text + size, kPasteEnd, kPasteEnd + sizeof kPasteEnd);
    size_t expected = end == text + size ? 0 : (size_t)(end - text) + sizeof kPasteEnd;
    FUZZ_CHECK(PasteEndByReads(text, size) == expected);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FUZZ_CHECK(Decode(data, 0).length == 0);
    while (size > 0) {
        Input input = TakeInput(data, size);
        if (input.length == 0) break;  // the rest is the start of one: the reader waits
        data += input.length;
        size -= input.length;
        if (input.kind == KEY_INPUT_PASTE) {
            CheckPaste(data, size);
            break;
        }
    }
    return 0;
}
