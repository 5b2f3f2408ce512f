// SPDX-License-Identifier: MIT
// A simulated HID bus carrying the one card of the card model, in-process:
// it stands in for the system under the shared card code.
#ifndef KVT7_CARD_BUS_SIM_H
#define KVT7_CARD_BUS_SIM_H

#include "card_system.h"

// Puts the card on the bus (nonzero) or leaves the bus empty, with no handle
// open and no reply waiting. The card's own state is the model's: reset it
// with CardModelReset.
void CardBusSimReset(int cardPresent);

// The card's interface is there but cannot be opened: each open fails with
// the system's reason error (an errno value, as a node without permission
// gives), until the next CardBusSimReset.
void CardBusSimDenyOpen(CardSystemError error);

#endif
