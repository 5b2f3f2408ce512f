// SPDX-License-Identifier: MIT
// Catching the signals that end or stop a program, shared by the programs
// that put something right before they end (kvt7test's terminal,
// kvt7batch's records) and by kvt7diag's time-out.
#ifndef KVT7_SIGNAL_LINUX_H
#define KVT7_SIGNAL_LINUX_H

// Installs handler for sig, with every signal blocked while it runs and
// interrupted transfers carried on (SA_RESTART). A signal that the process
// was started ignoring (nohup, the background jobs of a shell without job
// control, SIGPIPE ignored by the parent) stays ignored. Returns 0, or -1
// when it could not be installed.
int SignalCatch(int sig, void (*handler)(int));

// Puts back the default action of sig. Returns 0, or -1.
int SignalActByDefault(int sig);

// Installs handler for sig as it is, for a handler that ends the process:
// no other signal blocked, nothing restarted. Returns 0, or -1.
int SignalHandleOnce(int sig, void (*handler)(int));

#endif
