// SPDX-License-Identifier: MIT
// The one way the Linux programs set what a signal does.
#ifndef KVT7_SIGNAL_ACTION_LINUX_H
#define KVT7_SIGNAL_ACTION_LINUX_H

enum SignalMask { SIGNAL_BLOCK_NONE, SIGNAL_BLOCK_ALL };

// Makes handler (or SIG_DFL, SIG_IGN) the action of sig, with the sigaction
// flags given; while the handler runs, every other signal is held back when
// mask is SIGNAL_BLOCK_ALL. Returns sigaction's result. Safe to call from a
// signal handler.
int SignalSetAction(int sig, void (*handler)(int), int flags, SignalMask mask);

#endif
