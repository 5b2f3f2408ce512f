// SPDX-License-Identifier: MIT
#include "watch_screen.h"

#include <stdio.h>
#include <string.h>

// The block letters, five rows high, four or five columns wide: those of
// the verdicts' words.
struct Glyph {
    // Every row string of a glyph has the same length, and its width is taken from rows[0].
    char letter;
    const char *rows[5];
};
// It holds just the letters of OK, KO, REFUSEE, MUETTE and ARRET; BigWidth and Big need every
// letter of the word they are given to be here.
static const Glyph kGlyphs[] = {
    {'O', {" ## ", "#  #", "#  #", "#  #", " ## "}},
    {'K', {"#  #", "# # ", "##  ", "# # ", "#  #"}},
    {'R', {"### ", "#  #", "### ", "# # ", "#  #"}},
    {'E', {"####", "#   ", "### ", "#   ", "####"}},
    {'F', {"####", "#   ", "### ", "#   ", "#   "}},
    {'U', {"#  #", "#  #", "#  #", "#  #", " ## "}},
    {'S', {" ###", "#   ", " ## ", "   #", "### "}},
    {'M', {"#   #", "## ##", "# # #", "#   #", "#   #"}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'A', {" ## ", "#  #", "####", "#  #", "#  #"}},
};
enum { GLYPH_ROWS = 5 };

static const Glyph *GlyphOf(char letter) {
    for (const Glyph &glyph : kGlyphs) {
        if (glyph.letter == letter) return &glyph;
    }
    return nullptr;
}

static int BigWidth(const char *word) {
    int width = 0;
    // Glyph widths plus one blank column between letters, none after the last: KO gives 4 + 1 + 4
    // = 9.
    for (const char *c = word; *c != '\0'; c++) width += (int)strlen(GlyphOf(*c)->rows[0]) + (c[1] != '\0');
    return width;
}

struct Canvas {
    WatchScreen *screen;

    // text from column x of row y, cut at right (exclusive); control bytes
    // shown as '?'.
    void Put(int x, int y, const std::string &text, char colour = ' ', int right = -1) const {
        // Rows outside the screen are dropped; columns left of 0 still consume text, so only the
        // visible tail shows, and right is clamped to the screen width.
        if (y < 0 || y >= screen->height) return;
        if (right < 0 || right > screen->width) right = screen->width;
        for (size_t i = 0; i < text.size() && x < right; i++, x++) {
            if (x < 0) continue;
            unsigned char c = (unsigned char)text[i];
            // Control bytes become '?', so text such as a reason can never put a terminal escape
            // into a cell.
            screen->rows[y][x] = c < 0x20 || c == 0x7f ? '?' : (char)c;
            screen->colours[y][x] = colour;
        }
    }
    void Centre(int left, int width, int y, const std::string &text, char colour = ' ') const {
        int room = width;
        // Centred in the room, or from left when it does not fit: a room of 20 and "OK" give left
        // + 9, and the cut at left + width keeps the text inside.
        int x = left + (room > (int)text.size() ? (room - (int)text.size()) / 2 : 0);
        Put(x, y, text, colour, left + width);
    }
    // Big does no clipping; DrawPanel calls it only once the word's BigWidth fits the inner width
    // and its five rows fit the inner height.
    void Big(int left, int top, const char *word, char colour) const {
        int x = left;
        for (const char *c = word; *c != '\0'; c++) {
            const Glyph *glyph = GlyphOf(*c);
            int width = (int)strlen(glyph->rows[0]);
            for (int row = 0; row < GLYPH_ROWS; row++) {
                for (int col = 0; col < width; col++) {
                    if (glyph->rows[row][col] != '#') continue;
                    screen->rows[top + row][x + col] = WATCH_BLOCK;
                    screen->colours[top + row][x + col] = colour;
                }
            }
            x += width + 1;
        }
    }
};

static const char *WordOf(WatchVerdict verdict) {
    static const char *const kWords[] = {"ATTENTE", "EN COURS", "OK", "KO", "REFUSEE", "MUETTE", "ARRET"};
    // Indexed by the verdict itself, so this order must follow WatchVerdict's.
    return kWords[verdict];
}

// Colour codes in the canvas: SgrOf turns g, r and y into escapes, and ' ' means the terminal's
// default.
static char ColourOf(WatchVerdict verdict) {
    switch (verdict) {
    case WATCH_OK: return 'g';
    case WATCH_KO: return 'r';
    case WATCH_REFUSED:
    case WATCH_SILENT:
    case WATCH_STOPPED: return 'y';
    default: return ' ';
    }
}

// Up to rows lines of text, cut into pieces of at most width at blanks.
static std::vector<std::string> Fold(const std::string &text, int width, int rows) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size() && (int)lines.size() < rows && width > 0) {
        size_t take = text.size() - at;
        if ((int)take > width) {
            take = (size_t)width;
            // A blank at or before at + width ends the piece; with none past at, the cut falls
            // hard at width. "carte muette longue" at width 10 gives carte, muette, longue.
            size_t blank = text.rfind(' ', at + take);
            if (blank != std::string::npos && blank > at) take = blank - at;
        }
        lines.push_back(text.substr(at, take));
        at += take;
        while (at < text.size() && text[at] == ' ') at++;
    }
    return lines;
}

// A panel in the box at (left, top), width by height: its border with the
// socket's name, the verdict, the reason, and for a test under way its
// seconds.
static void DrawPanel(const Canvas &canvas, const WatchPanel &panel, int left, int top, int width, int height,
                      long long nowMs) {
    std::string border = "+" + std::string((size_t)(width - 2), '-') + "+";
    canvas.Put(left, top, border);
    canvas.Put(left, top + height - 1, border);
    for (int y = top + 1; y < top + height - 1; y++) {
        canvas.Put(left, y, "|");
        canvas.Put(left + width - 1, y, "|");
    }
    // The name starts two columns in and is cut two before the right edge, which keeps the
    // corners.
    canvas.Put(left + 2, top, " " + WatchSocketTitle(panel) + " ", ' ', left + width - 2);
    int innerLeft = left + 1, innerWidth = width - 2, innerTop = top + 1, innerHeight = height - 2;
    const char *word = WordOf(panel.verdict);
    char colour = ColourOf(panel.verdict);
    std::string detail = panel.reason;
    if (panel.verdict == WATCH_TESTING) {
        char seconds[32];
        // Elapsed whole seconds, 0 when the clock is behind the start: 12500 ms gives "12 s"; for
        // a test under way this replaces the reason.
        snprintf(seconds, sizeof seconds, "%lld s", nowMs > panel.startedMs ? (nowMs - panel.startedMs) / 1000 : 0);
        detail = seconds;
    }
    // Big letters only for verdicts from WATCH_OK on, and only when they fit: REFUSEE needs 7 × 4
    // + 6 = 34 inner columns, so a panel 36 wide.
    bool big = panel.verdict >= WATCH_OK && innerHeight >= GLYPH_ROWS + 1 && BigWidth(word) <= innerWidth;
    int wordRows = big ? GLYPH_ROWS : 1;
    // The rows left after the word and one blank row, kept between 0 and 2: big letters in an
    // inner height of 8 leave 2, and in an inner height of 6 leave none.
    int detailRows = innerHeight - wordRows - 1 > 2 ? 2 : (innerHeight - wordRows - 1 > 0 ? innerHeight - wordRows - 1 : 0);
    std::vector<std::string> details = Fold(detail, innerWidth, detailRows);
    // The same place in every panel, whatever each has to say: the words of
    // a row of panels in line.
    int used = wordRows + (detailRows > 0 ? 1 + detailRows : 0);
    int y = innerTop + (innerHeight > used ? (innerHeight - used) / 2 : 0);
    if (big) {
        canvas.Big(innerLeft + (innerWidth - BigWidth(word)) / 2, y, word, colour);
    } else {
        canvas.Centre(innerLeft, innerWidth, y, word, colour);
    }
    y += wordRows + 1;
    for (const std::string &line : details) canvas.Centre(innerLeft, innerWidth, y++, line);
}

// Too small a screen for boxes: a line per socket.
static void DrawList(const Canvas &canvas, const std::vector<WatchPanel> &panels, int top, int bottom) {
    // Sockets past the bottom of the area are not shown.
    for (size_t i = 0; i < panels.size() && top + (int)i < bottom; i++) {
        const WatchPanel &panel = panels[i];
        std::string text = WatchSocketTitle(panel) + " : " + WordOf(panel.verdict);
        if (!panel.reason.empty()) text += " ; " + panel.reason;
        canvas.Put(0, top + (int)i, text, ColourOf(panel.verdict));
    }
}

enum { PANEL_MIN_WIDTH = 24, PANEL_MIN_HEIGHT = 5 };

WatchScreen WatchDraw(const WatchState &state, int width, int height, const std::string &title,
                      const std::string &clock, long long nowMs) {
    // Both grids start all blank and default-coloured, with height rows of width cells.
    WatchScreen screen{width, height, std::vector<std::string>((size_t)height, std::string((size_t)width, ' ')),
                       std::vector<std::string>((size_t)height, std::string((size_t)width, ' '))};
    Canvas canvas{&screen};
    canvas.Put(0, 0, title);
    // Right-aligned and drawn after the title, so the clock wins where a long title reaches it.
    canvas.Put(width - (int)clock.size(), 0, clock);
    canvas.Put(0, height - 1, WatchCountsLine(state.counts));
    canvas.Put(0, height - 2, WatchBadLinesWarning(state), 'y');
    std::vector<WatchPanel> panels = state.panels;
    if (panels.empty()) panels.push_back(WatchPanel{"aucune carte encore", "", WATCH_WAITING, 0, "", "", ""});
    // The panels get rows 1 to height - 3; the last two rows hold the warning and the counts.
    int count = (int)panels.size(), areaTop = 1, areaHeight = height - 3;
    int columns = 1;
    while (columns * columns < count) columns++;
    int rows = (count + columns - 1) / columns;
    // Integer division: what is left over on the right and at the bottom stays blank.
    int panelWidth = columns > 0 ? width / columns : width, panelHeight = rows > 0 ? areaHeight / rows : 0;
    if (panelWidth < PANEL_MIN_WIDTH || panelHeight < PANEL_MIN_HEIGHT) {
        DrawList(canvas, panels, areaTop, areaTop + areaHeight);
        return screen;
    }
    for (int i = 0; i < count; i++) {
        DrawPanel(canvas, panels[(size_t)i], (i % columns) * panelWidth, areaTop + (i / columns) * panelHeight, panelWidth,
                  panelHeight, nowMs);
    }
    return screen;
}

static const char *SgrOf(char colour) {
    switch (colour) {
    case 'g': return "\x1b[1;32m";
    case 'r': return "\x1b[1;31m";
    case 'y': return "\x1b[1;33m";
    default: return "\x1b[0m";
    }
}

// Each row is placed with an absolute cursor move, so nothing relies on line wrapping; colour
// escapes go out only where the colour changes and only when colours is set, and block cells are
// written as the block string.
std::string WatchScreenBytes(const WatchScreen &screen, const char *block, bool colours) {
    std::string bytes;
    for (int y = 0; y < screen.height; y++) {
        char position[24];
        snprintf(position, sizeof position, "\x1b[%d;1H", y + 1);
        bytes += position;
        char current = ' ';
        for (int x = 0; x < screen.width; x++) {
            char colour = screen.colours[(size_t)y][(size_t)x];
            if (colours && colour != current) {
                bytes += SgrOf(colour);
                current = colour;
            }
            char cell = screen.rows[(size_t)y][(size_t)x];
            if (cell == WATCH_BLOCK) {
                bytes += block;
            } else {
                bytes += cell;
            }
        }
        // Back to the default at each row's end, which is what current = ' ' assumes at the start
        // of the next row.
        if (colours && current != ' ') bytes += SgrOf(' ');
    }
    return bytes;
}

// Blocks are shown as '#' and trailing blanks are dropped; an all-blank row gives npos + 1 = 0
// characters, an empty line.
std::string WatchScreenText(const WatchScreen &screen) {
    std::string text;
    for (const std::string &row : screen.rows) {
        std::string line = row;
        for (char &cell : line) {
            if (cell == WATCH_BLOCK) cell = '#';
        }
        text += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
    }
    return text;
}
