// Bytes from the terminal, one key press out: a press is never longer than
// the bytes in hand or KEY_PRESS_MAX, a full buffer always gives one, and a
// press once complete does not change as more bytes arrive (a reader may
// take it as soon as it is complete).
#include <string.h>

#include <vector>

#include "check.h"
#include "key_decode.h"

// Presses decoded from the first count bytes, each copied to a buffer of its
// exact size so that a read past the count is caught.
static size_t Decode(const uint8_t *data, size_t count) {
    std::vector<unsigned char> bytes(data, data + count);
    size_t length = KeyPressLength(bytes.data(), count);
    FUZZ_CHECK(length <= count && length <= KEY_PRESS_MAX);
    if (count >= KEY_PRESS_MAX) FUZZ_CHECK(length > 0);
    return length;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FUZZ_CHECK(Decode(data, 0) == 0);
    // Take presses one after the other, as the reader does.
    while (size > 0) {
        size_t whole = Decode(data, size);
        if (whole == 0) break;  // the rest is the start of a press: the reader waits
        for (size_t count = 1; count < size; count++) {
            size_t length = Decode(data, count);
            FUZZ_CHECK(length == 0 || length == whole);
            if (count >= whole && length == whole) {
                // Complete at count bytes: it stays the same with every byte more.
                for (size_t more = count + 1; more < size && more <= whole + KEY_PRESS_MAX; more++) {
                    FUZZ_CHECK(Decode(data, more) == whole);
                }
                break;
            }
        }
        data += whole;
        size -= whole;
    }
    return 0;
}
