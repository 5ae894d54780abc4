// How much WDSET writes to a real terminal, measured side by side with dialog in the same kind
// of pseudo-terminal (80 x 25, TERM=xterm-256color, read back through libvterm):
// - per key: the bytes written after the key against the least byte string that turns the screen
//   before the key into the screen after it (see "The least" below); every least string is
//   replayed through libvterm after the program's own output up to the key, and must give the
//   program's after-screen cell for cell (and its cursor);
// - the first frame's bytes against the least that draws it on the fresh alternate screen;
// - the time from start to the first complete frame, against the time `cat` takes to put the
//   same bytes into the same kind of pty, the median of alternating runs.
// Run by hand: build/bin/screens_terminal_bench [runs] [--keys | --bytes]   (a line per key;
// --bytes also shows the bytes written and the least string)
//
// The least. A byte string for the terminal is a sequence of the terminal's operations, each
// costing its bytes: printing a glyph (its UTF-8 bytes; 1 byte in the DEC line-drawing set for
// the glyphs that set has, entered by smacs ESC ( 0 and left by rmacs ESC ( B), repeating the glyph
// just printed (ESC [ n b), erasing characters (ESC [ n X), to the end of the line (ESC [ K) or of
// the screen (ESC [ J, ESC [ 2 J), changing the pen (one ESC [ ... m with only the fields that
// change, or a reset written as an empty first parameter followed by what the new pen sets,
// whichever is shorter: no pen change is shorter than that), and moving the cursor (CR, LF, BS,
// HT, RI, cursor forward/back/up/down by one or by n, column, row and full addressing, each in
// its shortest form with default parameters left out). The cursor distance between two cells is
// the exact shortest path over all those moves (vertical and horizontal moves commute, so it is
// the shortest row path plus the shortest column path, or a full address plus both from there).
// A dynamic programme over the cells in screen order, whose state is the cursor, the pen, the
// character set and whether the rest of the screen was erased, then finds the cheapest string
// that gives every changed cell its glyph and pen and leaves the cursor as the program left it.
// Every step it takes is one of those operations at its true byte cost, so its result is no
// more than any byte string made of them that writes the changed cells in screen order, which
// is what both programs (and every curses-style writer) do: it is a lower bound for them, and
// the replay shows it is also reached. Outside the model are insert/delete of characters or
// lines and scrolling regions (no key of these scripts shifts text), and a writer that visits
// the changed cells out of screen order.
#include "pty_terminal.h"

#include <stdlib.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
const int COLUMNS = 80, ROWS = 25, CELLS = COLUMNS * ROWS;
const int NEVER = std::numeric_limits<int>::max() / 4;

// ---- the screen as libvterm holds it ----------------------------------------------------------

struct Pen {
    int foreground = -1, background = -1; // terminal colour index, -1 the default
    bool bold = false, blink = false, reverse = false, underline = false;
    bool operator==(const Pen& o) const {
        return foreground == o.foreground && background == o.background && bold == o.bold &&
               blink == o.blink && reverse == o.reverse && underline == o.underline;
    }
    bool operator<(const Pen& o) const {
        return std::tie(foreground, background, bold, blink, reverse, underline) <
               std::tie(o.foreground, o.background, o.bold, o.blink, o.reverse, o.underline);
    }
};

struct Cell {
    char32_t glyph;
    Pen pen;
    bool operator==(const Cell& o) const { return glyph == o.glyph && pen == o.pen; }
    bool operator!=(const Cell& o) const { return !(*this == o); }
};

struct Screen {
    std::vector<Cell> cells;
    int cursor = 0; // cell index
    bool cursor_visible = true;
    int cursor_shape = 1;
    Pen pen;         // the pen the terminal writes with now
    int charset = 0; // PLAIN or DRAWING, as the last designation of G0 left it
};

int colour_index(const VTermColor& colour, bool is_default) {
    if (is_default || !VTERM_COLOR_IS_INDEXED(&colour))
        return -1;
    return colour.indexed.idx;
}

// A libvterm terminal fed with bytes, as the harness's own.
class Replay {
  public:
    Replay() {
        vt_ = vterm_new(ROWS, COLUMNS);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        static const VTermScreenCallbacks callbacks = {nullptr, nullptr, nullptr, set_property,
                                                       nullptr, nullptr, nullptr, nullptr};
        vterm_screen_set_callbacks(screen_, &callbacks, this);
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
    }
    ~Replay() { vterm_free(vt_); }
    Replay(const Replay&) = delete;
    Replay& operator=(const Replay&) = delete;

    void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

    Screen screen() const {
        Screen shot;
        for (int row = 0; row < ROWS; row++) {
            for (int column = 0; column < COLUMNS; column++) {
                VTermScreenCell raw{};
                vterm_screen_get_cell(screen_, VTermPos{row, column}, &raw);
                Pen pen;
                pen.foreground = colour_index(raw.fg, VTERM_COLOR_IS_DEFAULT_FG(&raw.fg));
                pen.background = colour_index(raw.bg, VTERM_COLOR_IS_DEFAULT_BG(&raw.bg));
                pen.bold = raw.attrs.bold;
                pen.blink = raw.attrs.blink;
                pen.reverse = raw.attrs.reverse;
                pen.underline = raw.attrs.underline != 0;
                char32_t glyph = raw.chars[0] == 0 ? U' ' : static_cast<char32_t>(raw.chars[0]);
                shot.cells.push_back({glyph, pen});
            }
        }
        VTermState* state = vterm_obtain_state(vt_);
        VTermPos position;
        vterm_state_get_cursorpos(state, &position);
        shot.cursor = position.row * COLUMNS + position.col;
        shot.cursor_visible = cursor_visible_;
        shot.cursor_shape = cursor_shape_;
        VTermValue value;
        vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &value);
        shot.pen.bold = value.boolean;
        vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &value);
        shot.pen.blink = value.boolean;
        vterm_state_get_penattr(state, VTERM_ATTR_REVERSE, &value);
        shot.pen.reverse = value.boolean;
        vterm_state_get_penattr(state, VTERM_ATTR_UNDERLINE, &value);
        shot.pen.underline = value.number != 0;
        vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &value);
        shot.pen.foreground = colour_index(value.color, VTERM_COLOR_IS_DEFAULT_FG(&value.color));
        vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &value);
        shot.pen.background = colour_index(value.color, VTERM_COLOR_IS_DEFAULT_BG(&value.color));
        return shot;
    }

  private:
    static int set_property(VTermProp property, VTermValue* value, void* user) {
        auto* replay = static_cast<Replay*>(user);
        if (property == VTERM_PROP_CURSORVISIBLE)
            replay->cursor_visible_ = value->boolean;
        else if (property == VTERM_PROP_CURSORSHAPE)
            replay->cursor_shape_ = value->number;
        return 1;
    }
    VTerm* vt_;
    VTermScreen* screen_;
    bool cursor_visible_ = true;
    int cursor_shape_ = 1;
};

// libvterm does not tell its character set; the last designation of G0 in the output does.
int charset_after(const std::string& bytes) {
    size_t drawing = bytes.rfind("\033(0"), plain = bytes.rfind("\033(B");
    return drawing != std::string::npos && (plain == std::string::npos || drawing > plain) ? 1 : 0;
}

Screen screen_after(const std::string& bytes) {
    Replay replay;
    replay.feed(bytes);
    Screen shot = replay.screen();
    shot.charset = charset_after(bytes);
    return shot;
}

// ---- the operations and their bytes -----------------------------------------------------------

std::string number(int value, int default_value) {
    return value == default_value ? "" : std::to_string(value);
}

std::string csi(const std::string& parameters, char final) {
    return "\033[" + parameters + final;
}

std::string colour_code(int colour, bool background) {
    if (colour < 0)
        return background ? "49" : "39";
    if (colour < 8)
        return std::to_string((background ? 40 : 30) + colour);
    return std::to_string((background ? 100 : 90) + colour - 8);
}

// The shortest pen change: only the fields that differ, or a reset and what `to` sets.
std::string pen_change(const Pen& from, const Pen& to) {
    if (from == to)
        return "";
    std::vector<std::string> changed, reset = {""};
    auto field = [&](bool differs, bool set, const std::string& on, const std::string& off) {
        if (differs)
            changed.push_back(set ? on : off);
        if (set)
            reset.push_back(on);
    };
    field(from.foreground != to.foreground, to.foreground >= 0, colour_code(to.foreground, false),
          "39");
    field(from.background != to.background, to.background >= 0, colour_code(to.background, true),
          "49");
    field(from.bold != to.bold, to.bold, "1", "22");
    field(from.blink != to.blink, to.blink, "5", "25");
    field(from.reverse != to.reverse, to.reverse, "7", "27");
    field(from.underline != to.underline, to.underline, "4", "24");
    auto joined = [](const std::vector<std::string>& parts) {
        std::string text;
        for (size_t i = 0; i < parts.size(); i++)
            text += (i ? ";" : "") + parts[i];
        return text;
    };
    std::string a = joined(changed), b = joined(reset);
    return csi(a.size() <= b.size() ? a : b, 'm');
}

std::string utf8(char32_t glyph) {
    return utf8_of(glyph);
}

// The DEC line-drawing character for a glyph, or 0; the characters 0x20 to 0x5F stay as they are
// in that set, up to 0x5E.
char dec_graphic(char32_t glyph) {
    static const std::map<char32_t, char> set = {
        {U'◆', '`'}, {U'▒', 'a'}, {U'°', 'f'}, {U'±', 'g'}, {U'┘', 'j'}, {U'┐', 'k'},
        {U'┌', 'l'}, {U'└', 'm'}, {U'┼', 'n'}, {U'⎺', 'o'}, {U'⎻', 'p'}, {U'─', 'q'},
        {U'⎼', 'r'}, {U'⎽', 's'}, {U'├', 't'}, {U'┤', 'u'}, {U'┴', 'v'}, {U'┬', 'w'},
        {U'│', 'x'}, {U'π', '{'}, {U'≠', '|'}, {U'£', '}'}, {U'·', '~'}};
    auto found = set.find(glyph);
    if (found != set.end())
        return found->second;
    return glyph >= 0x20 && glyph <= 0x5E ? static_cast<char>(glyph) : 0;
}

// Character sets: plain, and the DEC line-drawing set, entered and left by the terminal's smacs
// and rmacs (ESC ( 0 and ESC ( B).
enum Charset { PLAIN = 0, DRAWING = 1, CHARSETS = 2 };

std::string charset_change(int from, int to) {
    if (from == to)
        return "";
    return to == DRAWING ? "\033(0" : "\033(B";
}

// The glyph's bytes in a character set, or empty when it cannot be printed there.
std::string glyph_bytes(char32_t glyph, int charset) {
    if (charset == DRAWING) {
        char graphic = dec_graphic(glyph);
        return graphic ? std::string(1, graphic) : "";
    }
    return utf8(glyph);
}

// ---- cursor distances -------------------------------------------------------------------------

// The shortest paths over moves along one axis: every pair of positions, with the moves.
struct AxisPaths {
    int size;
    std::vector<int> cost;          // [from * size + to]
    std::vector<std::string> moves; // the byte string of that path

    void build(int positions,
               const std::function<void(int, std::vector<std::pair<int, std::string>>&)>& edges) {
        size = positions;
        cost.assign(size * size, NEVER);
        moves.assign(size * size, "");
        for (int from = 0; from < size; from++) {
            // Dijkstra from `from` over the axis's single moves.
            std::vector<bool> done(size, false);
            cost[from * size + from] = 0;
            for (;;) {
                int best = -1;
                for (int p = 0; p < size; p++)
                    if (!done[p] && cost[from * size + p] < NEVER &&
                        (best < 0 || cost[from * size + p] < cost[from * size + best]))
                        best = p;
                if (best < 0)
                    break;
                done[best] = true;
                std::vector<std::pair<int, std::string>> out;
                edges(best, out);
                for (auto& [to, bytes] : out) {
                    int through = cost[from * size + best] + static_cast<int>(bytes.size());
                    if (through < cost[from * size + to]) {
                        cost[from * size + to] = through;
                        moves[from * size + to] = moves[from * size + best] + bytes;
                    }
                }
            }
        }
    }
    int at(int from, int to) const { return cost[from * size + to]; }
    const std::string& path(int from, int to) const { return moves[from * size + to]; }
};

AxisPaths columns_paths, rows_paths;
std::vector<int> address_cost; // by target cell: a full address and moves from there
std::vector<std::string> address_moves;

std::string full_address(int row, int column) {
    std::string parameters = number(row + 1, 1);
    if (column != 0)
        parameters += ";" + std::to_string(column + 1);
    return csi(parameters, 'H');
}

void build_distances() {
    columns_paths.build(COLUMNS, [](int c, std::vector<std::pair<int, std::string>>& out) {
        out.push_back({0, "\r"});
        if (c > 0)
            out.push_back({c - 1, "\b"});
        out.push_back({std::min(COLUMNS - 1, (c / 8 + 1) * 8), "\t"});
        for (int to = 0; to < COLUMNS; to++) {
            if (to > c)
                out.push_back({to, csi(number(to - c, 1), 'C')});
            if (to < c)
                out.push_back({to, csi(number(c - to, 1), 'D')});
            out.push_back({to, csi(number(to + 1, 1), 'G')});
        }
    });
    rows_paths.build(ROWS, [](int r, std::vector<std::pair<int, std::string>>& out) {
        if (r + 1 < ROWS)
            out.push_back({r + 1, "\n"});
        if (r > 0)
            out.push_back({r - 1, "\033M"});
        for (int to = 0; to < ROWS; to++) {
            if (to > r)
                out.push_back({to, csi(number(to - r, 1), 'B')});
            if (to < r)
                out.push_back({to, csi(number(r - to, 1), 'A')});
            out.push_back({to, csi(number(to + 1, 1), 'd')});
        }
    });
    address_cost.assign(CELLS, NEVER);
    address_moves.assign(CELLS, "");
    for (int target = 0; target < CELLS; target++) {
        int tr = target / COLUMNS, tc = target % COLUMNS;
        for (int ur = 0; ur < ROWS; ur++) {
            for (int uc = 0; uc < COLUMNS; uc++) {
                std::string address = full_address(ur, uc);
                int cost = static_cast<int>(address.size()) + rows_paths.at(ur, tr) +
                           columns_paths.at(uc, tc);
                if (cost < address_cost[target]) {
                    address_cost[target] = cost;
                    address_moves[target] =
                        address + rows_paths.path(ur, tr) + columns_paths.path(uc, tc);
                }
            }
        }
    }
}

// Where the cursor is: a cell, or waiting to wrap after the last column of a row.
struct Cursor {
    int cell;
    bool waiting; // at the row's last column with the wrap pending
};

// The cheapest move between two cursor places, and its bytes.
int distance(const Cursor& from, int to, std::string* moves) {
    int fr = from.cell / COLUMNS, fc = from.cell % COLUMNS;
    int tr = to / COLUMNS, tc = to % COLUMNS;
    int best = address_cost[to];
    std::string best_moves = address_moves[to];
    auto consider = [&](int cost, const std::string& bytes) {
        if (cost < best) {
            best = cost;
            best_moves = bytes;
        }
    };
    if (!from.waiting) {
        consider(rows_paths.at(fr, tr) + columns_paths.at(fc, tc),
                 rows_paths.path(fr, tr) + columns_paths.path(fc, tc));
    } else {
        // A pending wrap is ended by CR or an absolute column; a vertical move keeps the column.
        consider(1 + rows_paths.at(fr, tr) + columns_paths.at(0, tc),
                 "\r" + rows_paths.path(fr, tr) + columns_paths.path(0, tc));
        std::string column = csi(number(tc + 1, 1), 'G');
        consider(static_cast<int>(column.size()) + rows_paths.at(fr, tr),
                 column + rows_paths.path(fr, tr));
        if (tr != fr)
            consider(rows_paths.at(fr, tr) + columns_paths.at(fc, tc),
                     rows_paths.path(fr, tr) + columns_paths.path(fc, tc));
    }
    if (moves)
        *moves = best_moves;
    return best;
}

// ---- the least string -------------------------------------------------------------------------

std::string show_cursor_bytes(const Screen& from, const Screen& to) {
    std::string bytes;
    if (from.cursor_visible != to.cursor_visible)
        bytes += to.cursor_visible ? "\033[?25h" : "\033[?25l";
    if (to.cursor_visible && from.cursor_shape != to.cursor_shape)
        bytes += "\033[" + std::to_string(to.cursor_shape == 2 ? 3 : 1) + " q";
    return bytes;
}

// The cheapest string in screen order (see the top of the file) from `before` to `after`.
std::string least_string(const Screen& before, const Screen& after) {
    // The pens that can be in use: the terminal's now, and each of the after-screen's.
    std::vector<Pen> pens = {before.pen};
    for (const Cell& cell : after.cells)
        if (std::find(pens.begin(), pens.end(), cell.pen) == pens.end())
            pens.push_back(cell.pen);
    const int P = static_cast<int>(pens.size());
    // Erase states: 0 nothing erased; e > 0: the rest of the screen erased with pen e - 1.
    const int E = P + 1;
    auto needed = [&](int cell, int erased) {
        if (erased == 0)
            return after.cells[cell] != before.cells[cell];
        return after.cells[cell] != Cell{U' ', pens[erased - 1]};
    };
    std::vector<std::vector<int>> next_wrong(E, std::vector<int>(CELLS + 1, CELLS));
    for (int e = 0; e < E; e++)
        for (int cell = CELLS - 1; cell >= 0; cell--)
            next_wrong[e][cell] = needed(cell, e) ? cell : next_wrong[e][cell + 1];
    auto next_needed = [&](int from, int erased) { return next_wrong[erased][from]; };
    auto pen_of = [&](const Pen& pen) {
        return static_cast<int>(std::find(pens.begin(), pens.end(), pen) - pens.begin());
    };

    // State: position (cells before it are right), waiting to wrap, pen, charset, erase state.
    auto index = [&](int position, bool waiting, int pen, int charset, int erased) {
        return (((position * 2 + waiting) * P + pen) * CHARSETS + charset) * E + erased;
    };
    const size_t STATES = static_cast<size_t>(CELLS + 1) * 2 * P * CHARSETS * E;
    std::vector<int> cost(STATES, NEVER);
    std::vector<int> from_state(STATES, -1);
    std::vector<std::string> step(STATES);
    int best_end = NEVER;
    std::string best_end_bytes;
    int best_end_state = -1;

    auto reach = [&](int target, int value, int source, std::string bytes) {
        if (value < cost[target]) {
            cost[target] = value;
            from_state[target] = source;
            step[target] = std::move(bytes);
        }
    };
    auto finish = [&](const Cursor& cursor, int value, int source, const std::string& first) {
        std::string bytes = first, moves;
        if (after.cursor_visible)
            distance(cursor, after.cursor, &moves);
        bytes += moves;
        bytes += show_cursor_bytes(before, after);
        int total = value + static_cast<int>(bytes.size());
        if (total < best_end) {
            best_end = total;
            best_end_bytes = bytes;
            best_end_state = source;
        }
    };
    // A move from the cursor to the next cell that is wrong, or to the start of its row to print
    // over the right cells before it.
    auto move_on = [&](const Cursor& cursor, int position, int pen, int charset, int erased,
                       int value, int source, const std::string& first) {
        int target = next_needed(position, erased);
        if (target == CELLS) {
            finish(cursor, value, source, first);
            return;
        }
        for (int place : {target, target - target % COLUMNS}) {
            if (place < position && !(place == target))
                continue;
            std::string moves;
            int moved = distance(cursor, place, &moves);
            reach(index(place, false, pen, charset, erased),
                  value + static_cast<int>(first.size()) + moved, source, first + moves);
        }
    };

    // The start: the cursor where the program left it, perhaps after erasing the whole screen.
    Cursor start{before.cursor, false};
    int start_pen = 0;
    move_on(start, 0, start_pen, before.charset, 0, 0, -1, "");
    for (int e = 1; e < E; e++) {
        std::string erase = pen_change(before.pen, pens[e - 1]) + "\033[2J";
        move_on(start, 0, e - 1, before.charset, e, 0, -1, erase);
    }

    for (int position = 0; position < CELLS; position++) {
        for (int waiting = 0; waiting < 2; waiting++) {
            if (waiting && position % COLUMNS != 0)
                continue;
            for (int pen = 0; pen < P; pen++) {
                for (int charset = 0; charset < CHARSETS; charset++) {
                    for (int erased = 0; erased < E; erased++) {
                        int here = index(position, waiting, pen, charset, erased);
                        int value = cost[here];
                        if (value >= NEVER)
                            continue;
                        Cursor cursor{waiting ? position - 1 : position, waiting != 0};
                        const Cell& cell = after.cells[position];
                        int cell_pen = pen_of(cell.pen);
                        int row_end = position - position % COLUMNS + COLUMNS;
                        // Print the cell, in either character set, then perhaps repeat it.
                        for (int set : {PLAIN, DRAWING}) {
                            std::string glyph = glyph_bytes(cell.glyph, set);
                            if (glyph.empty())
                                continue;
                            std::string bytes = pen_change(pens[pen], cell.pen) +
                                                charset_change(charset, set) + glyph;
                            int now_set = set;
                            int next = position + 1;
                            bool wraps = next % COLUMNS == 0;
                            reach(index(next, wraps, cell_pen, now_set, erased),
                                  value + static_cast<int>(bytes.size()), here, bytes);
                            if (set != PLAIN)
                                continue;
                            int same = 0;
                            while (next + same < row_end && after.cells[next + same] == cell)
                                same++;
                            for (int count = 1; count <= same; count++) {
                                // libvterm ends a repeat whose last cell is the next-to-last
                                // column waiting to wrap, as if it had filled the row.
                                if ((next + count) % COLUMNS == COLUMNS - 1)
                                    continue;
                                std::string repeat = bytes + csi(number(count, 1), 'b');
                                int end = next + count;
                                reach(index(end, end % COLUMNS == 0, cell_pen, now_set, erased),
                                      value + static_cast<int>(repeat.size()), here, repeat);
                            }
                        }
                        // Erase blanks of the cell's pen from here: some characters, the rest of
                        // the line, or the rest of the screen; the cursor stays.
                        if (cell.glyph == U' ' && !waiting) {
                            std::string pen_bytes = pen_change(pens[pen], cell.pen);
                            int blanks = 0;
                            while (position + blanks < row_end &&
                                   after.cells[position + blanks] == cell)
                                blanks++;
                            for (int count = 1; count <= blanks; count++)
                                move_on(cursor, position + count, cell_pen, charset, erased, value,
                                        here, pen_bytes + csi(number(count, 1), 'X'));
                            if (position + blanks == row_end)
                                move_on(cursor, row_end, cell_pen, charset, erased, value, here,
                                        pen_bytes + csi("", 'K'));
                            if (erased == 0)
                                move_on(cursor, position, cell_pen, charset, cell_pen + 1, value,
                                        here, pen_bytes + csi("", 'J'));
                        }
                        // Leave right cells alone and move on to the next wrong one.
                        if (!needed(position, erased))
                            move_on(cursor, position, pen, charset, erased, value, here, "");
                    }
                }
            }
        }
    }
    for (int waiting = 0; waiting < 2; waiting++)
        for (int pen = 0; pen < P; pen++)
            for (int charset = 0; charset < CHARSETS; charset++)
                for (int erased = 0; erased < E; erased++) {
                    int here = index(CELLS, waiting, pen, charset, erased);
                    if (cost[here] < NEVER)
                        finish(Cursor{CELLS - 1, waiting != 0}, cost[here], here, "");
                }

    std::string bytes = best_end_bytes;
    for (int state = best_end_state; state >= 0; state = from_state[state])
        bytes = step[state] + bytes;
    return bytes;
}

bool print_each_key = false;
bool print_bytes = false;

// ---- checking a least string ------------------------------------------------------------------

int cells_changed(const Screen& before, const Screen& after) {
    int count = 0;
    for (int i = 0; i < CELLS; i++)
        count += before.cells[i] != after.cells[i];
    return count;
}

// Whether the least string, fed after the program's output up to the key, gives the after-screen.
bool least_reaches(const std::string& output_before, const std::string& least,
                   const Screen& after) {
    Screen got = screen_after(output_before + least);
    for (int i = 0; i < CELLS; i++) {
        if (got.cells[i] == after.cells[i])
            continue;
        if (print_bytes)
            std::printf("    replay differs at (%d, %d): U+%04X fg %d bg %d, wanted U+%04X fg %d "
                        "bg %d\n",
                        i % COLUMNS + 1, i / COLUMNS + 1, unsigned(got.cells[i].glyph),
                        got.cells[i].pen.foreground, got.cells[i].pen.background,
                        unsigned(after.cells[i].glyph), after.cells[i].pen.foreground,
                        after.cells[i].pen.background);
        if (print_bytes) {
            Screen before = screen_after(output_before);
            int row = i / COLUMNS;
            std::string was, want, got_text;
            for (int c = 0; c < COLUMNS; c++) {
                was += utf8(before.cells[row * COLUMNS + c].glyph);
                want += utf8(after.cells[row * COLUMNS + c].glyph);
                got_text += utf8(got.cells[row * COLUMNS + c].glyph);
            }
            std::printf("    was  %s\n    want %s\n    got  %s\n", was.c_str(), want.c_str(),
                        got_text.c_str());
        }
        return false;
    }
    return !after.cursor_visible || (got.cursor == after.cursor && got.cursor_visible);
}

// ---- running the programs ---------------------------------------------------------------------

struct KeyStep {
    const char* name;
    std::string bytes;
};

struct Totals {
    size_t written = 0, least = 0;
    int keys = 0, keys_without_change = 0, replay_failures = 0;
    size_t written_without_change = 0;
    double worst_ratio = 0; // over the keys that change 5 cells or more
    std::string worst_key;
};

std::string escaped(const std::string& bytes) {
    std::string text;
    for (unsigned char byte : bytes) {
        if (byte == 0x1b)
            text += "\\E";
        else if (byte < 0x20 || byte == 0x7f)
            text += "^" + std::string(1, static_cast<char>(byte ^ 0x40));
        else
            text += static_cast<char>(byte);
    }
    return text;
}

void account(Totals& totals, const char* name, const std::string& output_before,
             const std::string& written, const Screen& before, const Screen& after) {
    std::string least = least_string(before, after);
    int changed = cells_changed(before, after);
    bool reached = least_reaches(output_before, least, after);
    if (!reached)
        totals.replay_failures++;
    if (print_each_key)
        std::printf("  %-32s %4d cells %6zu written %6zu least%s\n", name, changed, written.size(),
                    least.size(), reached ? "" : "  (least string FAILED replay)");
    if (print_bytes)
        std::printf("    written %s\n    least   %s\n", escaped(written).c_str(),
                    escaped(least).c_str());
    totals.keys++;
    if (changed == 0) {
        totals.keys_without_change++;
        totals.written_without_change += written.size();
        return;
    }
    totals.written += written.size();
    totals.least += least.size();
    double ratio = least.empty() ? 0 : double(written.size()) / double(least.size());
    if (changed >= 5 && ratio > totals.worst_ratio) {
        totals.worst_ratio = ratio;
        totals.worst_key = name;
    }
}

Totals drive(PtyTerminal& terminal, const std::vector<KeyStep>& steps) {
    Totals totals;
    for (const KeyStep& step : steps) {
        std::string output_before = terminal.output();
        terminal.send(step.bytes);
        terminal.wait_settled(std::chrono::milliseconds(120), std::chrono::milliseconds(3000));
        std::string written = terminal.output().substr(output_before.size());
        account(totals, step.name, output_before, written, screen_after(output_before),
                screen_after(terminal.output()));
    }
    return totals;
}

// The arrows as a terminal in application cursor mode sends them, as both programs ask for.
const std::string UP = "\x1bOA", DOWN = "\x1bOB", RIGHT = "\x1bOC", LEFT = "\x1bOD";
const std::string ESC = "\x1b", ENTER = "\r";

// Open every page, move over every switch and field, leave; the ends without a sensor, so no
// notify question, and without a change, so no save question.
std::vector<KeyStep> wdset_script() {
    std::vector<KeyStep> steps = {{"Enter Sensitivity", ENTER}};
    for (int i = 0; i < 7; i++)
        steps.push_back({"Down on a protection switch", DOWN});
    steps.push_back({"Left turns the first switch on", LEFT});
    steps.push_back({"Right turns it off again", RIGHT});
    steps.push_back({"Right on a switch already off", RIGHT});
    steps.push_back({"Esc from Sensitivity", ESC});
    steps.push_back({"Right to Display", RIGHT});
    steps.push_back({"Enter Display", ENTER});
    steps.push_back({"Down on a display switch", DOWN});
    steps.push_back({"Up on a display switch", UP});
    steps.push_back({"Esc from Display", ESC});
    steps.push_back({"Right to Message", RIGHT});
    steps.push_back({"Enter Message", ENTER});
    steps.push_back({"Esc from Message", ESC});
    steps.push_back({"Right to Exceptions", RIGHT});
    steps.push_back({"Enter Exceptions", ENTER});
    for (int i = 0; i < 11; i++)
        steps.push_back({"Down in Exceptions", DOWN});
    steps.push_back({"Esc from Exceptions", ESC});
    steps.push_back({"Esc (leave question)", ESC});
    steps.push_back({"N to leave question", "N"});
    steps.push_back({"Left to Message", LEFT});
    return steps;
}

std::vector<KeyStep> dialog_script() {
    std::vector<KeyStep> steps;
    for (int i = 0; i < 6; i++)
        steps.push_back({"Down in the list", DOWN});
    steps.push_back({"Space toggles an item", " "});
    for (int i = 0; i < 6; i++)
        steps.push_back({"Up in the list", UP});
    return steps;
}

std::string bench_directory;

PtyOptions wdset_options() {
    PtyOptions options;
    options.argv = {bench_directory + "/wdset"};
    options.environment["WARDEN_DOSVM"] = bench_directory + "/machine";
    options.environment["NO_COLOR"] = std::nullopt;
    options.working_directory = bench_directory;
    return options;
}

PtyOptions dialog_options() {
    PtyOptions options;
    options.argv = {"dialog",
                    "--checklist",
                    "Protection switches",
                    "16",
                    "60",
                    "7",
                    "1",
                    "Low Level Disk I/O Control",
                    "off",
                    "2",
                    "Boot Security",
                    "on",
                    "3",
                    "Abnormal Memory Resident",
                    "on",
                    "4",
                    "Abnormal File Open/Creation",
                    "on",
                    "5",
                    "Partition/Boot Sector Write Protect",
                    "on",
                    "6",
                    "Floppy Disk Boot Virus Check",
                    "on",
                    "7",
                    "Continue Operation Option",
                    "on"};
    options.environment["NO_COLOR"] = std::nullopt;
    options.environment["DIALOGRC"] = std::nullopt;
    return options;
}

PtyOptions cat_options(const std::string& file) {
    PtyOptions options;
    options.argv = {"cat", file};
    return options;
}

// A program's first frame: what it writes until it waits for the first key, and the screen.
struct FirstFrame {
    std::string bytes;
    Screen screen;
};

FirstFrame settle_first_frame(PtyTerminal& terminal) {
    terminal.wait_settled(std::chrono::milliseconds(300), std::chrono::milliseconds(5000));
    return {terminal.output(), screen_after(terminal.output())};
}

// Milliseconds from starting the program to the frame's cells on the screen; -1 if they never
// came.
double time_to_frame(const PtyOptions& options, const Screen& frame) {
    Clock::time_point start = Clock::now();
    PtyTerminal terminal(options);
    bool complete = terminal.wait_until(
        [&] {
            for (int row = 1; row <= ROWS; row++)
                for (int column = 1; column <= COLUMNS; column++) {
                    PtyCell shown = terminal.cell(column, row);
                    if (shown.glyph != frame.cells[(row - 1) * COLUMNS + column - 1].glyph)
                        return false;
                }
            return true;
        },
        std::chrono::milliseconds(5000));
    return complete ? std::chrono::duration<double, std::milli>(Clock::now() - start).count() : -1;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct ProgramFigures {
    const char* name;
    Totals keys;
    size_t first_frame_bytes = 0, first_frame_least = 0;
    bool first_frame_reached = false;
    double frame_ms = 0, cat_ms = 0;
};

void report(const ProgramFigures& p) {
    const Totals& t = p.keys;
    std::printf("%s\n", p.name);
    std::printf("  first frame: %zu bytes, least %zu (%.2fx)%s\n", p.first_frame_bytes,
                p.first_frame_least, double(p.first_frame_bytes) / double(p.first_frame_least),
                p.first_frame_reached ? "" : "  (least string FAILED replay)");
    std::printf("  first complete frame %.2f ms, cat of the same bytes %.2f ms (%.2fx)\n",
                p.frame_ms, p.cat_ms, p.frame_ms / p.cat_ms);
    std::printf("  %d keys: %zu bytes written, least %zu (%.2fx); worst key of 5 cells or more "
                "%.2fx (%s)\n",
                t.keys, t.written, t.least, t.least ? double(t.written) / double(t.least) : 0.0,
                t.worst_ratio, t.worst_key.c_str());
    if (t.keys_without_change)
        std::printf("  %d keys changed no cell and wrote %zu bytes in all\n", t.keys_without_change,
                    t.written_without_change);
    std::printf("  least strings replayed: %d of %d gave the program's screen\n",
                t.keys - t.replay_failures + (p.first_frame_reached ? 1 : 0), t.keys + 1);
}

// The first frame's least: entering the alternate screen as the terminal's smcup does, then the
// least string from the fresh alternate screen to the frame.
size_t first_frame_least(const FirstFrame& frame, bool* reached) {
    const std::string enter = "\033[?1049h";
    Screen fresh = screen_after(enter);
    std::string least = enter + least_string(fresh, frame.screen);
    *reached = least_reaches("", least, frame.screen);
    if (print_bytes)
        std::printf("  first frame\n    written %s\n    least   %s\n", escaped(frame.bytes).c_str(),
                    escaped(least).c_str());
    return least.size();
}

ProgramFigures measure(const char* name, const PtyOptions& options,
                       const std::vector<KeyStep>& script, int runs, bool wdset) {
    ProgramFigures figures{name, {}};
    FirstFrame frame;
    {
        PtyTerminal terminal(options);
        frame = settle_first_frame(terminal);
        figures.keys = drive(terminal, script);
        if (wdset) {
            terminal.send(ESC);
            terminal.wait_settled();
            terminal.send("Y");
            terminal.wait_exit();
        }
    }
    figures.first_frame_bytes = frame.bytes.size();
    figures.first_frame_least = first_frame_least(frame, &figures.first_frame_reached);
    std::string file = bench_directory + "/" + name + ".frame";
    std::ofstream(file, std::ios::binary) << frame.bytes;
    std::vector<double> program_times, cat_times;
    for (int i = 0; i < runs; i++) {
        program_times.push_back(time_to_frame(options, frame.screen));
        cat_times.push_back(time_to_frame(cat_options(file), frame.screen));
    }
    figures.frame_ms = median(program_times);
    figures.cat_ms = median(cat_times);
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 9;
    for (int i = 1; i < argc; i++) {
        if (std::string(argv[i]) == "--keys")
            print_each_key = true;
        else if (std::string(argv[i]) == "--bytes")
            print_each_key = print_bytes = true;
        else
            runs = std::max(1, atoi(argv[i]));
    }
    char pattern[] = "/tmp/screens-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    bench_directory = pattern;
    // A link to the program in a directory of its own keeps WARDEN.CFG there, and a machine
    // without a sensor keeps the run free of questions beyond the leave question.
    if (symlink(WDSET_BINARY, (bench_directory + "/wdset").c_str()) != 0) {
        std::perror("symlink");
        return 1;
    }
    build_distances();
    if (print_each_key)
        std::printf("wdset keys:\n");
    ProgramFigures wdset = measure("wdset", wdset_options(), wdset_script(), runs, true);
    if (print_each_key)
        std::printf("dialog keys:\n");
    ProgramFigures dialog = measure("dialog", dialog_options(), dialog_script(), runs, false);
    std::printf("Bytes against the least string (replayed), and the first frame against cat; "
                "medians of %d runs:\n",
                runs);
    report(wdset);
    report(dialog);
    std::filesystem::remove_all(bench_directory);
    return 0;
}
