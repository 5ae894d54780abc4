// SPDX-License-Identifier: MIT
// The least string against a brute-force search over every string of its model on small screens,
// and each least string replayed through libvterm.
#include "terminal_least.h"

#include "pty_terminal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <queue>
#include <random>
#include <unordered_map>

namespace {

using namespace terminal_least;

// The glyphs and pens the small screens are made of: letters, a line glyph, a letter the
// line-drawing set does not have, blanks; colours, reverse and bold.
const char32_t GLYPHS[] = {U' ', U'a', U'b', U'─', U'é'};
std::vector<Pen> palette() {
    std::vector<Pen> pens;
    for (int foreground : {-1, 1, 4})
        for (int background : {-1, 1, 4})
            for (int style = 0; style < 3; style++) {
                Pen pen;
                pen.foreground = foreground;
                pen.background = background;
                pen.reverse = style == 1;
                pen.bold = style == 2;
                pens.push_back(pen);
            }
    return pens;
}

std::string csi(const std::string& parameters, char final) {
    return "\033[" + parameters + final;
}
std::string count(int n) {
    return n == 1 ? "" : std::to_string(n);
}

// The model's terminal, written from the operations' definitions alone.
struct Terminal {
    int columns = 0, rows = 0;
    std::vector<Cell> cells; // as they show
    int cursor = 0;
    bool waiting = false;
    Pen pen;
    int charset = PLAIN;
    int settled = 0;     // no operation may change a cell before this one
    int last_erase = -1; // where the last erase started

    std::string key() const {
        auto pen_byte = [](const Pen& p) {
            return static_cast<char>((p.foreground + 1) * 16 + (p.background + 1) * 4 +
                                     p.reverse * 2 + p.bold);
        };
        std::string k;
        for (const Cell& cell : cells) {
            k += static_cast<char>(cell.glyph & 0xFF);
            k += static_cast<char>(cell.glyph >> 8);
            k += pen_byte(cell.pen);
        }
        k +=
            {static_cast<char>(cursor),  static_cast<char>(waiting), pen_byte(pen),
             static_cast<char>(charset), static_cast<char>(settled), static_cast<char>(last_erase)};
        return k;
    }
};

// The shortest SGR sequence from one pen to another: the fields that change, or a reset and
// what the new pen sets.
std::string pen_change(const Pen& from, const Pen& to) {
    if (from == to)
        return "";
    std::string changed, reset;
    auto field = [&](bool differs, bool set, const std::string& on, const std::string& off) {
        if (differs)
            changed += (changed.empty() ? "" : ";") + (set ? on : off);
        if (set)
            reset += ";" + on;
    };
    auto colour = [](int c, bool background) {
        return c < 0 ? std::string(background ? "49" : "39")
                     : std::to_string((background ? 40 : 30) + c);
    };
    field(from.foreground != to.foreground, to.foreground >= 0, colour(to.foreground, false), "39");
    field(from.background != to.background, to.background >= 0, colour(to.background, true), "49");
    field(from.bold != to.bold, to.bold, "1", "22");
    field(from.reverse != to.reverse, to.reverse, "7", "27");
    return csi(changed.size() <= reset.size() ? changed : reset, 'm');
}

using Steps = std::vector<std::pair<std::string, Terminal>>;
// Each glyph with its bytes in the plain and the line-drawing set (empty where it has none).
using Glyphs = std::vector<std::pair<char32_t, std::array<std::string, 2>>>;

Glyphs glyph_bytes() {
    Glyphs glyphs;
    for (char32_t glyph : GLYPHS) {
        std::array<std::string, 2> in_sets = {utf8_of(glyph), ""};
        for (char byte = 0x20; byte < 0x7F; byte++)
            if (drawing_glyph(byte) == glyph)
                in_sets[DRAWING] = std::string(1, byte);
        glyphs.push_back({glyph, in_sets});
    }
    return glyphs;
}

// The operations that change cells, from a terminal whose pen was just set by `prefix`; a print
// may change the character set first. Left out, as never cheaper: printing a cell other than it is
// wanted (a printed cell is never changed again).
void cell_operations(const Terminal& t, const std::string& prefix, const Glyphs& glyphs,
                     const std::vector<Cell>& goal, Steps& out) {
    const int columns = t.columns, cells = t.columns * t.rows;
    const int row = t.cursor / columns, column = t.cursor % columns;
    auto add = [&](const std::string& bytes, Terminal next) {
        for (int cell = 0; cell < next.settled; cell++)
            if (next.cells[cell] != goal[cell])
                return; // a settled cell stays wrong
        out.push_back({prefix + bytes, std::move(next)});
    };
    // Printing, with a wait to wrap ended by the print; nothing scrolls.
    int at = t.waiting ? t.cursor + 1 : t.cursor;
    for (const auto& [glyph, in_sets] : glyphs) {
        if (at >= cells || at < t.settled || (t.waiting && at % columns != 0) ||
            shown(Cell{glyph, t.pen}) != goal[at])
            continue;
        for (int charset : {PLAIN, DRAWING}) {
            const std::string& bytes = in_sets[charset];
            if (bytes.empty())
                continue;
            Terminal next = t;
            next.charset = charset;
            next.cells[at] = shown(Cell{glyph, t.pen});
            next.settled = at + 1;
            next.waiting = (at + 1) % columns == 0;
            next.cursor = next.waiting ? at : at + 1;
            add(charset == t.charset ? bytes : (charset ? "\033(0" : "\033(B") + bytes, next);
        }
    }
    // Erasing, with a pen on the terminal's own background (an erase in another is bce, which
    // not every terminal claiming an entry does) that shows as that; the blanks of a row are
    // final.
    if (t.waiting || t.pen.reverse || t.pen.underline || t.pen.background >= 0)
        return;
    const Cell blank = shown(Cell{U' ', t.pen});
    const int row_start = row * columns, row_end = row_start + columns;
    auto erased = [&](int from, int to, int settled) {
        Terminal next = t;
        for (int cell = from; cell < to; cell++)
            next.cells[cell] = blank;
        next.settled = settled;
        next.last_erase = settled;
        return next;
    };
    if (t.cursor >= t.settled) {
        for (int n = 1; column + n <= columns; n++)
            add(csi(count(n), 'X'), erased(t.cursor, t.cursor + n, t.cursor + n));
        add(csi("", 'K'), erased(t.cursor, row_end, row_end));
    }
    if (row_start >= t.settled)
        add(csi("1", 'K'), erased(row_start, t.cursor + 1, t.cursor + 1));
    if (t.cursor >= t.settled && t.cursor > t.last_erase)
        add(csi("", 'J'), erased(t.cursor, cells, t.cursor));
    if (t.settled == 0 && t.last_erase < 0)
        add(csi("2", 'J'), erased(0, cells, 0));
}

// Every operation the model allows from a terminal, with its bytes and the terminal after it. A
// change of pen or character set is only taken right before an operation that changes cells (a
// move does not depend on them, and two changes in a row cost no less than one).
void operations(const Terminal& t, const std::vector<Pen>& pens, const Glyphs& glyphs,
                const std::vector<Cell>& goal, Steps& out) {
    const int columns = t.columns;
    const int row = t.cursor / columns, column = t.cursor % columns;
    auto moved = [&](int to) {
        Terminal next = t;
        next.cursor = to;
        next.waiting = false;
        return next;
    };
    auto add = [&](const std::string& bytes, Terminal next) {
        out.push_back({bytes, std::move(next)});
    };
    // Moves. A cursor waiting to wrap takes only CR, absolute columns and vertical moves.
    add("\r", moved(row * columns));
    for (int c = 0; c < columns; c++)
        add(csi(count(c + 1), 'G'), moved(row * columns + c));
    for (int r = 0; r < t.rows; r++) {
        for (int c = 0; c < columns; c++)
            add(csi(count(r + 1) + (c ? ";" + std::to_string(c + 1) : ""), 'H'),
                moved(r * columns + c));
        add(csi(count(r + 1), 'd'), moved(r * columns + column));
        if (r > row)
            add(csi(count(r - row), 'B'), moved(r * columns + column));
        if (r < row)
            add(csi(count(row - r), 'A'), moved(r * columns + column));
    }
    if (row + 1 < t.rows)
        add("\n", moved(t.cursor + columns));
    if (row > 0)
        add("\033M", moved(t.cursor - columns));
    if (!t.waiting) {
        if (column > 0)
            add("\b", moved(t.cursor - 1));
        add("\t", moved(row * columns + std::min(columns - 1, (column / 8 + 1) * 8)));
        for (int n = 1; column > 0 && (column - 1) / 8 - (n - 1) >= 0; n++)
            add(csi(count(n), 'Z'), moved(row * columns + ((column - 1) / 8 - (n - 1)) * 8));
        for (int c = 0; c < columns; c++) {
            if (c > column)
                add(csi(count(c - column), 'C'), moved(row * columns + c));
            if (c < column)
                add(csi(count(column - c), 'D'), moved(row * columns + c));
        }
    }
    for (const Pen& pen : pens) {
        Terminal set = t;
        set.pen = pen;
        cell_operations(set, pen_change(t.pen, pen), glyphs, goal, out);
    }
}

std::string cursor_bytes(const Screen& before, const Screen& after) {
    std::string bytes;
    if (before.cursor_visible != after.cursor_visible)
        bytes += after.cursor_visible ? "\033[?25h" : "\033[?25l";
    return bytes;
}

// The cheapest string of the model from `before` to `after`, searched in order of cost up to
// `bound` bytes; empty with *found false when there is none as cheap.
std::string brute_force(const Screen& before, const Screen& after, const std::vector<Pen>& pens,
                        size_t bound, bool* found) {
    static const Glyphs glyphs = glyph_bytes();
    Terminal start;
    start.columns = before.columns;
    start.rows = before.rows;
    start.cursor = before.cursor;
    for (const Cell& cell : before.cells)
        start.cells.push_back(shown(cell));
    start.pen = before.pen;
    start.charset = before.charset;
    std::vector<Cell> goal;
    for (const Cell& cell : after.cells)
        goal.push_back(shown(cell));
    const std::string tail = cursor_bytes(before, after);

    // Dijkstra over the terminals reached, each kept once with its cheapest way there.
    struct Reached {
        Terminal terminal;
        size_t cost;
        int from;
        std::string step;
    };
    std::vector<Reached> reached = {{start, 0, -1, ""}};
    std::unordered_map<std::string, int> index = {{start.key(), 0}};
    using Item = std::pair<size_t, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    queue.push({0, 0});
    Steps next;

    while (!queue.empty()) {
        auto [cost, at] = queue.top();
        queue.pop();
        if (reached[at].cost != cost)
            continue;
        if (cost + tail.size() > bound)
            break;

        const Terminal t = reached[at].terminal;
        if (t.cells == goal &&
            (!after.cursor_visible || (t.cursor == after.cursor && !t.waiting))) {
            *found = true;
            std::string bytes = tail;
            for (int i = at; i > 0; i = reached[i].from)
                bytes = reached[i].step + bytes;
            return bytes;
        }
        next.clear();
        operations(t, pens, glyphs, goal, next);
        for (auto& [step, after_step] : next) {
            size_t through = cost + step.size();
            auto [found_at, added] =
                index.try_emplace(after_step.key(), static_cast<int>(reached.size()));
            if (added) {
                reached.push_back({std::move(after_step), through, at, step});
            } else if (through < reached[found_at->second].cost) {
                Reached& r = reached[found_at->second];
                r.cost = through;
                r.from = at;
                r.step = step;
            } else {
                continue;
            }
            queue.push({through, found_at->second});
        }
    }
    *found = false;
    return "";
}

// The bytes that draw a screen on a fresh terminal, leaving its cursor, pen and character set.
std::string drawing(const Screen& screen) {
    std::string bytes = "\033[?1049h";
    for (int i = 0; i < static_cast<int>(screen.cells.size()); i++) {
        const Cell& cell = screen.cells[i];
        bytes += csi(std::to_string(i / screen.columns + 1) + ";" +
                         std::to_string(i % screen.columns + 1),
                     'H');
        bytes += "\033[0;" +
                 std::to_string(cell.pen.foreground < 0 ? 39 : 30 + cell.pen.foreground) + ";" +
                 std::to_string(cell.pen.background < 0 ? 49 : 40 + cell.pen.background) +
                 (cell.pen.reverse ? ";7" : "") + (cell.pen.bold ? ";1" : "") + "m";
        bytes += utf8_of(cell.glyph);
    }
    const Pen& pen = screen.pen;
    bytes += "\033[0;" + std::to_string(pen.foreground < 0 ? 39 : 30 + pen.foreground) + ";" +
             std::to_string(pen.background < 0 ? 49 : 40 + pen.background) +
             (pen.reverse ? ";7" : "") + (pen.bold ? ";1" : "") + "m";
    bytes += csi(std::to_string(screen.cursor / screen.columns + 1) + ";" +
                     std::to_string(screen.cursor % screen.columns + 1),
                 'H');
    if (screen.charset == DRAWING)
        bytes += "\033(0";
    return bytes;
}

// A random pair of screens: a screen, and it with a few cells changed, a row shifted, or a stretch
// of blanks.
std::pair<Screen, Screen> random_pair(std::mt19937& random, int columns, int rows) {
    const std::vector<Pen> pens = palette();
    auto any_pen = [&] { return pens[random() % pens.size()]; };
    auto any_glyph = [&] { return GLYPHS[random() % std::size(GLYPHS)]; };
    Screen before;
    before.columns = columns;
    before.rows = rows;
    Pen common = any_pen();
    for (int i = 0; i < columns * rows; i++)
        before.cells.push_back(
            {random() % 3 ? any_glyph() : U' ', random() % 3 ? common : any_pen()});
    before.cursor = static_cast<int>(random() % before.cells.size());
    before.pen = any_pen();
    before.charset = random() % 4 == 0 ? DRAWING : PLAIN;
    Screen after = before;
    after.cursor = static_cast<int>(random() % after.cells.size());
    after.cursor_visible = random() % 4 != 0;
    int row = static_cast<int>(random() % rows) * columns;
    switch (random() % 4) {
    case 0: // a row shifted by one or two, the gap filled
    {
        int by = 1 + static_cast<int>(random() % 2);
        if (random() % 2)
            std::rotate(after.cells.begin() + row, after.cells.begin() + row + by,
                        after.cells.begin() + row + columns);
        else
            std::rotate(after.cells.begin() + row, after.cells.begin() + row + columns - by,
                        after.cells.begin() + row + columns);
        break;
    }
    case 1: // a stretch of blanks
    {
        Pen pen = any_pen();
        int from = static_cast<int>(random() % columns);
        for (int c = from; c < columns; c++)
            after.cells[row + c] = {U' ', pen};
        break;
    }
    default:
        break;
    }
    int changes = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < changes; i++)
        after.cells[random() % after.cells.size()] = {any_glyph(), any_pen()};
    return {before, after};
}

// The sanitizer build runs the search many times slower: the first of the same cases there.
#if defined(__SANITIZE_ADDRESS__)
const int SLOWED = 4;
#else
const int SLOWED = 1;
#endif

// The least is the cheapest string of its model: brute force finds none cheaper, on many small
// random screens; and each least string gives the wanted screen in libvterm.
TEST(TerminalLeast, NoStringOfTheModelIsCheaper) {
    std::mt19937 random(1987);
    const std::vector<Pen> pens = palette();
    for (auto [columns, rows, count] :
         {std::tuple{4, 2, 120}, std::tuple{6, 2, 30}, std::tuple{9, 3, 4}}) {
        for (int i = 0; i < count / SLOWED; i++) {
            auto [before, after] = random_pair(random, columns, rows);
            std::string least = least_string(before, after);
            std::string drawn = drawing(before);
            Screen replayed = screen_after(drawn, columns, rows);
            for (size_t cell = 0; cell < before.cells.size(); cell++)
                ASSERT_TRUE(shows_same(replayed.cells[cell], before.cells[cell]));
            EXPECT_TRUE(least_reaches(drawn, least, after, true))
                << columns << "x" << rows << " case " << i << ": " << escaped(least);
            bool found = false;
            std::string cheapest = brute_force(before, after, pens, least.size(), &found);
            EXPECT_TRUE(found && cheapest.size() == least.size())
                << columns << "x" << rows << " case " << i << ": least " << least.size() << " "
                << escaped(least) << ", brute force " << cheapest.size() << " "
                << escaped(cheapest);
        }
    }
}

} // namespace
