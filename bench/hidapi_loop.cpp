// SPDX-License-Identifier: MIT
// bench-hidapi: the bench test's exchanges through hidapi's hidraw back
// end, as someone who reached for the library would write them: the card
// opened by its USB IDs, one hid_write per command, one hid_read per reply.
#include <hidapi/hidapi.h>
#include <stdio.h>

#include "exchanges.h"

static hid_device *gDevice;

static int Send(const unsigned char report[BENCH_REPORT_SIZE]) {
    return hid_write(gDevice, report, BENCH_REPORT_SIZE) == BENCH_REPORT_SIZE;
}

static int Receive(unsigned char reply[BENCH_REPLY_SIZE]) {
    return hid_read(gDevice, reply, BENCH_REPLY_SIZE) == BENCH_REPLY_SIZE;
}

int main(void) {
    if (hid_init() != 0) {
        fprintf(stderr, "bench-hidapi: hid_init: %ls\n", hid_error(NULL));
        return 1;
    }
    gDevice = hid_open(0x04D8, 0x003F, NULL);
    if (gDevice == NULL) {
        fprintf(stderr, "bench-hidapi: hid_open: %ls\n", hid_error(NULL));
        return 1;
    }
    const BenchTransport transport = {Send, Receive};
    int result = RunBenchExchanges(&transport);
    hid_close(gDevice);
    return hid_exit() == 0 ? result : 1;
}
