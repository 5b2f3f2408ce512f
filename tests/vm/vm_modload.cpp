// SPDX-License-Identifier: MIT
// vm-modload FILE [PARAMETERS]: loads one kernel module. The test machine
// has no modprobe and its kernel package ships no modules.dep: the caller
// loads each module after those it needs.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: vm-modload FILE [PARAMETERS]\n");
        return 2;
    }
    int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fprintf(stderr, "vm-modload: %s: %s\n", argv[1], strerror(errno));
        return 1;
    }
    const char *parameters = argc == 3 ? argv[2] : "";
    int loaded = syscall(SYS_finit_module, fd, parameters, 0) == 0 || errno == EEXIST;
    if (!loaded) fprintf(stderr, "vm-modload: %s: %s\n", argv[1], strerror(errno));
    if (close(fd) != 0) {
        fprintf(stderr, "vm-modload: closing %s: %s\n", argv[1], strerror(errno));
        return 1;
    }
    return loaded ? 0 : 1;
}
