// SPDX-License-Identifier: MIT
// kvt7card: a KVT7Lonx3 card (or, with other IDs, any HID device) played to
// the host's kernel, either through /dev/uhid or as a USB gadget's f_hid
// function. What the routes share: the report descriptor, the answer to one
// report the host sent, the log of what was received and the ready line.
#ifndef KVT7_KVT7CARD_H
#define KVT7_KVT7CARD_H

#include <stddef.h>

#include "card_model.h"

// One 64-byte input report and one 64-byte output report, vendor-defined,
// without report IDs: the layout of the real card.
extern const unsigned char kCardReportDescriptor[];
extern const size_t kCardReportDescriptorSize;

// Logs a report the host sent (what: "output", "set-report", ...), then,
// for an output report, asks the card model for its answer. data may start
// with the report-ID byte (a 65-byte report), which is not part of the
// command.
CardModelAnswer CardAnswer(const char *what, const unsigned char *data, size_t size,
                           unsigned char reply[CARD_MODEL_DATA_SIZE]);

// Only logs a request that is no command to the card.
void CardLogReceived(const char *what, const unsigned char *data, size_t size);

// Tells whoever started us that the host can reach the device at node.
void CardReady(const char *node);

struct UhidCard {
    unsigned vendor;
    unsigned product;
};
// Both return the process exit status.
int RunUhidCard(const UhidCard *card);
int RunHidgCard(const char *node, const char *udc);

#endif
