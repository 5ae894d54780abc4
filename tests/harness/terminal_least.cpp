// SPDX-License-Identifier: MIT
// The least byte string between two screens, and its check by replay (see the header).
#include "terminal_least.h"

#include "pty_terminal.h"
#include "terminal_replay.h"

#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <queue>
#include <stdexcept>
#include <unordered_map>

// terminfo's lookup, declared here: <term.h> defines every capability's name as a macro.
extern "C" int setupterm(const char* term, int file, int* error);
extern "C" char* tigetstr(const char* name);

namespace terminal_least {

// ---- what shows -------------------------------------------------------------------------------

Cell shown(const Cell& cell) {
    if (cell.glyph != U' ' || cell.pen.underline)
        return cell;
    // A blank shows only the colour behind it: the background, or the foreground reversed.
    Cell blank{U' ', Pen{}};
    if (!cell.pen.reverse) {
        blank.pen.background = cell.pen.background;
    } else if (cell.pen.foreground >= 0 && !cell.pen.bold) {
        blank.pen.background = cell.pen.foreground;
    } else {
        blank.pen.reverse = true;
        blank.pen.foreground = cell.pen.foreground;
        blank.pen.bold = cell.pen.bold;
    }
    return blank;
}

bool shows_same(const Cell& a, const Cell& b) {
    return shown(a) == shown(b);
}

// ---- the replay through libvterm --------------------------------------------------------------

namespace {

const int NEVER = std::numeric_limits<int>::max() / 4;
// The states kept at each cell by the narrow search that bounds the full one.
const size_t NARROW_BEAM = 64;

int colour_index(const VTermColor& colour, bool is_default) {
    if (is_default || !VTERM_COLOR_IS_INDEXED(&colour))
        return -1;
    return colour.indexed.idx;
}

// The harness's replay screen (libvterm through the replay, which carries out what libvterm does
// not as xterm does), read with the terminal's own colour indices and with the pen it writes with.
class Replay {
  public:
    Replay(int columns, int rows) : replay_(columns, rows, TerminalReplay()) {}

    void feed(const std::string& bytes) { replay_.feed(bytes); }

    Screen screen() const {
        Screen shot;
        shot.columns = replay_.columns();
        shot.rows = replay_.rows();
        VTermScreen* cells = vterm_obtain_screen(replay_.vterm());
        for (int row = 0; row < shot.rows; row++) {
            for (int column = 0; column < shot.columns; column++) {
                VTermScreenCell raw{};
                vterm_screen_get_cell(cells, VTermPos{row, column}, &raw);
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
        VTermState* state = vterm_obtain_state(replay_.vterm());
        VTermPos position;
        vterm_state_get_cursorpos(state, &position);
        shot.cursor = position.row * shot.columns + position.col;
        shot.cursor_visible = replay_.cursor_visible();
        shot.cursor_shape = replay_.cursor_shape();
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
    ReplayScreen replay_;
};

// libvterm does not tell its character set; the last designation of G0 in the output does.
int charset_after(const std::string& bytes) {
    size_t drawing = bytes.rfind("\033(0"), plain = bytes.rfind("\033(B");
    return drawing != std::string::npos && (plain == std::string::npos || drawing > plain) ? DRAWING
                                                                                           : PLAIN;
}

} // namespace

Screen screen_after(const std::string& bytes, int columns, int rows) {
    Replay replay(columns, rows);
    replay.feed(bytes);
    Screen shot = replay.screen();
    shot.charset = charset_after(bytes);
    return shot;
}

// ---- the operations and their bytes -----------------------------------------------------------

namespace {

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
    if (colour < 16)
        return std::to_string((background ? 100 : 90) + colour - 8);
    return (background ? "48;5;" : "38;5;") + std::to_string(colour);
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

// The entry's acsc: pairs of a VT100 line-drawing name and the terminal's character for it.
const std::string& acs_map() {
    static const std::string map = [] {
        int error = 0;
        if (setupterm("xterm-256color", -1, &error) != 0)
            return std::string();
        char* acsc = tigetstr("acsc");
        return acsc != nullptr && acsc != reinterpret_cast<char*>(-1) ? std::string(acsc)
                                                                      : std::string();
    }();
    return map;
}

// What the VT100 line-drawing set shows for a name.
char32_t vt100_glyph(char name) {
    static const std::map<char, char32_t> set = {
        {'`', U'◆'}, {'a', U'▒'}, {'f', U'°'}, {'g', U'±'}, {'j', U'┘'}, {'k', U'┐'}, {'l', U'┌'},
        {'m', U'└'}, {'n', U'┼'}, {'o', U'⎺'}, {'p', U'⎻'}, {'q', U'─'}, {'r', U'⎼'}, {'s', U'⎽'},
        {'t', U'├'}, {'u', U'┤'}, {'v', U'┴'}, {'w', U'┬'}, {'x', U'│'}, {'y', U'≤'}, {'z', U'≥'},
        {'{', U'π'}, {'|', U'≠'}, {'}', U'£'}, {'~', U'·'}};
    auto found = set.find(name);
    return found != set.end() ? found->second : 0;
}

// The byte that prints the glyph in the line-drawing set, or 0.
char drawing_byte(char32_t glyph) {
    const std::string& map = acs_map();
    for (size_t i = 0; i + 1 < map.size(); i += 2)
        if (vt100_glyph(map[i]) == glyph)
            return map[i + 1];
    return 0;
}

std::string charset_change(int from, int to) {
    if (from == to)
        return "";
    return to == DRAWING ? "\033(0" : "\033(B";
}

// The glyph's bytes in a character set, or empty when it is not printed there.
std::string glyph_bytes(char32_t glyph, int charset) {
    if (charset == DRAWING) {
        char byte = drawing_byte(glyph);
        return byte ? std::string(1, byte) : "";
    }
    return utf8_of(glyph);
}

// The blanks an erase makes with the pen, or false when it may not erase: where its background is
// not the terminal's own (the erase would be bce, which not every terminal claiming an entry
// does: GNU screen under an xterm entry erases in its own background), or where the blanks would
// not show as its background everywhere (a reversed or underlined pen).
bool erase_blank(const Pen& pen, Cell* blank) {
    if (pen.reverse || pen.underline || pen.background >= 0)
        return false;
    *blank = shown(Cell{U' ', pen});
    return true;
}

} // namespace

char32_t drawing_glyph(char byte) {
    const std::string& map = acs_map();
    for (size_t i = 0; i + 1 < map.size(); i += 2)
        if (map[i + 1] == byte)
            return vt100_glyph(map[i]);
    return 0;
}

// ---- cursor distances -------------------------------------------------------------------------

namespace {

// The shortest paths over moves along one axis: every pair of positions, with the moves.
struct AxisPaths {
    int size = 0;
    std::vector<int> cost;          // [from * size + to]
    std::vector<std::string> moves; // the byte string of that path

    void build(int positions,
               const std::function<void(int, std::vector<std::pair<int, std::string>>&)>& edges) {
        size = positions;
        cost.assign(size * size, NEVER);
        moves.assign(size * size, "");
        for (int from = 0; from < size; from++) {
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

// Where the cursor is: a cell, or waiting to wrap after the last column of a row.
struct Cursor {
    int cell;
    bool waiting;
};

// The cursor moves of one screen size.
class Moves {
  public:
    Moves(int columns, int rows) : columns_(columns), rows_(rows) {
        columns_paths_.build(columns, [&](int c, std::vector<std::pair<int, std::string>>& out) {
            out.push_back({0, "\r"});
            if (c > 0)
                out.push_back({c - 1, "\b"});
            out.push_back({std::min(columns - 1, (c / 8 + 1) * 8), "\t"});
            for (int n = 1; c > 0 && (c - 1) / 8 - (n - 1) >= 0; n++)
                out.push_back({((c - 1) / 8 - (n - 1)) * 8, csi(number(n, 1), 'Z')});
            for (int to = 0; to < columns; to++) {
                if (to > c)
                    out.push_back({to, csi(number(to - c, 1), 'C')});
                if (to < c)
                    out.push_back({to, csi(number(c - to, 1), 'D')});
                out.push_back({to, column_address(to)});
            }
        });
        rows_paths_.build(rows, [&](int r, std::vector<std::pair<int, std::string>>& out) {
            for (int to = 0; to < rows; to++)
                if (to != r)
                    out.push_back({to, vertical_step(r, to)});
        });
        int cells = columns * rows;
        address_cost_.assign(cells, NEVER);
        address_moves_.assign(cells, "");
        for (int target = 0; target < cells; target++) {
            for (int ur = 0; ur < rows; ur++) {
                for (int uc = 0; uc < columns; uc++) {
                    std::string address = full_address(ur, uc);
                    int cost = static_cast<int>(address.size()) + along(ur, uc, target);
                    if (cost < address_cost_[target]) {
                        address_cost_[target] = cost;
                        address_moves_[target] = address + along_moves(ur, uc, target);
                    }
                }
            }
        }
    }

    // The cheapest move between two cursor places, and its bytes.
    int distance(const Cursor& from, int to, std::string* moves) const {
        int fr = from.cell / columns_, fc = from.cell % columns_;
        int best = address_cost_[to];
        std::string best_moves = address_moves_[to];
        auto consider = [&](int cost, const std::string& bytes) {
            if (cost < best) {
                best = cost;
                best_moves = bytes;
            }
        };
        if (!from.waiting) {
            consider(along(fr, fc, to), along_moves(fr, fc, to));
        } else {
            // A wait to wrap is ended by CR, an absolute column or a vertical move.
            consider(1 + along(fr, 0, to), "\r" + along_moves(fr, 0, to));
            for (int column = 0; column < columns_; column++) {
                std::string step = column_address(column);
                consider(static_cast<int>(step.size()) + along(fr, column, to),
                         step + along_moves(fr, column, to));
            }
            for (int row = 0; row < rows_; row++) {
                std::string step =
                    row == fr ? csi(number(row + 1, 1), 'd') : vertical_step(fr, row);
                consider(static_cast<int>(step.size()) + along(row, fc, to),
                         step + along_moves(row, fc, to));
            }
        }
        if (moves)
            *moves = best_moves;
        return best;
    }

  private:
    std::string column_address(int column) const { return csi(number(column + 1, 1), 'G'); }
    std::string full_address(int row, int column) const {
        std::string parameters = number(row + 1, 1);
        if (column != 0)
            parameters += ";" + std::to_string(column + 1);
        return csi(parameters, 'H');
    }
    // The shortest single vertical move from one row to another (LF and RI never scroll here).
    std::string vertical_step(int from, int to) const {
        std::vector<std::string> ways = {csi(number(to + 1, 1), 'd')};
        if (to == from + 1)
            ways.push_back("\n");
        if (to == from - 1)
            ways.push_back("\033M");
        ways.push_back(to > from ? csi(number(to - from, 1), 'B') : csi(number(from - to, 1), 'A'));
        return *std::min_element(ways.begin(), ways.end(),
                                 [](auto& a, auto& b) { return a.size() < b.size(); });
    }
    // Vertical and horizontal moves commute: a row path and a column path.
    int along(int row, int column, int to) const {
        return rows_paths_.at(row, to / columns_) + columns_paths_.at(column, to % columns_);
    }
    std::string along_moves(int row, int column, int to) const {
        return rows_paths_.path(row, to / columns_) + columns_paths_.path(column, to % columns_);
    }

    int columns_, rows_;
    AxisPaths columns_paths_, rows_paths_;
    std::vector<int> address_cost_;
    std::vector<std::string> address_moves_;
};

const Moves& moves_for(int columns, int rows) {
    static std::map<std::pair<int, int>, std::unique_ptr<Moves>> built;
    auto& moves = built[{columns, rows}];
    if (!moves)
        moves = std::make_unique<Moves>(columns, rows);
    return *moves;
}

std::string show_cursor_bytes(const Screen& from, const Screen& to) {
    std::string bytes;
    if (from.cursor_visible != to.cursor_visible)
        bytes += to.cursor_visible ? "\033[?25h" : "\033[?25l";
    if (to.cursor_visible && from.cursor_shape != to.cursor_shape)
        bytes += "\033[" + std::to_string(to.cursor_shape == 2 ? 3 : 1) + " q";
    return bytes;
}

// ---- the least string -------------------------------------------------------------------------

// The dynamic programme of one pair of screens.
class Least {
  public:
    Least(const Screen& before, const Screen& after)
        : before_(before), after_(after), columns_(after.columns),
          cells_(after.columns * after.rows), moves_(moves_for(after.columns, after.rows)) {
        for (const Cell& cell : after.cells)
            target_.push_back(shown(cell));
        for (const Cell& cell : before.cells)
            start_.push_back(shown(cell));
        gather_pens();
        count_printing_left();
    }

    // The cheapest string, searched over every state (`beam` 0), or only over the `beam` cheapest
    // states at each cell, which gives a string of the model but not always the cheapest. States
    // whose cost and the least the rest can cost exceed `bound` are left out.
    struct Found {
        std::string bytes;
        int cost;
    };
    Found run(size_t beam, int bound);

  private:
    // A state: the first cell not settled (`position`, kept apart), the cursor, the pen, the
    // character set, the pen the rest of the screen was erased with (-1: not erased), and whether
    // it was erased at this cell.
    struct State {
        int cursor;
        bool waiting;
        int pen, charset, erased, erased_here;
        unsigned long long key() const {
            return ((((static_cast<unsigned long long>(cursor) * 2 + waiting) * 1024 + pen) * 2 +
                     charset) *
                        1025 +
                    (erased + 1)) *
                       2 +
                   erased_here;
        }
    };
    struct Entry {
        int cost = NEVER;
        State state{};
        int from_position = -1;
        unsigned long long from_key = 0;
        std::string step;
    };

    void gather_pens();
    void count_printing_left();
    // No string from the state on can cost less: each cell from `position` on that shows a glyph
    // (or an underline) and is not so yet takes at least its glyph's bytes in the cheaper set, as
    // only printing makes it.
    int least_left(int position, const State& s) const {
        return (s.erased < 0 ? printing_left_unerased_ : printing_left_erased_)[position];
    }
    int pen_index(const Pen& pen) const {
        return static_cast<int>(std::find(pens_.begin(), pens_.end(), pen) - pens_.begin());
    }
    const Cell& base(int cell, int erased) const {
        return erased < 0 ? start_[cell] : erase_blanks_[erased];
    }
    bool needed(int cell, const State& s) const { return base(cell, s.erased) != target_[cell]; }
    int row_end(int cell) const { return cell - cell % columns_ + columns_; }
    template <class Bytes>
    void reach(int position, State state, int cost, int from_position, unsigned long long from_key,
               const Bytes& bytes);
    void expand(int position, const Entry& here);
    static void keep_cheapest(std::unordered_map<unsigned long long, Entry>& states, size_t beam);
    // The wanted blanks of an erasing pen from a cell on within its row.
    int blank_run(int pen, int cell) {
        std::vector<int>& runs = blank_runs_[pen];
        if (runs.empty()) {
            runs.assign(cells_ + 1, 0);
            for (int c = cells_ - 1; c >= 0; c--)
                runs[c] = target_[c] == erase_blanks_[pen]
                              ? 1 + ((c + 1) % columns_ == 0 ? 0 : runs[c + 1])
                              : 0;
        }
        return runs[cell];
    }
    // A pen worth trying for a blank: the one now, one of the screens' own, or either of the one
    // now and the reset's changed only as the blank shows.
    bool worth(int pen, int from) const {
        return pen == from || pen < given_ ||
               pens_[pen] == with_background(pens_[from], pens_[pen]) ||
               pens_[pen] == with_background(Pen{}, pens_[pen]);
    }
    static Pen with_background(Pen pen, const Pen& like) {
        pen.background = like.background;
        pen.reverse = like.reverse;
        pen.underline = like.underline;
        if (like.reverse) {
            pen.foreground = like.foreground;
            pen.bold = like.bold;
        }
        return pen;
    }

    const Screen &before_, &after_;
    int columns_, cells_;
    const Moves& moves_;
    std::vector<Cell> target_, start_;
    std::vector<Pen> pens_;
    std::map<int, std::vector<int>> blank_runs_;
    std::vector<int> last_wanted_;   // by pen: the last cell that wants its erased blank, or -1
    std::vector<int> pen_cost_;      // the bytes of the change between two pens, by index pair
    int given_ = 0;                  // the pens before this index are the screens' own
    std::vector<int> erase_pens_;    // the pens the erasing operations may run with
    std::vector<Cell> erase_blanks_; // by pen index: the blank an erase with it makes
    std::vector<std::vector<int>> printing_pens_; // by cell: the pens that print it as it shows
    // By cell: the bytes the printing of the cells from there on takes at least, where the rest
    // is as the before-screen left it, and where it was erased.
    std::vector<int> printing_left_unerased_, printing_left_erased_;
    int bound_ = NEVER;
    std::vector<std::unordered_map<unsigned long long, Entry>> states_;
    std::priority_queue<std::pair<int, unsigned long long>,
                        std::vector<std::pair<int, unsigned long long>>, std::greater<>>
        queue_;
};

// The pens that can be in use: the terminal's now, each of the after-screen's, and for each
// colour a blank shows, each of those pens changed as little as makes a blank show that colour (a
// blank shows only the colour behind it, so it may be printed or erased with any of them).
void Least::gather_pens() {
    pens_.push_back(before_.pen);
    auto add = [&](const Pen& pen) {
        if (std::find(pens_.begin(), pens_.end(), pen) == pens_.end())
            pens_.push_back(pen);
    };
    add(Pen{}); // the reset's
    for (const Cell& cell : after_.cells)
        add(cell.pen);
    std::vector<Cell> blanks;
    for (const Cell& cell : target_)
        if (cell.glyph == U' ' && !cell.pen.underline &&
            std::find(blanks.begin(), blanks.end(), cell) == blanks.end())
            blanks.push_back(cell);
    const size_t given = pens_.size();
    given_ = static_cast<int>(given);
    for (const Cell& blank : blanks) {
        for (size_t i = 0; i < given; i++) {
            Pen pen = pens_[i];
            pen.underline = false;
            if (blank.pen.reverse) {
                pen.reverse = true;
                pen.foreground = blank.pen.foreground;
                pen.bold = blank.pen.bold;
                add(pen);
                continue;
            }
            Pen plain = pen;
            plain.background = blank.pen.background;
            plain.reverse = false;
            add(plain);
            if (blank.pen.background >= 0) {
                pen.foreground = blank.pen.background;
                pen.reverse = true;
                pen.bold = false;
                add(pen);
            }
        }
    }
    for (const Pen& from : pens_)
        for (const Pen& to : pens_)
            pen_cost_.push_back(static_cast<int>(pen_change(from, to).size()));
    erase_blanks_.resize(pens_.size());
    for (size_t i = 0; i < pens_.size(); i++)
        if (erase_blank(pens_[i], &erase_blanks_[i]))
            erase_pens_.push_back(static_cast<int>(i));
    last_wanted_.assign(pens_.size(), -1);
    for (int pen : erase_pens_)
        for (int cell = 0; cell < cells_; cell++)
            if (target_[cell] == erase_blanks_[pen])
                last_wanted_[pen] = cell;
    printing_pens_.resize(cells_);
    for (int cell = 0; cell < cells_; cell++)
        for (size_t i = 0; i < pens_.size(); i++)
            if (shown(Cell{target_[cell].glyph, pens_[i]}) == target_[cell])
                printing_pens_[cell].push_back(static_cast<int>(i));
}

void Least::count_printing_left() {
    printing_left_unerased_.assign(cells_ + 1, 0);
    printing_left_erased_.assign(cells_ + 1, 0);
    for (int cell = cells_ - 1; cell >= 0; cell--) {
        const Cell& wanted = target_[cell];
        int bytes = 0;
        if (wanted.glyph != U' ' || wanted.pen.underline) {
            bytes = static_cast<int>(glyph_bytes(wanted.glyph, PLAIN).size());
            if (!glyph_bytes(wanted.glyph, DRAWING).empty())
                bytes = 1;
        }
        printing_left_erased_[cell] = printing_left_erased_[cell + 1] + bytes;
        printing_left_unerased_[cell] =
            printing_left_unerased_[cell + 1] + (start_[cell] != wanted ? bytes : 0);
    }
}

// Reaches a state at a cost; its bytes are only made where that is the cheapest way there yet.
template <class Bytes>
void Least::reach(int position, State state, int cost, int from_position,
                  unsigned long long from_key, const Bytes& bytes) {
    if (position != from_position)
        state.erased_here = 0;
    if (cost + least_left(position, state) > bound_)
        return;
    unsigned long long key = state.key();
    Entry& entry = states_[position][key];
    if (cost >= entry.cost)
        return;
    entry.cost = cost;
    entry.state = state;
    entry.from_position = from_position;
    entry.from_key = from_key;
    entry.step = bytes();
    if (position == from_position)
        queue_.push({cost, key});
}

namespace {

int counted_size(int count) {
    return 3 + (count == 1 ? 0 : static_cast<int>(std::to_string(count).size()));
}

} // namespace

void Least::expand(int position, const Entry& here) {
    const State& s = here.state;
    const unsigned long long key = s.key();
    const int end = row_end(position);
    const Cursor cursor{s.cursor, s.waiting};
    const int pens = static_cast<int>(pens_.size());
    auto pen_bytes = [&](int pen) { return pen_change(pens_[s.pen], pens_[pen]); };
    auto next_state = [&](int cursor_cell, bool waiting, int pen, int charset) {
        State n = s;
        n.cursor = cursor_cell;
        n.waiting = waiting;
        n.pen = pen;
        n.charset = charset;
        return n;
    };

    // Leave a cell that shows right as it is.
    if (!needed(position, s))
        reach(position + 1, next_state(s.cursor, s.waiting, s.pen, s.charset), here.cost, position,
              key, [] { return std::string(); });

    // The move here; a cursor waiting to wrap prints at the next row's first cell by itself.
    std::string to_here;
    if (s.cursor == position ? s.waiting : !(s.waiting && position == s.cursor + 1))
        moves_.distance(cursor, position, &to_here);
    const int move = static_cast<int>(to_here.size());

    // Print the cell, in either character set, with any pen that shows it right.
    const char32_t glyph = target_[position].glyph;
    for (int set : {PLAIN, DRAWING}) {
        const std::string bytes_of_glyph = glyph_bytes(glyph, set);
        if (bytes_of_glyph.empty())
            continue;
        for (int pen : printing_pens_[position]) {
            if (!worth(pen, s.pen))
                continue; // another pen for a blank: the screens' own, or the one now changed
            const int printed_cost = here.cost + move + pen_cost_[s.pen * pens + pen] +
                                     (set != s.charset ? 3 : 0) +
                                     static_cast<int>(bytes_of_glyph.size());
            auto printed = [&] {
                return to_here + pen_bytes(pen) + charset_change(s.charset, set) + bytes_of_glyph;
            };
            auto land = [&](int last, int cost, const auto& bytes) {
                bool at_row_end = (last + 1) % columns_ == 0;
                reach(last + 1, next_state(at_row_end ? last : last + 1, at_row_end, pen, set),
                      cost, position, key, bytes);
            };
            land(position, printed_cost, printed);
        }
    }

    if (s.waiting || s.erased_here)
        return; // nothing is erased at a cursor waiting to wrap, or twice at a cell

    // Erase from here: some characters or the rest of the line (the cursor stays), at a row's
    // start from there to a column the cursor goes to; the blanks they make are final. Or the
    // rest of the screen, or all of it from its first cell (the cursor stays).
    for (int pen : erase_pens_) {
        if (!worth(pen, s.pen))
            continue;
        const int base_cost = here.cost + pen_cost_[s.pen * pens + pen];
        State n = s;
        n.pen = pen;
        n.cursor = position;
        const int blanks = blank_run(pen, position); // the wanted blanks from here in the row
        // Each erase ends with the wanted blanks, or where a stretch of wrong cells among them
        // ends (erasing right cells as well is never dearer than stopping before them).
        auto stops = [&](int after) {
            return after == position + blanks || (needed(after - 1, s) && !needed(after, s));
        };
        for (int count = 1; count <= blanks; count++)
            if (stops(position + count))
                reach(position + count, n, base_cost + move + counted_size(count), position, key,
                      [&] { return to_here + pen_bytes(pen) + csi(number(count, 1), 'X'); });
        if (position + blanks == end)
            reach(end, n, base_cost + move + 3, position, key,
                  [&] { return to_here + pen_bytes(pen) + csi("", 'K'); });
        if (position % columns_ == 0) {
            for (int column = 0; column < blanks; column++) {
                if (!stops(position + column + 1))
                    continue;
                State left = n;
                left.cursor = position + column;
                int there = moves_.distance(cursor, position + column, nullptr);
                reach(position + column + 1, left, base_cost + there + 4, position, key, [&] {
                    std::string moves;
                    moves_.distance(cursor, position + column, &moves);
                    return moves + pen_bytes(pen) + csi("1", 'K');
                });
            }
        }
        // Erasing the rest, or all of it from the first cell, is only worth it where its blank
        // is wanted here or after.
        if (last_wanted_[pen] < position)
            continue;
        State all = n;
        all.erased = pen;
        all.erased_here = 1;
        reach(position, all, base_cost + move + 3, position, key,
              [&] { return to_here + pen_bytes(pen) + csi("", 'J'); });
        if (position == 0) {
            all.cursor = s.cursor;
            reach(position, all, base_cost + 4, position, key,
                  [&] { return pen_bytes(pen) + csi("2", 'J'); });
        }
    }
}

Least::Found Least::run(size_t beam, int bound) {
    bound_ = bound;
    states_.resize(cells_ + 1);
    State start{before_.cursor, false, 0, before_.charset, -1, 0};
    reach(0, start, 0, 0, 0, [] { return std::string(); });
    for (int position = 0; position < cells_; position++) {
        if (beam)
            keep_cheapest(states_[position], beam);
        if (position > 0)
            for (auto& [key, entry] : states_[position])
                queue_.push({entry.cost, key});
        // A state is left out where one expanded before it differs only by the cursor, the pen
        // and the character set, and can move and change them for no more than the difference in
        // cost (the cheapest move or change from there is never dearer than through them).
        std::unordered_map<unsigned long long, std::vector<std::pair<int, State>>> expanded;
        while (!queue_.empty()) {
            auto [cost, key] = queue_.top();
            queue_.pop();
            const Entry& entry = states_[position][key];
            if (cost != entry.cost)
                continue;
            Entry here = entry; // expanding may add states at this position
            const State& s = here.state;
            State apart = s;
            apart.cursor = apart.pen = apart.charset = 0;
            apart.waiting = false;
            auto& others = expanded[apart.key()];
            bool dominated = false;
            for (const auto& [other_cost, other] : others) {
                if (s.waiting)
                    break;
                int through = other_cost + pen_cost_[other.pen * pens_.size() + s.pen] +
                              (other.charset != s.charset ? 3 : 0);
                if (through <= cost &&
                    through + moves_.distance(Cursor{other.cursor, other.waiting}, s.cursor,
                                              nullptr) <=
                        cost) {
                    dominated = true;
                    break;
                }
            }
            if (dominated)
                continue;
            others.push_back({cost, s});
            expand(position, here);
        }
        states_[position].rehash(0);
    }
    // The end: the cursor where the program left it, shown as it shows it.
    int best = NEVER;
    unsigned long long best_key = 0;
    std::string best_tail;
    for (const auto& [key, entry] : states_[cells_]) {
        std::string tail;
        if (after_.cursor_visible && (entry.state.waiting || entry.state.cursor != after_.cursor))
            moves_.distance(Cursor{entry.state.cursor, entry.state.waiting}, after_.cursor, &tail);
        tail += show_cursor_bytes(before_, after_);
        int total = entry.cost + static_cast<int>(tail.size());
        if (total < best) {
            best = total;
            best_key = key;
            best_tail = tail;
        }
    }
    if (best == NEVER) // the bound was not reached: it did not come from a string of the model
        throw std::logic_error("the least found no string within its bound");
    std::string bytes = best_tail;
    int position = cells_;
    unsigned long long key = best_key;
    for (;;) {
        const Entry& entry = states_[position][key];
        if (position == 0 && entry.from_position == 0 && entry.step.empty() && entry.cost == 0)
            break;
        bytes = entry.step + bytes;
        position = entry.from_position;
        key = entry.from_key;
    }
    return {bytes, best};
}

void Least::keep_cheapest(std::unordered_map<unsigned long long, Entry>& states, size_t beam) {
    if (states.size() <= beam)
        return;
    std::vector<std::pair<int, unsigned long long>> ranked;
    for (const auto& [key, entry] : states)
        ranked.push_back({entry.cost, key});
    std::nth_element(ranked.begin(), ranked.begin() + static_cast<long>(beam), ranked.end());
    for (auto left_out = ranked.begin() + static_cast<long>(beam); left_out != ranked.end();
         ++left_out)
        states.erase(left_out->second);
}

} // namespace

// A narrow search first finds a string of the model, whose cost bounds the full search: a state
// that cannot end as cheaply is never on the cheapest way.
std::string least_string(const Screen& before, const Screen& after) {
    const int reachable = Least(before, after).run(NARROW_BEAM, NEVER).cost;
    return Least(before, after).run(0, reachable).bytes;
}

// ---- checking a string ------------------------------------------------------------------------

int cells_changed(const Screen& before, const Screen& after) {
    int count = 0;
    for (size_t i = 0; i < after.cells.size(); i++)
        count += !shows_same(before.cells[i], after.cells[i]);
    return count;
}

bool least_reaches(const std::string& output_before, const std::string& bytes, const Screen& after,
                   bool report) {
    Screen got = screen_after(output_before + bytes, after.columns, after.rows);
    for (size_t i = 0; i < after.cells.size(); i++) {
        if (shows_same(got.cells[i], after.cells[i]))
            continue;
        if (report) {
            int column = static_cast<int>(i) % after.columns,
                row = static_cast<int>(i) / after.columns;
            std::printf("    replay differs at (%d, %d): U+%04X fg %d bg %d, wanted U+%04X fg %d "
                        "bg %d\n",
                        column + 1, row + 1, unsigned(got.cells[i].glyph),
                        got.cells[i].pen.foreground, got.cells[i].pen.background,
                        unsigned(after.cells[i].glyph), after.cells[i].pen.foreground,
                        after.cells[i].pen.background);
            Screen before = screen_after(output_before, after.columns, after.rows);
            std::string was, want, got_text;
            for (int c = 0; c < after.columns; c++) {
                was += utf8_of(before.cells[row * after.columns + c].glyph);
                want += utf8_of(after.cells[row * after.columns + c].glyph);
                got_text += utf8_of(got.cells[row * after.columns + c].glyph);
            }
            std::printf("    was  %s\n    want %s\n    got  %s\n", was.c_str(), want.c_str(),
                        got_text.c_str());
        }
        return false;
    }
    return !after.cursor_visible || (got.cursor == after.cursor && got.cursor_visible);
}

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

} // namespace terminal_least
