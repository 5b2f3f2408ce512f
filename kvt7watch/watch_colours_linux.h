// SPDX-License-Identifier: MIT
// Whether the terminal shows colours: terminfo's word, and NO_COLOR unset.
#ifndef KVT7_WATCH_COLOURS_LINUX_H
#define KVT7_WATCH_COLOURS_LINUX_H

bool WatchTerminalHasColours(int fd);

#endif
