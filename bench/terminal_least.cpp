// The least byte string between two screens, and its check by replay (see the header).
#include "terminal_least.h"

#include "pty_terminal.h"

#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <tuple>

namespace terminal_least {

namespace {

const int NEVER = std::numeric_limits<int>::max() / 4;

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

} // namespace

Screen screen_after(const std::string& bytes) {
    Replay replay;
    replay.feed(bytes);
    Screen shot = replay.screen();
    shot.charset = charset_after(bytes);
    return shot;
}

namespace {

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
} // namespace

std::string least_string(const Screen& before, const Screen& after) {
    static const bool distances_built = (build_distances(), true);
    (void)distances_built;
    // The pens that can be in use: the terminal's now, and each of the after-screen's.
    std::vector<Pen> pens = {before.pen};
    for (const Cell& cell : after.cells)
        if (std::find(pens.begin(), pens.end(), cell.pen) == pens.end())
            pens.push_back(cell.pen);
    const int P = static_cast<int>(pens.size());
    // Erase states: 0 nothing erased; e > 0: the rest of the screen erased with the e-th pen of
    // a blank of the after-screen (no other erase can leave a cell right).
    std::vector<int> blank_pens;
    for (const Cell& cell : after.cells) {
        int pen = static_cast<int>(std::find(pens.begin(), pens.end(), cell.pen) - pens.begin());
        if (cell.glyph == U' ' &&
            std::find(blank_pens.begin(), blank_pens.end(), pen) == blank_pens.end())
            blank_pens.push_back(pen);
    }
    const int E = static_cast<int>(blank_pens.size()) + 1;
    auto erased_state_of = [&](int pen) {
        return 1 + static_cast<int>(std::find(blank_pens.begin(), blank_pens.end(), pen) -
                                    blank_pens.begin());
    };
    auto needed = [&](int cell, int erased) {
        if (erased == 0)
            return after.cells[cell] != before.cells[cell];
        return after.cells[cell] != Cell{U' ', pens[blank_pens[erased - 1]]};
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
    // Few of them are ever reached, so each position keeps only its reached ones.
    const long long PER_POSITION = 2LL * P * CHARSETS * E;
    auto index = [&](int position, bool waiting, int pen, int charset, int erased) {
        return position * PER_POSITION + ((waiting * P + pen) * CHARSETS + charset) * E + erased;
    };
    struct Entry {
        int cost = NEVER;
        long long from = -1;
        std::string step;
    };
    std::vector<std::map<long long, Entry>> states(CELLS + 1);
    auto entry = [&](long long state) -> Entry& { return states[state / PER_POSITION][state]; };
    int best_end = NEVER;
    std::string best_end_bytes;
    long long best_end_state = -1;

    auto reach = [&](long long target, int value, long long source, std::string bytes) {
        Entry& e = entry(target);
        if (value < e.cost) {
            e.cost = value;
            e.from = source;
            e.step = std::move(bytes);
        }
    };
    auto finish = [&](const Cursor& cursor, int value, long long source, const std::string& first) {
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
                       int value, long long source, const std::string& first) {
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
        std::string erase = pen_change(before.pen, pens[blank_pens[e - 1]]) + "\033[2J";
        move_on(start, 0, blank_pens[e - 1], before.charset, e, 0, -1, erase);
    }

    for (int position = 0; position < CELLS; position++) {
        // The states with nothing erased first: an erase of the rest of the screen reaches the
        // erased ones at the same position.
        for (int pass = 0; pass < 2; pass++) {
            std::vector<std::pair<long long, int>> here_states;
            for (const auto& [state, e] : states[position]) {
                int erased = static_cast<int>(state % E);
                if ((erased == 0) == (pass == 0))
                    here_states.push_back({state, e.cost});
            }
            for (const auto& [here, value] : here_states) {
                long long key = here % PER_POSITION;
                int erased = static_cast<int>(key % E);
                int charset = static_cast<int>(key / E % CHARSETS);
                int pen = static_cast<int>(key / E / CHARSETS % P);
                int waiting = static_cast<int>(key / E / CHARSETS / P);
                Cursor cursor{waiting ? position - 1 : position, waiting != 0};
                const Cell& cell = after.cells[position];
                int cell_pen = pen_of(cell.pen);
                int row_end = position - position % COLUMNS + COLUMNS;
                // Print the cell, in either character set, then perhaps repeat it.
                for (int set : {PLAIN, DRAWING}) {
                    std::string glyph = glyph_bytes(cell.glyph, set);
                    if (glyph.empty())
                        continue;
                    std::string bytes =
                        pen_change(pens[pen], cell.pen) + charset_change(charset, set) + glyph;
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
                    while (position + blanks < row_end && after.cells[position + blanks] == cell)
                        blanks++;
                    for (int count = 1; count <= blanks; count++)
                        move_on(cursor, position + count, cell_pen, charset, erased, value, here,
                                pen_bytes + csi(number(count, 1), 'X'));
                    if (position + blanks == row_end)
                        move_on(cursor, row_end, cell_pen, charset, erased, value, here,
                                pen_bytes + csi("", 'K'));
                    if (erased == 0)
                        move_on(cursor, position, cell_pen, charset, erased_state_of(cell_pen),
                                value, here, pen_bytes + csi("", 'J'));
                }
                // Leave right cells alone and move on to the next wrong one.
                if (!needed(position, erased))
                    move_on(cursor, position, pen, charset, erased, value, here, "");
            }
        }
    }
    for (const auto& [state, e] : states[CELLS]) {
        int waiting = static_cast<int>(state % PER_POSITION / E / CHARSETS / P);
        finish(Cursor{CELLS - 1, waiting != 0}, e.cost, state, "");
    }

    std::string bytes = best_end_bytes;
    for (long long state = best_end_state; state >= 0;) {
        const Entry& e = entry(state);
        bytes = e.step + bytes;
        state = e.from;
    }
    return bytes;
}

namespace {

// ---- checking a least string ------------------------------------------------------------------

} // namespace

int cells_changed(const Screen& before, const Screen& after) {
    int count = 0;
    for (int i = 0; i < CELLS; i++)
        count += before.cells[i] != after.cells[i];
    return count;
}

namespace {

// Whether the least string, fed after the program's output up to the key, gives the after-screen.
} // namespace

bool least_reaches(const std::string& output_before, const std::string& least, const Screen& after,
                   bool report) {
    Screen got = screen_after(output_before + least);
    for (int i = 0; i < CELLS; i++) {
        if (got.cells[i] == after.cells[i])
            continue;
        if (report)
            std::printf("    replay differs at (%d, %d): U+%04X fg %d bg %d, wanted U+%04X fg %d "
                        "bg %d\n",
                        i % COLUMNS + 1, i / COLUMNS + 1, unsigned(got.cells[i].glyph),
                        got.cells[i].pen.foreground, got.cells[i].pen.background,
                        unsigned(after.cells[i].glyph), after.cells[i].pen.foreground,
                        after.cells[i].pen.background);
        if (report) {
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

namespace {} // namespace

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

namespace {} // namespace

} // namespace terminal_least
