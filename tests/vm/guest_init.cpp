// The test machine's init (process 1): mounts the kernel's file systems, runs
// the scenario script, tells its exit status on the console, and powers the
// machine off. Static, so that nothing but the kernel is needed to start it.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/reboot.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

static const char kScript[] = "/vm/guest.sh";

struct Mount {
    const char *source;
    const char *target;
    const char *type;
    const char *options;
};

static const Mount kMounts[] = {
    {"proc", "/proc", "proc", NULL},
    {"sysfs", "/sys", "sysfs", NULL},
    {"devtmpfs", "/dev", "devtmpfs", NULL},
    {"devpts", "/dev/pts", "devpts", "ptmxmode=0666,mode=0620"},
    {"tmpfs", "/tmp", "tmpfs", "mode=1777"},
};

static void PowerOff(void) {
    sync();
    reboot(RB_POWER_OFF);
    // Still here: the kernel panics when init ends, and qemu's -no-reboot
    // turns that into an exit too.
    _exit(1);
}

// The kernel starts us with no descriptors when the initramfs has no
// /dev/console: the console is taken from devtmpfs instead.
static int OpenConsole(void) {
    int fd = open("/dev/console", O_RDWR | O_NOCTTY);
    if (fd < 0) return 0;
    for (int target = 0; target <= 2; target++) {
        if (fd != target && dup2(fd, target) < 0) return 0;
    }
    if (fd > 2 && close(fd) != 0) return 0;
    return 1;
}

static int MountAll(void) {
    for (const Mount &mount : kMounts) {
        if (mkdir(mount.target, 0755) != 0 && errno != EEXIST) return 0;
        if (::mount(mount.source, mount.target, mount.type, 0, mount.options) != 0) {
            // Before devtmpfs there is no console to say it on.
            if (OpenConsole()) printf("KVT7 FAIL init mount %s: %s\n", mount.target, strerror(errno));
            return 0;
        }
        if (strcmp(mount.target, "/dev") == 0 && !OpenConsole()) return 0;
    }
    return 1;
}

// Runs the script and reaps everything else that ends meanwhile (orphans
// are ours). Returns the script's wait status, or -1.
static int RunScript(void) {
    pid_t script = fork();
    if (script < 0) return -1;
    if (script == 0) {
        execl("/bin/sh", "sh", kScript, (char *)NULL);
        perror("init: exec /bin/sh");
        _exit(127);
    }
    for (;;) {
        int status;
        pid_t ended = wait(&status);
        if (ended < 0 && errno == EINTR) continue;
        if (ended < 0) return -1;
        if (ended == script) return status;
    }
}

int main(void) {
    if (!MountAll()) PowerOff();
    int status = RunScript();
    if (status >= 0 && WIFEXITED(status)) {
        printf("KVT7 EXIT %d\n", WEXITSTATUS(status));
    } else {
        printf("KVT7 EXIT abnormal (%d)\n", status);
    }
    fflush(stdout);
    PowerOff();
}
