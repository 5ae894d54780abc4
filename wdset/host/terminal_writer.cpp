// The writer: one pass over the rows, each run of changed cells reached by the cheapest way in
// bytes, its cells printed with the fewest pen changes, repeats and blanks folded into the
// terminal's repeat and erase commands where those are shorter.
#include "terminal_writer.h"

#include "console.h"
#include "terminal_glyphs.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The PC colour numbers (blue 1, red 4, ...) in the terminal's ANSI order (red 1, blue 4, ...).
const int ansi_of_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Writer {
    const WriterSettings& settings;
    const TerminalCapabilities& caps;
    TerminalShown& shown;
    const TextScreen& model;
    std::string& out;
};

// ---- pens -------------------------------------------------------------------------------------

// The terminal rendition of a PC attribute byte: foreground in bits 0 to 3, background in 4 to 6,
// blink in bit 7. Without colours it is drawn as a monochrome adapter would: a background shows
// reversed, a bright foreground bold, foreground 1 underlined.
TerminalPen pen_of(const WriterSettings& settings, uint8_t attribute) {
    int foreground = attribute & 0x0F;
    int background = (attribute >> 4) & 0x07;
    TerminalPen pen;
    pen.blink = (attribute & 0x80) != 0;
    if (settings.colour) {
        pen.foreground = ansi_of_pc[foreground & 7];
        if (foreground >= 8 && settings.bright_colours)
            pen.foreground += 8;
        pen.bold = foreground >= 8 && !settings.bright_colours;
        pen.background = ansi_of_pc[background];
        return pen;
    }
    pen.reverse = background != 0;
    pen.bold = foreground >= 8;
    pen.underline = (foreground & 7) == 1;
    return pen;
}

// The parameters of a capability of the form ESC [ parameters m, or false when it has another.
bool sgr_parameters(const std::string& sequence, std::string* parameters) {
    if (sequence.size() < 3 || sequence.compare(0, 2, "\033[") != 0 || sequence.back() != 'm')
        return false;
    *parameters = sequence.substr(2, sequence.size() - 3);
    return true;
}

// A pen change on a terminal that takes ECMA-48 SGR sequences, as one sequence: only the fields
// that differ, each with its own code (22, 25, 27, 24, 39 and 49 turn one off), or a reset and
// what the new pen sets, whichever is shorter. False when the terminal's colours are not SGR.
bool sgr_change(const Writer& w, const TerminalPen& from, const TerminalPen& to, bool from_known,
                std::string* sequence) {
    std::string foreground = "39", background = "49";
    if (to.foreground >= 0 &&
        !sgr_parameters(parameterised(w.caps.foreground, to.foreground), &foreground))
        return false;
    if (to.background >= 0 &&
        !sgr_parameters(parameterised(w.caps.background, to.background), &background))
        return false;
    struct Field {
        bool differs, set;
        std::string on, off;
    } fields[] = {{from.foreground != to.foreground, to.foreground >= 0, foreground, "39"},
                  {from.background != to.background, to.background >= 0, background, "49"},
                  {from.bold != to.bold, to.bold, "1", "22"},
                  {from.blink != to.blink, to.blink, "5", "25"},
                  {from.reverse != to.reverse, to.reverse, "7", "27"},
                  {from.underline != to.underline, to.underline, "4", "24"}};
    std::string changed, reset = "0";
    for (const Field& field : fields) {
        if (field.differs)
            changed += (changed.empty() ? "" : ";") + (field.set ? field.on : field.off);
        if (field.set)
            reset += ";" + field.on;
    }
    if (from_known && changed.empty()) {
        sequence->clear();
        return true;
    }
    const std::string& shorter = from_known && changed.size() <= reset.size() ? changed : reset;
    *sequence = "\033[" + shorter + "m";
    return true;
}

// The same change through terminfo's own strings, for terminals whose colours are not SGR: an
// attribute is only turned off by the reset, after which the new pen is set field by field.
std::string terminfo_change(const Writer& w, const TerminalPen& from, const TerminalPen& to,
                            bool from_known) {
    bool turns_off = (from.bold && !to.bold) || (from.blink && !to.blink) ||
                     (from.reverse && !to.reverse) || (from.underline && !to.underline) ||
                     (to.foreground < 0 && from.foreground >= 0) ||
                     (to.background < 0 && from.background >= 0);
    TerminalPen base = from;
    std::string sequence;
    if (!from_known || turns_off) {
        sequence = w.caps.reset_attributes;
        base = TerminalPen{};
    }
    if (to.foreground >= 0 && to.foreground != base.foreground)
        sequence += parameterised(w.caps.foreground, to.foreground);
    if (to.background >= 0 && to.background != base.background)
        sequence += parameterised(w.caps.background, to.background);
    if (to.bold && !base.bold)
        sequence += w.caps.bold;
    if (to.blink && !base.blink)
        sequence += w.caps.blink;
    if (to.reverse && !base.reverse)
        sequence += w.caps.reverse;
    if (to.underline && !base.underline)
        sequence += w.caps.underline;
    return sequence;
}

std::string pen_change(const Writer& w, const TerminalPen& to) {
    if (w.shown.pen_known && w.shown.pen == to)
        return "";
    std::string sequence;
    if (sgr_change(w, w.shown.pen, to, w.shown.pen_known, &sequence))
        return sequence;
    return terminfo_change(w, w.shown.pen, to, w.shown.pen_known);
}

void set_pen(Writer& w, const TerminalPen& to) {
    std::string change = pen_change(w, to);
    if (change.empty())
        return;
    w.out += change;
    // A reset may also leave the alternate character set (xterm's sgr0 does).
    if (!w.caps.exit_acs.empty() && change.find(w.caps.exit_acs) != std::string::npos)
        w.shown.alternate = false;
    w.shown.pen = to;
    w.shown.pen_known = true;
}

void set_alternate(Writer& w, bool alternate) {
    if (w.shown.alternate == alternate)
        return;
    w.out += alternate ? w.caps.enter_acs : w.caps.exit_acs;
    w.shown.alternate = alternate;
}

// ---- cursor moves -----------------------------------------------------------------------------

std::string repeated(const std::string& step, int times) {
    std::string moves;
    for (int i = 0; i < times; i++)
        moves += step;
    return moves;
}

// The ways to make `count` steps by a capability with a count or by its one-step form, each
// after `prefix`.
void add_steps(std::vector<std::string>& ways, const std::string& prefix,
               const std::string& counted, const std::string& one_step, int count) {
    if (!counted.empty())
        ways.push_back(prefix + parameterised(counted, count));
    if (!one_step.empty() && count <= 8)
        ways.push_back(prefix + repeated(one_step, count));
}

// The ways to reach column `to` on the cursor's row from column `from` (-1: not known).
std::vector<std::string> horizontal_moves(const TerminalCapabilities& caps, int from, int to) {
    if (from == to)
        return {""};
    std::vector<std::string> ways;
    if (!caps.column_address.empty())
        ways.push_back(parameterised(caps.column_address, to));
    if (to == 0 && !caps.carriage_return.empty())
        ways.push_back(caps.carriage_return);
    else if (!caps.carriage_return.empty())
        add_steps(ways, caps.carriage_return, caps.right, caps.right1, to);
    if (from < 0)
        return ways; // relative steps need a known column
    if (to > from)
        add_steps(ways, "", caps.right, caps.right1, to - from);
    else
        add_steps(ways, "", caps.left, caps.left1, from - to);
    return ways;
}

// The ways to reach row `to` in the cursor's column from row `from`.
std::vector<std::string> vertical_moves(const TerminalCapabilities& caps, int from, int to) {
    if (from == to)
        return {""};
    std::vector<std::string> ways;
    if (!caps.row_address.empty())
        ways.push_back(parameterised(caps.row_address, to));
    if (to > from)
        add_steps(ways, "", caps.down, caps.down1, to - from);
    else
        add_steps(ways, "", caps.up, caps.up1, from - to);
    return ways;
}

// The cheapest move in bytes from where the cursor is to (column, row), all from 0: a full
// address, or a row move and a column move.
std::string cursor_move(const TerminalCapabilities& caps, const TerminalShown& shown, int column,
                        int row) {
    bool known = shown.row >= 0 && shown.column >= 0;
    if (known && shown.row == row && shown.column == column)
        return "";
    std::string best = parameterised(caps.cursor_address, row, column);
    if (column == 0 && row == 0 && !caps.home.empty() && caps.home.size() < best.size())
        best = caps.home;
    if (!known)
        return best;
    // A cursor waiting to wrap after the last column stands, after a row move, where not every
    // terminal agrees: only absolute columns follow one.
    int from_column = shown.column >= SCREEN_COLUMNS ? -1 : shown.column;
    for (const std::string& vertical : vertical_moves(caps, shown.row, row)) {
        for (const std::string& horizontal : horizontal_moves(caps, from_column, column)) {
            std::string move = vertical + horizontal;
            if (!move.empty() && move.size() < best.size())
                best = move;
        }
    }
    return best;
}

// ---- cells ------------------------------------------------------------------------------------

const TextCell& model_cell(const Writer& w, int column, int row) {
    return w.model.cells[row][column];
}

bool cell_changed(const Writer& w, int column, int row) {
    const TextCell& now = w.shown.screen.cells[row][column];
    const TextCell& wanted = model_cell(w, column, row);
    return !w.shown.screen_known || now.character != wanted.character ||
           now.attribute != wanted.attribute;
}

bool same_cell(const TextCell& a, const TextCell& b) {
    return a.character == b.character && a.attribute == b.attribute;
}

// Whether the glyph is printed from the alternate set: always where the locale lacks it, and
// where it has it, while the terminal is in that set anyway.
bool drawn_alternate(const Writer& w, const TerminalGlyph& glyph) {
    if (glyph.alternate == 0 || w.caps.enter_acs.empty())
        return false;
    return !glyph.in_locale || w.shown.alternate;
}

// The bytes that print the cell with the current pen and character set, without the pen change.
size_t print_cost(const Writer& w, const TextCell& cell) {
    const TerminalGlyph& glyph = terminal_glyph(cell.character);
    bool alternate = drawn_alternate(w, glyph);
    if (w.shown.alternate && !alternate && same_in_alternate(glyph))
        return 1;
    size_t cost = alternate ? 1 : glyph.length;
    if (alternate != w.shown.alternate)
        cost += (alternate ? w.caps.enter_acs : w.caps.exit_acs).size();
    return cost;
}

// The identical cells from (column, row) on within the row, through `last`, after the first.
int identical_after(const Writer& w, int column, int row, int last) {
    int same = 0;
    while (column + 1 + same <= last &&
           same_cell(model_cell(w, column + 1 + same, row), model_cell(w, column, row)))
        same++;
    // libvterm (the emulator of the tests) ends a repeat whose last cell is the next-to-last
    // column waiting to wrap, so no repeat ends there.
    if (column + same == SCREEN_COLUMNS - 2)
        same--;
    return same;
}

std::string repeat_of_last(const Writer& w, int times);

// The bytes of a run of identical cells printed from the plain set with the repeat.
size_t plain_run_cost(const Writer& w, const TerminalGlyph& glyph, int same) {
    std::string repeat = same > 0 ? repeat_of_last(w, same) : "";
    size_t each = glyph.length * static_cast<size_t>(same + 1);
    return repeat.empty() ? each : std::min(each, glyph.length + repeat.size());
}

// Whether entering the alternate set here pays: the bytes it saves on the changed cells ahead,
// up to the first that needs the plain set, against entering it and leaving it again. Runs of
// one character count as the repeat would print them.
bool alternate_pays(const Writer& w, int column, int row) {
    size_t saved = 0, cost = w.caps.enter_acs.size();
    for (int cell = row * SCREEN_COLUMNS + column; cell < SCREEN_ROWS * SCREEN_COLUMNS; cell++) {
        int c = cell % SCREEN_COLUMNS, r = cell / SCREEN_COLUMNS;
        if (!cell_changed(w, c, r))
            continue;
        const TerminalGlyph& glyph = terminal_glyph(model_cell(w, c, r).character);
        if (glyph.alternate != 0) {
            int same = std::max(0, identical_after(w, c, r, SCREEN_COLUMNS - 1));
            size_t plain = plain_run_cost(w, glyph, same);
            saved += plain > size_t(same + 1) ? plain - size_t(same + 1) : 0;
            cell += same;
        } else if (!same_in_alternate(glyph)) {
            cost += w.caps.exit_acs.size();
            break;
        }
        if (saved > cost)
            return true;
    }
    return saved > cost;
}

void advance_cursor(Writer& w, int count) {
    w.shown.column += count;
}

// Prints the cell at the cursor; `plain` keeps a character the locale has out of the alternate
// set (for the repeat, which the alternate set does not get).
void print_cell(Writer& w, int column, int row, bool plain = false) {
    const TextCell& cell = model_cell(w, column, row);
    const TerminalGlyph& glyph = terminal_glyph(cell.character);
    set_pen(w, pen_of(w.settings, cell.attribute));
    bool alternate =
        !(plain && glyph.in_locale) &&
        (drawn_alternate(w, glyph) ||
         (glyph.alternate != 0 && !w.caps.enter_acs.empty() && alternate_pays(w, column, row)));
    if (alternate) {
        set_alternate(w, true);
        w.out += glyph.alternate;
    } else {
        if (!same_in_alternate(glyph))
            set_alternate(w, false);
        w.out.append(glyph.bytes, glyph.length);
    }
    w.shown.screen.cells[row][column] = cell;
    advance_cursor(w, 1);
}

// The terminal's repeat of the character just printed, `times` more times; empty when it has
// none. Its parameterised form names the character itself, which is printed here on its own
// (a UTF-8 glyph is more than the one byte the capability would send).
std::string repeat_of_last(const Writer& w, int times) {
    if (w.caps.repeat.empty())
        return "";
    std::string whole = parameterised(w.caps.repeat, 'A', times + 1);
    if (whole.empty() || whole[0] != 'A' || whole.size() < 2)
        return "";
    return whole.substr(1);
}

// Prints the cell at the cursor and, where the repeat is shorter, the identical cells after it
// through `last`; returns the column after the last cell written.
int print_with_repeat(Writer& w, int column, int row, int last) {
    const TextCell& cell = model_cell(w, column, row);
    const TerminalGlyph& glyph = terminal_glyph(cell.character);
    int same = std::max(0, identical_after(w, column, row, last));
    std::string repeat = same > 0 ? repeat_of_last(w, same) : "";
    // As ncurses, no repeat of a character of the alternate set: a run is printed from the plain
    // set with the repeat where that is shorter than one byte a cell in the alternate set.
    size_t in_alternate = glyph.alternate != 0 ? size_t(same + 1) : size_t(-1);
    bool repeat_pays =
        !repeat.empty() && glyph.in_locale &&
        glyph.length + repeat.size() < std::min(in_alternate, glyph.length * size_t(same + 1));
    print_cell(w, column, row, repeat_pays);
    if (!repeat_pays || w.shown.alternate)
        return column + 1;
    w.out += repeat;
    for (int i = 1; i <= same; i++)
        w.shown.screen.cells[row][column + i] = cell;
    advance_cursor(w, same);
    return column + 1 + same;
}

bool is_blank(const TextCell& cell) {
    return terminal_glyph(cell.character).length == 1 &&
           terminal_glyph(cell.character).bytes[0] == ' ';
}

// Erasing fills with the current pen's background on a terminal with bce; an underline or a
// reversed pen would not show on the erased cells as it does on printed blanks.
bool erase_shows(const Writer& w, const TerminalPen& pen) {
    return !pen.underline && !pen.reverse &&
           (w.caps.back_colour_erase || (pen.background < 0 && pen.foreground < 0));
}

// The last column of the blanks of the same attribute from `column` on, within `last`.
int blank_stretch_end(const Writer& w, int column, int row, int last) {
    const TextCell& cell = model_cell(w, column, row);
    int end = column;
    while (end + 1 <= last && same_cell(model_cell(w, end + 1, row), cell))
        end++;
    return end;
}

// The erase of the cells from `column` through `end` when that is cheaper than printing the
// blanks (`print_bytes`); empty when it is not, or when erasing would not show them right.
std::string blank_erase(const Writer& w, int column, int row, int end, size_t print_bytes) {
    const TextCell& cell = model_cell(w, column, row);
    if (!is_blank(cell) || !erase_shows(w, pen_of(w.settings, cell.attribute)))
        return "";
    std::string erase;
    if (end == SCREEN_COLUMNS - 1 && !w.caps.clear_to_end_of_line.empty())
        erase = w.caps.clear_to_end_of_line;
    if (!w.caps.erase_characters.empty()) {
        std::string counted = parameterised(w.caps.erase_characters, end - column + 1);
        if (erase.empty() || counted.size() < erase.size())
            erase = counted;
    }
    return erase.size() < print_bytes ? erase : "";
}

// Erases the blanks at the cursor through column `end`; the cursor stays.
void erase_blanks(Writer& w, int column, int row, int end, const std::string& erase) {
    const TextCell& cell = model_cell(w, column, row);
    set_pen(w, pen_of(w.settings, cell.attribute));
    w.out += erase;
    for (int c = column; c <= end; c++)
        w.shown.screen.cells[row][c] = cell;
}

// ---- rows -------------------------------------------------------------------------------------

int last_changed_column(const Writer& w, int row) {
    for (int column = SCREEN_COLUMNS - 1; column >= 0; column--) {
        if (cell_changed(w, column, row))
            return column;
    }
    return -1;
}

// The bytes that print the unchanged cells from the cursor up to `column` on the cursor's row,
// or a huge number when the gap cannot be printed over (another row, a cursor waiting to wrap).
size_t gap_cost(const Writer& w, int column, int row) {
    const size_t never = static_cast<size_t>(-1);
    if (w.shown.row != row || w.shown.column < 0 || w.shown.column >= column)
        return never;
    size_t cost = 0;
    TerminalPen pen = w.shown.pen;
    for (int c = w.shown.column; c < column; c++) {
        const TextCell& cell = model_cell(w, c, row);
        if (!w.shown.pen_known || !(pen_of(w.settings, cell.attribute) == pen))
            return never; // a pen change inside the gap is never the cheaper way
        cost += print_cost(w, cell);
    }
    return cost;
}

// Brings the cursor to the changed cell at (column, row): by printing over the gap before it when
// that is shorter than any move, else by the cheapest move. A cursor waiting to wrap after the
// last column needs no move to the next row's first cell when a character is printed there.
void reach(Writer& w, int column, int row, bool to_print) {
    bool waits_to_wrap = w.shown.column == SCREEN_COLUMNS && w.settings.wraps_after_last_column;
    if (to_print && waits_to_wrap && column == 0 && row == w.shown.row + 1) {
        w.shown.column = 0; // the next character wraps there by itself
        w.shown.row = row;
        return;
    }
    std::string move = cursor_move(w.caps, w.shown, column, row);
    size_t gap = gap_cost(w, column, row);
    if (gap < move.size()) {
        for (int c = w.shown.column; c < column; c++)
            print_cell(w, c, row);
        return;
    }
    w.out += move;
    w.shown.column = column;
    w.shown.row = row;
}

// On a terminal that wraps at once, the bottom-right cell would scroll the screen: it is left.
bool writable(const Writer& w, int column, int row) {
    return w.caps.auto_margins || column < SCREEN_COLUMNS - 1 || row < SCREEN_ROWS - 1;
}

void write_row(Writer& w, int row) {
    int last = last_changed_column(w, row);
    for (int column = 0; column <= last;) {
        if (!cell_changed(w, column, row) || !writable(w, column, row)) {
            column++;
            continue;
        }
        int end = blank_stretch_end(w, column, row, SCREEN_COLUMNS - 1);
        int erase_end = end > last ? (end == SCREEN_COLUMNS - 1 ? end : last) : end;
        size_t blank_bytes = (erase_end - column + 1) * print_cost(w, model_cell(w, column, row));
        std::string repeat = repeat_of_last(w, erase_end - column);
        if (!repeat.empty())
            blank_bytes =
                std::min(blank_bytes, print_cost(w, model_cell(w, column, row)) + repeat.size());
        std::string erase = blank_erase(w, column, row, erase_end, blank_bytes);
        reach(w, column, row, erase.empty());
        if (!erase.empty()) {
            erase_blanks(w, column, row, erase_end, erase);
            column = erase_end + 1;
            continue;
        }
        column = print_with_repeat(w, column, row, last);
        if (!w.caps.auto_margins && w.shown.column >= SCREEN_COLUMNS)
            w.shown.column = w.shown.row = -1; // where the cursor went is the terminal's affair
    }
}

void show_cursor(Writer& w, int shape) {
    int visible = shape == CURSOR_NONE ? 0 : 1;
    if (visible != w.shown.cursor_visible)
        w.out += visible ? w.caps.show_cursor : w.caps.hide_cursor;
    w.shown.cursor_visible = visible;
    // The PC's cursors blink: a block (DECSCUSR 1) or an underline (3).
    if (visible && shape != w.shown.cursor_shape && !w.caps.cursor_shape.empty()) {
        w.out += parameterised(w.caps.cursor_shape, shape == CURSOR_SOLID ? 1 : 3);
        w.shown.cursor_shape = shape;
    }
}

} // namespace

void write_update(const WriterSettings& settings, TerminalShown& shown, const TextScreen& model,
                  std::string& out) {
    Writer w{settings, *settings.caps, shown, model, out};
    // Hidden while the cells change, so that it does not flicker across the screen.
    if (model.cursor_shape == CURSOR_NONE)
        show_cursor(w, CURSOR_NONE);
    for (int row = 0; row < SCREEN_ROWS; row++)
        write_row(w, row);
    shown.screen_known = true;
    if (model.cursor_shape != CURSOR_NONE) {
        w.out += cursor_move(w.caps, shown, model.cursor_x - 1, model.cursor_y - 1);
        shown.column = model.cursor_x - 1;
        shown.row = model.cursor_y - 1;
        show_cursor(w, model.cursor_shape);
    }
}
