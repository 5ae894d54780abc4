// SPDX-License-Identifier: MIT
// The replay of a terminal that claims an entry, and the libvterm screen behind it.
#include "terminal_replay.h"

#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

// Turns the bytes a program writes into the bytes libvterm should get, and keeps the libvterm
// screen that receives them. ReplayScreen::feed passes input through TerminalReplay::feed, which
// cuts it into characters, controls and escape sequences, follows the character sets, carries out
// repeats and notes faults. Its result goes to libvterm by way of feed_raw, and libvterm calls
// back with cursor, property and bell changes. A unit cut short waits in pending_ for the next
// call, so the way input is split into calls does not change what comes out.
const char* const VT100_LINE_CHARACTERS = "+,-.0`afghijklmnopqrstuvwxyz{|}~";

namespace {

const unsigned char ESC = 0x1B;

// Takes in the intermediate bytes 0x20 to 0x2F as well, so one loop in feed reaches the final byte
// of a sequence such as CSI 2 space q.
bool is_parameter_byte(unsigned char byte) {
    return byte >= 0x20 && byte <= 0x3F;
}

bool is_intermediate_byte(unsigned char byte) {
    return byte >= 0x20 && byte <= 0x2F;
}

// Judges by the lead byte alone: 0xE2 gives 3. A stray continuation byte, 0x80 to 0xBF, counts as
// a unit of one byte, so feed still moves forward.
size_t utf8_length(unsigned char lead) {
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

std::string printable(unsigned char byte) {
    if (byte >= 0x20 && byte < 0x7F)
        return std::string("'") + static_cast<char>(byte) + "'";
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

} // namespace

// The two tables run in parallel, so an entry added to one needs its partner at the same index in
// the other: 'q' is at index 18, as is U'─'.
char32_t vt100_line_character(char name) {
    static const char names[] = "+,-.0`afghijklmnopqrstuvwxyz{|}~";
    static const char32_t shown[] = {U'→', U'←', U'↑', U'↓', U'█', U'◆', U'▒', U'°',
                                     U'±', U'░', U'␋', U'┘', U'┐', U'┌', U'└', U'┼',
                                     U'⎺', U'⎻', U'─', U'⎼', U'⎽', U'├', U'┤', U'┴',
                                     U'┬', U'│', U'≤', U'≥', U'π', U'≠', U'£', U'·'};
    // strchr would find the terminating zero too, and its index, 32, lies past the end of shown;
    // hence the test for '\0' first.
    const char* found = name != '\0' ? std::strchr(names, name) : nullptr;
    return found != nullptr ? shown[found - names] : 0;
}

TerminalReplay::TerminalReplay(std::string line_characters, std::string acs_map)
    : line_characters_(std::move(line_characters)), acs_map_(std::move(acs_map)) {}

// Faults are collected and the replay goes on, so one run can report several.
void TerminalReplay::fault(const std::string& what) {
    faults_.push_back(what);
}

// `first` is the byte as the program sent it, which both the check and the map go by; last_ keeps
// the form that went out, so a repeat sends the translated character again.
void TerminalReplay::print(const std::string& character, unsigned char first, std::string& out) {
    std::string shown = character;
    if (in_line_set()) {
        if (first >= 0x80 || line_characters_.find(static_cast<char>(first)) == std::string::npos)
            fault(printable(first) + " printed in the line-drawing set");
        // The map is read as pairs, a VT100 name and then the byte that the entry sends for it.
        // The first pair with a matching byte and a known name wins, and an odd byte at the end is
        // passed over. With an empty map the byte goes out unchanged and libvterm's own
        // line-drawing set draws it.
        for (size_t i = 0; i + 1 < acs_map_.size(); i += 2) {
            if (static_cast<unsigned char>(acs_map_[i + 1]) == first &&
                vt100_line_character(acs_map_[i]) != 0) {
                shown = utf8_of(vt100_line_character(acs_map_[i]));
                break;
            }
        }
    }
    out += shown;
    last_ = shown;
    printed_++;
}

// CSI parameters final: the repeat is carried out here, anything else goes on.
void TerminalReplay::control_sequence(std::string& out) {
    const std::string& sequence = pending_;
    char final = sequence.back();
    // Drops ESC, '[' and the final byte: of the four bytes of ESC [ 5 b, substr(2, 1) leaves "5".
    std::string parameters = sequence.substr(2, sequence.size() - 3);
    bool plain_parameters = parameters.find_first_not_of("0123456789") == std::string::npos;
    if (final == 'b' && plain_parameters) {
        fault("repeat after " + (last_.empty() ? std::string("no character") : "'" + last_ + "'"));
        // A missing count and a count of 0 both mean one repeat. last_ is left as it is, so a
        // second repeat straight after copies the same character.
        int times = parameters.empty() ? 1 : std::atoi(parameters.c_str());
        for (int i = 0; i < (times < 1 ? 1 : times); i++)
            out += last_;
        return;
    }
    out += sequence;
    // Once another sequence has come between, there is no character to repeat; a repeat then is
    // reported as following no character and adds nothing.
    last_.clear();
}

// ESC intermediates final: designations of G0 and G1 are followed, the rest goes on.
void TerminalReplay::escape_sequence(std::string& out) {
    const std::string& sequence = pending_;
    // Three bytes, as in ESC ( 0, which makes G0 the line-drawing set. The strings that begin with
    // ESC ] or ESC P come through here too and go on unchanged.
    bool designation = sequence.size() == 3 && (sequence[1] == '(' || sequence[1] == ')');
    if (designation)
        (sequence[1] == '(' ? g0_ : g1_) = sequence[2];
    // With a map, print already sends Unicode characters, so libvterm must not hear of the
    // designation, or it would apply a character set of its own to them. g0_ and g1_ follow it
    // either way.
    if (!designation || acs_map_.empty())
        out += sequence;
    last_.clear();
}

// While an escape sequence is being scanned, `end` is the index of its final byte; for a printed
// character it is one past the last byte.
std::string TerminalReplay::feed(const std::string& bytes) {
    std::string data = pending_ + bytes, out;
    pending_.clear();
    size_t i = 0;
    while (i < data.size()) {
        unsigned char byte = static_cast<unsigned char>(data[i]);
        size_t end = i + 1; // one past the unit that starts at i
        if (byte == ESC) {
            if (end < data.size() && data[end] == '[') {
                end++;
                while (end < data.size() && is_parameter_byte(data[end]))
                    end++;
            } else if (end < data.size() && (data[end] == ']' || data[end] == 'P')) {
                // Such a string ends at BEL or at ESC \, whichever comes first. For ESC ] 0 ; h i
                // BEL, bel is 6, close is 7 and end is 6, the BEL itself. With neither found, end
                // is put past the data so that the whole string waits.
                size_t bel = data.find('\a', end), st = data.find("\033\\", end);
                size_t close = std::min(bel == std::string::npos ? data.size() : bel + 1,
                                        st == std::string::npos ? data.size() : st + 2);
                if (bel == std::string::npos && st == std::string::npos)
                    end = data.size() + 1;
                else
                    end = close - 1;
            } else {
                while (end < data.size() && is_intermediate_byte(data[end]))
                    end++;
            }
            if (end >= data.size()) { // the final byte has not come yet
                pending_ = data.substr(i);
                return out;
            }
            // The handlers read the whole sequence from pending_, so it is filled before the call
            // and must be emptied after it, or the next feed would see the sequence again.
            pending_ = data.substr(i, end + 1 - i);
            if (data[i + 1] == '[')
                control_sequence(out);
            else
                escape_sequence(out);
            pending_.clear();
            i = end + 1;
            continue;
        }
        // 0x0E selects G1 and 0x0F selects G0. Like the designations, they are held back from
        // libvterm when a map does the translating.
        if (byte == 0x0E || byte == 0x0F) {
            shifted_ = byte == 0x0E;
            if (acs_map_.empty())
                out += static_cast<char>(byte);
            last_.clear();
        } else if (byte < 0x20 || byte == 0x7F) {
            out += static_cast<char>(byte);
            last_.clear();
        } else {
            end = i + utf8_length(byte);
            // A character split between two calls is held back whole, so print gets it, and counts
            // it, once.
            if (end > data.size()) {
                pending_ = data.substr(i);
                return out;
            }
            print(data.substr(i, end - i), byte, out);
        }
        i = end;
    }
    return out;
}

// ---- the screen -------------------------------------------------------------------------------

namespace {

// The terminal's palette index (ANSI order) as a PC colour index; -1 for anything else.
int pc_colour(const VTermColor& colour, bool is_default) {
    static const int ansi_to_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    if (is_default)
        return -1;
    if (!VTERM_COLOR_IS_INDEXED(&colour) || colour.indexed.idx > 15)
        return -1;
    int index = colour.indexed.idx;
    return ansi_to_pc[index % 8] + (index >= 8 ? 8 : 0);
}

// Column and row count from 1 here and from 0 in libvterm. An empty cell has 0 as its first
// character and is read as a space; combining characters after the first are not kept.
PtyCell read_vterm_cell(VTermScreen* screen, int column, int row) {
    VTermScreenCell raw{};
    VTermPos position{row - 1, column - 1};
    vterm_screen_get_cell(screen, position, &raw);
    PtyCell cell{};
    cell.glyph = raw.chars[0] == 0 ? U' ' : static_cast<char32_t>(raw.chars[0]);
    cell.foreground = pc_colour(raw.fg, VTERM_COLOR_IS_DEFAULT_FG(&raw.fg));
    cell.background = pc_colour(raw.bg, VTERM_COLOR_IS_DEFAULT_BG(&raw.bg));
    cell.blink = raw.attrs.blink;
    cell.bold = raw.attrs.bold;
    cell.underline = raw.attrs.underline != 0;
    cell.reverse = raw.attrs.reverse;
    return cell;
}

} // namespace

// The `user` pointer is the ReplayScreen that registered the callbacks. Positions are stored from
// 0 as libvterm gives them; the accessors of ReplayScreen add 1.
struct ReplayCallbacks {
    static int move_cursor(VTermPos position, VTermPos, int, void* user) {
        auto* screen = static_cast<ReplayScreen*>(user);
        screen->cursor_x_ = position.col;
        screen->cursor_y_ = position.row;
        return 1;
    }
    static int set_property(VTermProp property, VTermValue* value, void* user) {
        auto* screen = static_cast<ReplayScreen*>(user);
        if (property == VTERM_PROP_CURSORVISIBLE)
            screen->cursor_visible_ = value->boolean;
        else if (property == VTERM_PROP_CURSORSHAPE)
            screen->cursor_shape_ = value->number;
        return 1;
    }
    static int bell(void* user) {
        static_cast<ReplayScreen*>(user)->bells_++;
        return 1;
    }
};

// Entries are matched by position, so each function must stay in its slot; a null slot leaves that
// event unreported.
static const VTermScreenCallbacks replay_callbacks = {nullptr,
                                                      nullptr,
                                                      ReplayCallbacks::move_cursor,
                                                      ReplayCallbacks::set_property,
                                                      ReplayCallbacks::bell,
                                                      nullptr,
                                                      nullptr,
                                                      nullptr};

ReplayScreen::ReplayScreen(int columns, int rows, TerminalReplay replay)
    : replay_(std::move(replay)) {
    vterm_ = vterm_new(rows, columns);
    vterm_set_utf8(vterm_, 1);
    screen_ = vterm_obtain_screen(vterm_);
    // libvterm keeps `this` for the callbacks, so the object must stay at its address. They are
    // set before the reset, so that the cursor state it establishes is reported to them.
    vterm_screen_set_callbacks(screen_, &replay_callbacks, this);
    // Without this, libvterm ignores a program's switch to the alternate screen.
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
}

ReplayScreen::~ReplayScreen() {
    // Frees the screen as well, since screen_ belongs to vterm_.
    vterm_free(vterm_);
}

void ReplayScreen::on_answer(void (*answer)(const char*, size_t, void*), void* user) {
    vterm_output_set_callback(vterm_, answer, user);
}

void ReplayScreen::feed(const std::string& bytes) {
    if (!wraps_at_once_) {
        feed_raw(replay_.feed(bytes));
        return;
    }
    // A byte at a time, so that each character printed in the last column is seen as it is.
    for (char byte : bytes) {
        VTermPos before;
        vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &before);
        size_t printed = replay_.printed();
        feed_raw(replay_.feed(std::string(1, byte)));
        // The cursor is compared as it stood before the byte: at 80 columns, a character that
        // starts in column 79, counted from 0, is followed by CR LF. Going by printed() keeps
        // controls and the early bytes of a UTF-8 character from causing a wrap.
        if (replay_.printed() > printed && before.col == columns() - 1)
            feed_raw("\r\n");
    }
}

void ReplayScreen::feed_raw(const std::string& bytes) {
    vterm_input_write(vterm_, bytes.data(), bytes.size());
}

void ReplayScreen::resize(int columns, int rows) {
    // libvterm takes rows before columns, the reverse of this class.
    vterm_set_size(vterm_, rows, columns);
}

int ReplayScreen::columns() const {
    int rows = 0, columns = 0;
    vterm_get_size(vterm_, &rows, &columns);
    return columns;
}

int ReplayScreen::rows() const {
    int rows = 0, columns = 0;
    vterm_get_size(vterm_, &rows, &columns);
    return rows;
}

PtyCell ReplayScreen::cell(int column, int row) const {
    return read_vterm_cell(screen_, column, row);
}
