// SPDX-License-Identifier: MIT
// The writer: one pass over the rows, each run of changed cells reached by the cheapest way in
// bytes, its cells printed with the fewest pen changes, blanks folded into the terminal's erase
// commands where those are shorter.
#include "terminal_writer.h"

#include "console.h"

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
    ShownCell (&wanted)[SCREEN_ROWS][SCREEN_COLUMNS]; // the model as the terminal should show it
    std::string& out;
};

const TerminalGlyph& glyph_of(const Writer& w, uint8_t character) {
    return w.settings.glyphs->of[character];
}

} // namespace

// ---- pens -------------------------------------------------------------------------------------

// Foreground in bits 0 to 3, background in 4 to 6, blink in bit 7. Without colours it is drawn
// as a monochrome adapter would: a background shows reversed, a bright foreground bold,
// foreground 1 underlined.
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

namespace {

// Whether the glyph prints from the line-drawing set: where the locale lacks it and the entry
// names it. A glyph the locale has may also print from there (see drawn_alternate).
bool line_glyph(const TerminalCapabilities& caps, const TerminalGlyph& glyph) {
    return glyph.alternate != 0 && !caps.enter_acs.empty();
}

bool is_blank(const TerminalGlyph& glyph) {
    return glyph.length == 1 && glyph.bytes[0] == ' ';
}

// Two glyphs look alike when they print the same character: from the line-drawing set, or as the
// same bytes of the plain set (a character the locale has looks as its line-drawing likeness
// only where the two are the same character, see terminal_glyphs).
bool glyphs_look_alike(const TerminalCapabilities& caps, const TerminalGlyph& a,
                       const TerminalGlyph& b) {
    bool a_line = !a.in_locale && line_glyph(caps, a);
    bool b_line = !b.in_locale && line_glyph(caps, b);
    if (a_line || b_line)
        return a_line && b_line && a.alternate == b.alternate;
    return a.length == b.length && memcmp(a.bytes, b.bytes, a.length) == 0;
}

// On a blank only the background shows; an underline or a reversed pen shows its colours too.
bool blank_pens_look_alike(const TerminalPen& a, const TerminalPen& b) {
    if (a.underline || b.underline || a.reverse || b.reverse)
        return a == b;
    return a.background == b.background;
}

} // namespace

bool cells_look_alike(const WriterSettings& settings, const ShownCell& a, const ShownCell& b) {
    bool same_character = a.character == b.character;
    if (same_character && a.pen == b.pen)
        return true; // the commonest case by far: a cell against its own likeness
    const TerminalGlyph& glyph_a = settings.glyphs->of[a.character];
    if (!same_character &&
        !glyphs_look_alike(*settings.caps, glyph_a, settings.glyphs->of[b.character]))
        return false;
    return is_blank(glyph_a) ? blank_pens_look_alike(a.pen, b.pen) : a.pen == b.pen;
}

namespace {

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

// Whether the character set is chosen by rendition codes (ansi's SGR 11 and 10), so that a reset
// of the rendition may or may not leave it.
bool acs_is_rendition(const TerminalCapabilities& caps) {
    std::string parameters;
    return sgr_parameters(caps.enter_acs, &parameters);
}

// The character set after a pen change: left where the change holds rmacs (xterm's sgr0 does),
// unknown where a reset may leave it, else as it was.
void note_pen_change_on_acs(Writer& w, const std::string& change) {
    if (!w.caps.exit_acs.empty() && change.find(w.caps.exit_acs) != std::string::npos)
        w.shown.alternate = 0;
    else if (acs_is_rendition(w.caps) &&
             (change.compare(0, 3, "\033[0") == 0 || change.compare(0, 3, "\033[m") == 0 ||
              change.find(w.caps.reset_attributes) == 0))
        w.shown.alternate = -1;
}

void set_pen(Writer& w, const TerminalPen& to) {
    std::string change = pen_change(w, to);
    if (change.empty())
        return;
    w.out += change;
    note_pen_change_on_acs(w, change);
    w.shown.pen = to;
    w.shown.pen_known = true;
}

void set_alternate(Writer& w, bool alternate) {
    int wanted = alternate ? 1 : 0;
    if (w.shown.alternate == wanted)
        return;
    w.out += alternate ? w.caps.enter_acs : w.caps.exit_acs;
    w.shown.alternate = wanted;
}

// The pen a cell is printed with: its own, or the current one where the difference does not
// show (a blank's foreground), which saves the change.
TerminalPen pen_for(const Writer& w, const ShownCell& cell) {
    if (w.shown.pen_known && is_blank(glyph_of(w, cell.character)) &&
        blank_pens_look_alike(w.shown.pen, cell.pen))
        return w.shown.pen;
    return cell.pen;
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

const ShownCell& wanted_cell(const Writer& w, int column, int row) {
    return w.wanted[row][column];
}

bool cell_changed(const Writer& w, int column, int row) {
    return !w.shown.screen_known ||
           !cells_look_alike(w.settings, w.shown.cells[row][column], wanted_cell(w, column, row));
}

bool look_alike(const Writer& w, const ShownCell& a, const ShownCell& b) {
    return cells_look_alike(w.settings, a, b);
}

// Whether the glyph is printed from the line-drawing set: always where the locale lacks it, and
// where it has it, while the terminal is in that set anyway.
bool drawn_alternate(const Writer& w, const TerminalGlyph& glyph) {
    return line_glyph(w.caps, glyph) && (!glyph.in_locale || w.shown.alternate == 1);
}

// The cells from (column, row) on within the row, through `last`, after the first, that look as
// the first does.
int alike_after(const Writer& w, int column, int row, int last) {
    int same = 0;
    while (column + 1 + same <= last &&
           look_alike(w, wanted_cell(w, column + 1 + same, row), wanted_cell(w, column, row)))
        same++;
    return same;
}

// Whether entering the line-drawing set for a character the locale also has pays: the bytes it
// saves on the changed cells ahead, up to the first that needs the plain set, against entering
// the set and leaving it again.
bool alternate_pays(const Writer& w, int column, int row) {
    size_t saved = 0, cost = w.caps.enter_acs.size() + w.caps.exit_acs.size();
    for (int cell = row * SCREEN_COLUMNS + column; cell < SCREEN_ROWS * SCREEN_COLUMNS; cell++) {
        int c = cell % SCREEN_COLUMNS, r = cell / SCREEN_COLUMNS;
        if (!cell_changed(w, c, r))
            continue;
        const TerminalGlyph& glyph = glyph_of(w, wanted_cell(w, c, r).character);
        if (!line_glyph(w.caps, glyph))
            break;
        saved += glyph.length - 1u;
        if (saved > cost)
            return true;
    }
    return false;
}

// Prints the cell at the cursor with the pen and character set it needs.
void print_cell(Writer& w, int column, int row) {
    const ShownCell& cell = wanted_cell(w, column, row);
    const TerminalGlyph& glyph = glyph_of(w, cell.character);
    TerminalPen pen = pen_for(w, cell);
    set_pen(w, pen);
    bool alternate =
        drawn_alternate(w, glyph) || (line_glyph(w.caps, glyph) && alternate_pays(w, column, row));
    set_alternate(w, alternate);
    if (alternate)
        w.out += glyph.alternate;
    else
        w.out.append(glyph.bytes, glyph.length);
    w.shown.cells[row][column] = ShownCell{cell.character, pen};
    w.shown.column++;
}

// Erasing fills with the terminal's own background unless it has bce, and an entry's bce is not
// what every terminal claiming it does: GNU screen under TERM=xterm-256color erases in its own
// background. So an erase stands only for blanks on the terminal's own background; an underline
// or a reversed pen would not show on the erased cells as it does on printed blanks either.
bool erase_shows(const TerminalPen& pen) {
    return !pen.underline && !pen.reverse && pen.background < 0;
}

// The last column of the cells that look as the one at `column` does, within `last`.
int alike_stretch_end(const Writer& w, int column, int row, int last) {
    return column + alike_after(w, column, row, last);
}

// The erase of the cells from `column` through `end` when that is cheaper than printing the
// blanks; empty when it is not, or when erasing would not show them right.
std::string blank_erase(const Writer& w, int column, int row, int end) {
    const ShownCell& cell = wanted_cell(w, column, row);
    const TerminalGlyph& glyph = glyph_of(w, cell.character);
    if (!is_blank(glyph) || !erase_shows(pen_for(w, cell)))
        return "";
    size_t print_bytes = (w.shown.alternate == 0 ? 0 : w.caps.exit_acs.size()) +
                         glyph.length * static_cast<size_t>(end - column + 1);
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
    const ShownCell& cell = wanted_cell(w, column, row);
    TerminalPen pen = pen_for(w, cell);
    set_pen(w, pen);
    w.out += erase;
    for (int c = column; c <= end; c++)
        w.shown.cells[row][c] = ShownCell{cell.character, pen};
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
// or a huge number when the gap cannot be printed over (another row, a cursor waiting to wrap,
// a pen change).
size_t gap_cost(const Writer& w, int column, int row) {
    const size_t never = static_cast<size_t>(-1);
    if (w.shown.row != row || w.shown.column < 0 || w.shown.column >= column ||
        !w.shown.pen_known || w.shown.alternate < 0)
        return never;
    size_t cost = 0;
    int alternate = w.shown.alternate;
    for (int c = w.shown.column; c < column; c++) {
        const ShownCell& cell = wanted_cell(w, c, row);
        if (!(pen_for(w, cell) == w.shown.pen))
            return never; // a pen change inside the gap is never the cheaper way
        const TerminalGlyph& glyph = glyph_of(w, cell.character);
        bool in_line_set = line_glyph(w.caps, glyph) && (!glyph.in_locale || alternate == 1);
        if (in_line_set)
            cost += 1 + (alternate == 1 ? 0 : w.caps.enter_acs.size());
        else
            cost += glyph.length + (alternate == 0 ? 0 : w.caps.exit_acs.size());
        alternate = in_line_set ? 1 : 0;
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
    return w.caps.waits_to_wrap() || column < SCREEN_COLUMNS - 1 || row < SCREEN_ROWS - 1;
}

void write_row(Writer& w, int row) {
    int last = last_changed_column(w, row);
    // Looking alike is an equivalence, so every cell of a stretch ends where the stretch does:
    // it is measured once, not again for each of its cells.
    int stretch_end = -1;
    for (int column = 0; column <= last;) {
        if (!cell_changed(w, column, row) || !writable(w, column, row)) {
            column++;
            continue;
        }
        if (column > stretch_end)
            stretch_end = alike_stretch_end(w, column, row, SCREEN_COLUMNS - 1);
        int end = stretch_end;
        int erase_end = end > last ? (end == SCREEN_COLUMNS - 1 ? end : last) : end;
        std::string erase = blank_erase(w, column, row, erase_end);
        reach(w, column, row, erase.empty());
        if (!erase.empty()) {
            erase_blanks(w, column, row, erase_end, erase);
            column = erase_end + 1;
            continue;
        }
        print_cell(w, column, row);
        column++;
        if (!w.caps.waits_to_wrap() && w.shown.column >= SCREEN_COLUMNS)
            w.shown.column = w.shown.row = -1; // where the cursor went is the terminal's affair
    }
}

// ---- the cursor -------------------------------------------------------------------------------

// Shows the cursor in the model's shape: the PC's blinking block (DECSCUSR 1) or underline (3)
// through Ss; where the entry has no Ss, the block as its very visible cursor (cvvis) and the
// underline as its normal one (cnorm), which also ends the very visible one.
void show_cursor(Writer& w, int shape) {
    if (w.shown.cursor_visible != 1) {
        w.out += w.caps.show_cursor;
        w.shown.cursor_visible = 1;
        if (w.caps.cursor_shape.empty())
            w.shown.cursor_shape = CURSOR_NORMAL;
    }
    if (shape == w.shown.cursor_shape)
        return;
    if (!w.caps.cursor_shape.empty())
        w.out += parameterised(w.caps.cursor_shape, shape == CURSOR_SOLID ? 1 : 3);
    else
        w.out += shape == CURSOR_SOLID ? w.caps.very_visible_cursor : w.caps.show_cursor;
    w.shown.cursor_shape = shape;
}

void hide_cursor(Writer& w) {
    if (w.shown.cursor_visible != 0 && !w.caps.hide_cursor.empty()) {
        w.out += w.caps.hide_cursor;
        w.shown.cursor_visible = 0;
    }
}

void move_cursor(Writer& w, int column, int row) {
    w.out += cursor_move(w.caps, w.shown, column, row);
    w.shown.column = column;
    w.shown.row = row;
}

// Where the cursor cannot be hidden, it waits in the bottom-right cell, which no screen writes.
void park_cursor(Writer& w) {
    if (w.shown.cursor_visible != 0)
        move_cursor(w, SCREEN_COLUMNS - 1, SCREEN_ROWS - 1);
}

} // namespace

void write_update(const WriterSettings& settings, TerminalShown& shown, const TextScreen& model,
                  std::string& out) {
    // A screen holds a few attributes many times over: each is turned into its pen once.
    TerminalPen pens[256];
    bool pen_made[256] = {};
    ShownCell wanted[SCREEN_ROWS][SCREEN_COLUMNS];
    for (int row = 0; row < SCREEN_ROWS; row++) {
        for (int column = 0; column < SCREEN_COLUMNS; column++) {
            const TextCell& cell = model.cells[row][column];
            if (!pen_made[cell.attribute]) {
                pens[cell.attribute] = pen_of(settings, cell.attribute);
                pen_made[cell.attribute] = true;
            }
            wanted[row][column] = ShownCell{cell.character, pens[cell.attribute]};
        }
    }
    Writer w{settings, *settings.caps, shown, wanted, out};
    // A cursor the model hides goes before the cells change, so that it is not seen crossing the
    // screen while they are written; for one the model shows, the cursor is left as it was while
    // they change (seen crossing where it was shown), then brought to its place and shown.
    if (model.cursor_shape == CURSOR_NONE)
        hide_cursor(w);
    for (int row = 0; row < SCREEN_ROWS; row++)
        write_row(w, row);
    shown.screen_known = true;
    if (model.cursor_shape != CURSOR_NONE) {
        move_cursor(w, model.cursor_x - 1, model.cursor_y - 1);
        show_cursor(w, model.cursor_shape);
    } else {
        park_cursor(w);
    }
}

void write_clear(const WriterSettings& settings, TerminalShown& shown, std::string& out) {
    const TerminalCapabilities& caps = *settings.caps;
    if (caps.clear.empty() || caps.reset_attributes.empty()) {
        shown.screen_known = false;
        return;
    }
    ShownCell unused[SCREEN_ROWS][SCREEN_COLUMNS];
    Writer w{settings, caps, shown, unused, out};
    out += caps.reset_attributes;
    note_pen_change_on_acs(w, caps.reset_attributes);
    out += caps.clear;
    for (auto& row : shown.cells) {
        for (ShownCell& cell : row)
            cell = ShownCell{};
    }
    shown.screen_known = true;
    shown.pen = TerminalPen{};
    shown.pen_known = true;
    shown.column = shown.row = 0;
}
