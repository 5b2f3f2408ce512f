// SPDX-License-Identifier: MIT
// The behaviour of a KVT7Lonx3 card, seen from the card: what it answers to
// each command report, with the faults a bench engineer may want to rehearse.
// One card per process; everything that plays a card (the simulated bus,
// the uhid and USB-gadget cards, the Windows test fixtures) goes through here.
#ifndef KVT7_CARD_MODEL_H
#define KVT7_CARD_MODEL_H

#include "card_protocol.h"

// A report's data bytes, without the report-ID byte.
enum { CARD_MODEL_DATA_SIZE = CARD_REPORT_DATA_SIZE };

// The report's bytes as the card sees them: counted from the first data
// byte, as the report-ID byte is the host's.
enum {
    CARD_MODEL_COMMAND = CARD_COMMAND_BYTE - 1,
    CARD_MODEL_PARAMETERS = CARD_PARAMETER_BYTE - 1,
    CARD_MODEL_REPLY_DATA = CARD_REPLY_DATA - 1,
};

enum CardModelAnswer {
    CARD_MODEL_NO_REPLY,   // the command takes no reply (write, 0xB0, unknown)
    CARD_MODEL_REPLY,      // reply holds the 64 data bytes to send back
    CARD_MODEL_SILENT,     // the card has stopped answering: send nothing, ever
    CARD_MODEL_UNPLUGGED,  // the card is gone: take it off the bus
};

// Back to a healthy card with no faults.
void CardModelReset(void);

// Applies one fault option, as given on a command line ("--stuck=00", ...).
// Returns nonzero when the option was understood and valid.
int CardModelOption(const char *option);

// The options CardModelOption understands, one per line, for --help.
const char *CardModelUsage(void);

// Handles one command report (data byte 0 is the command code). A reply's
// data byte 0 is not examined by the host; the value read, or the first
// character of the identification text, is data byte 1
// (CARD_MODEL_REPLY_DATA).
CardModelAnswer CardModelCommand(const unsigned char command[CARD_MODEL_DATA_SIZE],
                                 unsigned char reply[CARD_MODEL_DATA_SIZE]);

// The parameters of the last 0xB0 command, kept as the firmware keeps them.
// Returns nonzero once a 0xB0 command has been received since the reset.
int CardModelLastB0(unsigned char parameters[3]);

#endif
