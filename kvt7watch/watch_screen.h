// SPDX-License-Identifier: MIT
// The station's screen, drawn from the state alone: state and size in,
// text out. A panel per socket, its verdict in large block letters where
// the panel has room; a title line, the warning about the records' bad
// lines, and the day's counts.
#ifndef KVT7_WATCH_SCREEN_H
#define KVT7_WATCH_SCREEN_H

#include <string>
#include <vector>

#include "watch_state.h"

// A cell of a block letter: written as the terminal shows a full block
// (WatchScreenBytes).
enum { WATCH_BLOCK = 0x01 };

// Each row's colour, a letter per column: ' ' none, 'g' green, 'r' red,
// 'y' yellow.
struct WatchScreen {
    int width, height;
    std::vector<std::string> rows;    // each exactly width cells, one byte a cell
    std::vector<std::string> colours;
};

// title: the top line's left part ("KVT7Lonx3 poste de test bench-3"),
// clock: its right part; nowMs: for the seconds of a test under way.
WatchScreen WatchDraw(const WatchState &state, int width, int height, const std::string &title,
                      const std::string &clock, long long nowMs);

// What the terminal is sent to show screen: each row from its first
// column, block cells as block (UTF-8 "\xe2\x96\x88", or "#" where the
// terminal cannot show it), colours as SGR sequences where colours is set.
std::string WatchScreenBytes(const WatchScreen &screen, const char *block, bool colours);

// The screen as plain text, a line per row, blocks as '#'.
std::string WatchScreenText(const WatchScreen &screen);

#endif
