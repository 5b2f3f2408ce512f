// SPDX-License-Identifier: MIT
// The hardware-ID list as the system hands it over, never trusted to be well
// formed: the first ID is copied within the list's size and the caller's
// buffer, and the card is recognised by vendor and product whatever the case.
#include <string.h>
#include <strings.h>

#include <vector>

#include "card_rules.h"
#include "check.h"

static int ExpectedMatch(const char *id) {
    return strlen(id) >= 21 && strncasecmp(id + 4, "vid_04d8&pid_003f", 17) == 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const char *list = (const char *)data;
    // Heap-allocated at its exact size, so that a write past it is caught.
    std::vector<char> id(CARD_TEXT_SIZE, 'X');
    CardFirstHardwareId(list, size, id.data());

    size_t length = strnlen(id.data(), CARD_TEXT_SIZE);
    FUZZ_CHECK(length < CARD_TEXT_SIZE);
    FUZZ_CHECK(length <= size);
    FUZZ_CHECK(memcmp(id.data(), list, length) == 0);
    // The copy stops only at the first NUL, the list's end or the buffer's.
    if (length < size && length < CARD_TEXT_SIZE - 1) FUZZ_CHECK(list[length] == '\0');

    FUZZ_CHECK(!CardHardwareIdMatches(id.data()) == !ExpectedMatch(id.data()));
    return 0;
}
