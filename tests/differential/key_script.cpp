// SPDX-License-Identifier: MIT
// The keys of the scripts in both forms, and the drawing of a script from a seed.
#include "key_script.h"

#include "config_record.h"
#include "cp437.h"
#include "default_record.h"
#include "pty_terminal.h"

#include <cstring>

namespace {

// The low byte holds the character and the high byte, the scan code, stays 0, so 'Y' becomes
// 0059h. The terminal is sent the same single byte, which is a whole character only below 80h;
// high_character builds its own UTF-8 bytes for that reason.
ScriptKey character(const std::string& name, uint8_t byte) {
    return ScriptKey{name, std::string(1, char(byte)), uint16_t(byte), true};
}

// A key of the original PC keyboard that gives 0 and a scan code.
ScriptKey extended(const std::string& name, const std::string& bytes, uint8_t scan) {
    // The scan code goes into the high byte and the character byte stays 0, so Up with scan code
    // 48h becomes 4800h.
    return ScriptKey{name, bytes, uint16_t(scan << 8), true};
}

// A key that only the larger keyboard has: the BIOS holds its code, the DOS read drops it.
ScriptKey larger_keyboard(const std::string& name, const std::string& bytes, uint8_t scan) {
    // The word still reaches the key feeder through bios_words, but delivered_keys doesn't count
    // it, so neither program is expected to return from its key read for it.
    return ScriptKey{name, bytes, uint16_t(scan << 8), false};
}

// Terminal bytes that are no PC key.
ScriptKey no_key(const std::string& name, const std::string& bytes) {
    // With no BIOS word the PC is fed nothing for this entry, so the terminal program must swallow
    // the bytes without taking them as a key, or the two runs fall out of step.
    return ScriptKey{name, bytes, std::nullopt, false};
}

// Both prefixes are std::string, so that adding a char appends it; on a plain literal it would
// move the pointer instead.
const std::string CSI = "\033[";
const std::string SS3 = "\033O";

// The choices must not be empty, since the remainder divides by their number. The result refers
// into the vector, so the vector has to outlive its use; the callers here pass static tables. A
// plain remainder of mt19937's output is the same with every standard library, which the
// standard's distributions don't promise.
template <typename T> const T& pick(std::mt19937& random, const std::vector<T>& choices) {
    return choices[random() % choices.size()];
}

ScriptKey arrow(std::mt19937& random) {
    struct Arrow {
        const char* name;
        char letter;
        uint8_t scan;
    };
    static const std::vector<Arrow> arrows = {
        {"Up", 'A', 0x48}, {"Down", 'B', 0x50}, {"Right", 'C', 0x4D}, {"Left", 'D', 0x4B}};
    const Arrow& key = pick(random, arrows);
    // Cases 2 and 3 both reach the default, so half of the arrows come in the plain form.
    switch (random() % 4) {
    case 0:
        return extended(std::string(key.name) + " (SS3)", SS3 + key.letter, key.scan);
    case 1: // rxvt's Shift with an arrow: on the PC Shift leaves a grey key as it is
        // The letter is turned to lower case: Up's 'A' gives ESC [ a, with the same scan code 48h
        // as Up alone.
        return extended(std::string("Shift-") + key.name + " (rxvt)",
                        CSI + char(key.letter - 'A' + 'a'), key.scan);
    default:
        return extended(key.name, CSI + key.letter, key.scan);
    }
}

ScriptKey editing_key(std::mt19937& random) {
    // Several byte forms share one scan code, so that each form a terminal may send is held
    // against the same PC key. Backspace and Tab are written out in full because their words carry
    // a character in the low byte (0E08h, 0F09h), which extended() would leave 0.
    static const std::vector<ScriptKey> keys = {
        extended("Home", CSI + "H", 0x47),
        extended("Home (SS3)", SS3 + "H", 0x47),
        extended("Home (1~)", CSI + "1~", 0x47),
        extended("Home (7~)", CSI + "7~", 0x47),
        extended("End", CSI + "F", 0x4F),
        extended("End (SS3)", SS3 + "F", 0x4F),
        extended("End (4~)", CSI + "4~", 0x4F),
        extended("End (8~)", CSI + "8~", 0x4F),
        extended("Insert", CSI + "2~", 0x52),
        extended("Delete", CSI + "3~", 0x53),
        extended("PgUp", CSI + "5~", 0x49),
        extended("PgDn", CSI + "6~", 0x51),
        ScriptKey{"Backspace (7F)", "\x7f", 0x0E08, true},
        ScriptKey{"Backspace (08)", "\b", 0x0E08, true},
        ScriptKey{"Tab", "\t", 0x0F09, true},
        extended("Shift-Tab", CSI + "Z", 0x0F),
        extended("Ctrl-Left", CSI + "1;5D", 0x73),
        extended("Ctrl-Right", CSI + "1;5C", 0x74),
        extended("Ctrl-End", CSI + "1;5F", 0x75),
        extended("Ctrl-PgDn", CSI + "6;5~", 0x76),
        extended("Ctrl-Home", CSI + "1;5H", 0x77),
        extended("Ctrl-PgUp", CSI + "5;5~", 0x84),
        extended("Ctrl-Left (rxvt)", SS3 + "d", 0x73),
    };
    return pick(random, keys);
}

ScriptKey enter(std::mt19937& random) {
    // One Enter in five takes the keypad's bytes; the PC word is the same 1C0Dh for both.
    if (random() % 5 == 0)
        return ScriptKey{"keypad Enter", SS3 + "M", 0x1C0D, true};
    return ScriptKey{"Enter", "\r", 0x1C0D, true};
}

ScriptKey esc() {
    // random_step knows this key by its bytes being exactly one ESC, so they must stay that way.
    return ScriptKey{"Esc", "\033", 0x011B, true};
}

// F1 to F10 alone in the forms of xterm, the VT220 and the Linux console, and with Shift, Ctrl or
// Alt in xterm's form.
ScriptKey function_key(std::mt19937& random) {
    // The numbers skip 16, between F5 (15) and F6 (17), so they can't be worked out from n.
    static const int tilde_numbers[10] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21};
    int n = int(random() % 10);
    std::string name = "F" + std::to_string(n + 1);
    // Scan codes run on by one within each group: F1 to F10 are 3Bh to 44h, with Shift 54h to 5Dh,
    // with Ctrl 5Eh to 67h, with Alt 68h to 71h.
    uint8_t plain = uint8_t(0x3B + n);
    std::string tilde = CSI + std::to_string(tilde_numbers[n]);
    // Cases 0 and 1 fall back to the tilde form for keys that have no short form, and 5 leaves the
    // switch for the same form.
    switch (random() % 6) {
    case 0:
        // Only F1 to F4 have this form, with the letters P to S; F3 (n = 2) is ESC O R.
        if (n < 4)
            return extended(name + " (SS3)", SS3 + char('P' + n), plain);
        return extended(name, tilde + "~", plain);
    case 1:
        if (n < 5)
            return extended(name + " (Linux console)", CSI + "[" + char('A' + n), plain);
        return extended(name, tilde + "~", plain);
    case 2:
        // The number after the semicolon is the modifier: 2 for Shift, 3 for Alt, 5 for Ctrl.
        // Shift-F6 (n = 5) is ESC [17;2~ with scan code 59h.
        return extended("Shift-" + name, tilde + ";2~", uint8_t(0x54 + n));
    case 3:
        return extended("Ctrl-" + name, tilde + ";5~", uint8_t(0x5E + n));
    case 4:
        if (n < 4)
            return extended("Alt-" + name, CSI + "1;3" + char('P' + n), uint8_t(0x68 + n));
        return extended("Alt-" + name, tilde + ";3~", uint8_t(0x68 + n));
    }
    return extended(name, tilde + "~", plain);
}

// F11 and F12 with every modifier, Ctrl with Up, Down, Insert and Delete, Alt with the grey keys.
ScriptKey larger_keyboard_key(std::mt19937& random) {
    static const std::vector<ScriptKey> keys = {
        larger_keyboard("F11", CSI + "23~", 0x85),
        larger_keyboard("F12", CSI + "24~", 0x86),
        larger_keyboard("Shift-F11", CSI + "23;2~", 0x87),
        larger_keyboard("Shift-F12 (rxvt)", CSI + "24$", 0x88),
        larger_keyboard("Ctrl-F11", CSI + "23;5~", 0x89),
        larger_keyboard("Ctrl-F12 (rxvt)", CSI + "24^", 0x8A),
        larger_keyboard("Alt-F11", CSI + "23;3~", 0x8B),
        larger_keyboard("Alt-F12", CSI + "24;3~", 0x8C),
        larger_keyboard("Ctrl-Up", CSI + "1;5A", 0x8D),
        larger_keyboard("Ctrl-Down (rxvt)", SS3 + "b", 0x91),
        larger_keyboard("Ctrl-Insert", CSI + "2;5~", 0x92),
        larger_keyboard("Ctrl-Delete", CSI + "3;5~", 0x93),
        larger_keyboard("Alt-Home", CSI + "1;3H", 0x97),
        larger_keyboard("Alt-Up", CSI + "1;3A", 0x98),
        larger_keyboard("Alt-PgUp", CSI + "5;3~", 0x99),
        larger_keyboard("Alt-Left", CSI + "1;3D", 0x9B),
        larger_keyboard("Alt-Right (Esc first)", "\033" + CSI + "C", 0x9D),
        larger_keyboard("Alt-End", CSI + "1;3F", 0x9F),
        larger_keyboard("Alt-Down", CSI + "1;3B", 0xA0),
        larger_keyboard("Alt-PgDn", CSI + "6;3~", 0xA1),
        larger_keyboard("Alt-Insert", CSI + "2;3~", 0xA2),
        larger_keyboard("Alt-Delete", CSI + "3;3~", 0xA3),
    };
    return pick(random, keys);
}

// The keyboard's rows of character keys, each from its first scan code on: Alt with one of them
// gives its scan code.
struct KeyRow {
    const char* characters;
    uint8_t first_scan;
};
const KeyRow key_rows[] = {
    {"1234567890-=", 0x78}, {"qwertyuiop", 0x10}, {"asdfghjkl", 0x1E}, {"zxcvbnm", 0x2C}};

uint8_t alt_scan(char key) {
    for (const KeyRow& row : key_rows) {
        if (const char* at = std::strchr(row.characters, key))
            return uint8_t(row.first_scan + (at - row.characters));
    }
    return 0;
}

// Ctrl and Alt with a letter: Esc and the letter's control byte, and on the PC Alt with the
// letter (the BIOS looks at Alt first), as a real keyboard in DOSBox gives it. Not H, I and M,
// whose control bytes are also Alt with Backspace, Tab and Enter, which the PC drops.
ScriptKey ctrl_alt_letter(std::mt19937& random) {
    static const char letters[] = "abcdefgjklnopqrstuvwxyz";
    char letter = letters[random() % (sizeof letters - 1)];
    return extended(std::string("Ctrl-Alt-") + letter, std::string("\033") + char(letter & 0x1F),
                    alt_scan(letter));
}

// Alt with a letter or a key of the top row: Esc and the key together, the key's scan code. Alt
// with the space bar: the BIOS gives its blank (39h with 20h).
ScriptKey alt_key(std::mt19937& random) {
    if (random() % 8 == 0)
        return ScriptKey{"Alt-Space", "\033 ", 0x3920, true};
    if (random() % 4 == 0)
        return ctrl_alt_letter(random);
    const KeyRow& row = key_rows[random() % 4];
    char key = row.characters[random() % std::strlen(row.characters)];
    return extended(std::string("Alt-") + key, std::string("\033") + key, alt_scan(key));
}

ScriptKey answer(std::mt19937& random) {
    static const char answers[] = "YNyn";
    // The remainder is 4, not the size of the array, so the closing zero is never drawn.
    char key = answers[random() % 4];
    return character(std::string(1, key), uint8_t(key));
}

ScriptKey text_key(std::mt19937& random) {
    static const std::string common = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                      "0123456789 .-_*?!~";
    char key = common[random() % common.size()];
    return character(std::string(1, key), uint8_t(key));
}

ScriptKey control_byte(std::mt19937& random) {
    uint8_t byte = uint8_t(1 + random() % 31);
    // 1Bh would be the Esc key, which has its own share in random_key. Its place is taken by the
    // zero byte, which the range from 1 to 31 can't give. The string is built with a count because
    // a "\0" literal would make an empty one.
    if (byte == 0x1B)
        return ScriptKey{"Ctrl-@", std::string(1, '\0'), 0x0300, true};
    return character("Ctrl byte " + std::to_string(byte), byte);
}

// A CP437 character beyond ASCII, or one of the glyphs of the control range, typed as its
// Unicode character (on the PC: Alt and the code on the keypad).
ScriptKey high_character(std::mt19937& random) {
    // A quarter of the draws give 1 to 31, the rest 7Fh to FFh (7Fh + 80h at most).
    uint8_t byte = random() % 4 == 0 ? uint8_t(1 + random() % 31) : uint8_t(0x7F + random() % 0x81);
    return ScriptKey{"CP437 byte " + std::to_string(byte), utf8_of(cp437_to_unicode(byte)),
                     uint16_t(byte), true};
}

ScriptKey noise(std::mt19937& random) {
    // The malformed entries each break a different UTF-8 rule: E0 81 81 spells 41h in three bytes,
    // ED A0 80 is the surrogate D800h, and F4 90 80 80 is 110000h, the first value past the
    // Unicode range.
    static const std::vector<ScriptKey> keys = {
        no_key("overlong A", "\xe0\x81\x81"),
        no_key("overlong a-umlaut", "\xc1\xa4"),
        no_key("surrogate", "\xed\xa0\x80"),
        no_key("beyond 10FFFFh", "\xf4\x90\x80\x80"),
        no_key("lone continuation byte", "\x80"),
        no_key("euro sign (no CP437 glyph)", "\xe2\x82\xac"),
        no_key("unknown key 99~", CSI + "99~"),
        no_key("focus in", CSI + "I"),
        no_key("Alt-!", "\033!"),
        no_key("Alt-Enter", "\033\r"),
    };
    return pick(random, keys);
}

ScriptKey random_key(std::mt19937& random) {
    // The bounds are running sums of percentages, so a kind's share is its bound less the one
    // before: Enter gets 30 - 18 = 12 in a hundred, and noise the last 4. Moving one bound changes
    // the shares of two kinds and the scripts that every seed gives.
    int kind = int(random() % 100);
    if (kind < 18)
        return arrow(random);
    if (kind < 30)
        return enter(random);
    if (kind < 35)
        return esc();
    if (kind < 45)
        return editing_key(random);
    if (kind < 56)
        return answer(random);
    if (kind < 70)
        return text_key(random);
    if (kind < 76)
        return function_key(random);
    if (kind < 81)
        return larger_keyboard_key(random);
    if (kind < 84)
        return alt_key(random);
    if (kind < 89)
        return control_byte(random);
    if (kind < 96)
        return high_character(random);
    return noise(random);
}

// Type-ahead: two to six keys at once, with no Esc before the last.
ScriptStep random_step(std::mt19937& random) {
    ScriptStep step{random_key(random)};
    if (random() % 8 != 0)
        return step;
    size_t count = 2 + random() % 5;
    // An Esc ends the step even when fewer keys than the count are in it, and an Esc drawn first
    // stays alone. Followed by 'y' in the same send, it would be the very bytes of Alt-y, while
    // the PC would get two keys.
    while (step.size() < count && step.back().terminal_bytes != "\033")
        step.push_back(random_key(random));
    return step;
}

// From any screen: out of a field, out of a page, the leave question (the Escs that reach it are
// echoed there), Y, then Y or N to the notify and save questions. Twice, for good measure.
void append_ending(std::mt19937& random, std::vector<ScriptStep>& steps) {
    for (int round = 0; round < 2; round++) {
        // Each Esc is a step of its own, as nothing may follow it in one. A round is seven steps,
        // so the ending adds fourteen; those left when the program ends are not sent to the
        // terminal.
        for (int i = 0; i < 4; i++)
            steps.push_back({esc()});
        steps.push_back({character("Y", 'Y')});
        for (int question = 0; question < 2; question++) {
            char answer = random() % 2 == 0 ? 'Y' : 'N';
            steps.push_back({character(std::string(1, answer), uint8_t(answer))});
        }
    }
}

} // namespace

std::optional<std::string> start_file_bytes(StartFile kind) {
    ConfigRecord record = as_record<ConfigRecord>(default_record_bytes());
    switch (kind) {
    case StartFile::missing:
        return std::nullopt;
    case StartFile::standard:
        return record_bytes(record);
    case StartFile::short_file:
        record.flags = 0x1234;
        std::strcpy(record.exception_names[0], "SHORT.COM");
        // The cut is made after the changes, so the file ends in the middle of a changed record
        // rather than a default one.
        return record_bytes(record).substr(0, 100);
    case StartFile::long_file: {
        record.flags = 0x5A5A;
        std::strcpy(record.exception_names[3], "LONG.EXE");
        // The bytes run 1, 8, 15 and so on, wrapping at 256, and no value repeats within 256
        // bytes, so a lost or shifted byte shows when the files are compared at the end.
        for (size_t i = 0; i < sizeof record.reserved_area; i++)
            record.reserved_area[i] = uint8_t(i * 7 + 1);
        record.reserved_word = 0xA55A;
        // The length is given by hand: 17 characters of text and three bytes. It has to follow any
        // change to the literal.
        return record_bytes(record) + std::string("tail of the file \x01\xfe\xff", 20);
    }
    case StartFile::odd_bytes: {
        record.flags = 0x8001;
        const char message[] = "Bell\x07 tab\t lf\n cr\r esc\x1b[7m \x9b\xb0\xdb\xff\x01!";
        // The closing zero is left out, so the bytes of the default message beyond this text stay
        // in place. The names below are also copied by count, the first two without a closing
        // zero.
        std::memcpy(record.warning_message, message, sizeof message - 1);
        std::memcpy(record.exception_names[0], "\x1b[2J\x07\x08\x0a\x0d\xe0\xff\x80\xb3\x01", 13);
        std::memcpy(record.exception_names[5], "lower.case", 10);
        // The zero sits inside the name with XY behind it; a string copy would stop there and lose
        // the two letters.
        std::memcpy(record.exception_names[9], "\xc9\xcd\xbb\x00XY", 6);
        return record_bytes(record);
    }
    }
    return std::nullopt;
}

const char* start_file_name(StartFile kind) {
    // Indexed by the enum's value, so the order must be that of StartFile.
    static const char* const names[] = {"missing", "standard", "short (100 bytes)",
                                        "long (tail, reserved bytes)", "odd bytes"};
    return names[int(kind)];
}

KeyScript generate_script(uint32_t seed, int number) {
    // The number is part of the seed, so a script doesn't depend on how many others are made: a
    // run of 100 scripts starts with the same 40 as a run of 40.
    std::seed_seq seeds{seed, uint32_t(number)};
    std::mt19937 random(seeds);
    KeyScript script;
    script.number = number;
    // The remainder is the count of StartFile's values. From here on the order of the draws is
    // part of the result: one more draw changes everything after it in each script.
    script.start_file = StartFile(random() % 5);
    static const uint16_t sensor_words[] = {0xFBFF, 0x0000, 0xFFFF, 0x7BFF};
    // Half of the scripts run without a sensor. Of the others, a third get any 16-bit word and the
    // rest one from the table.
    if (random() % 2 == 0)
        script.sensor_word = random() % 3 == 0 ? uint16_t(random()) : sensor_words[random() % 4];
    script.mono = random() % 3 == 0;
    // This gives 25 to 74 steps, before the fourteen of the ending.
    size_t steps = 25 + random() % 50;
    while (script.steps.size() < steps)
        script.steps.push_back(random_step(random));
    append_ending(random, script.steps);
    return script;
}

// The result is also the index of the PC's screen dump that belongs to the terminal's screen after
// these steps: 0 before any key, and 2 after a first step of Up, F11 and y, as F11 isn't
// delivered. A count beyond the script's end stops at its last step.
size_t delivered_keys(const KeyScript& script, size_t steps) {
    size_t count = 0;
    for (size_t i = 0; i < steps && i < script.steps.size(); i++) {
        for (const ScriptKey& key : script.steps[i])
            count += key.delivered ? 1 : 0;
    }
    return count;
}

// The list can be longer than the delivered keys, since keys of the larger keyboard are in it and
// only noise is left out: Up, F11 and the euro sign give 4800h and 8500h, of which one is
// delivered.
std::vector<uint16_t> bios_words(const KeyScript& script) {
    std::vector<uint16_t> words;
    for (const ScriptStep& step : script.steps) {
        for (const ScriptKey& key : step) {
            if (key.bios_word)
                words.push_back(*key.bios_word);
        }
    }
    return words;
}

std::string describe(const KeyScript& script) {
    char word[16] = "none";
    if (script.sensor_word)
        std::snprintf(word, sizeof word, "%04X", *script.sensor_word);
    std::string text = "script " + std::to_string(script.number) + ": " +
                       start_file_name(script.start_file) + " WARDEN.CFG, sensor " + word + ", " +
                       (script.mono ? "mono" : "colour") + "; keys:";
    // Steps are numbered from 1, to agree with the "after step" of the comparison's messages,
    // where 0 is the screen before any key. Keys sent together are joined by a plus sign, as in
    // "3:Up+Enter".
    for (size_t i = 0; i < script.steps.size(); i++) {
        text += " " + std::to_string(i + 1) + ":";
        for (size_t k = 0; k < script.steps[i].size(); k++)
            text += (k > 0 ? "+" : "") + script.steps[i][k].name;
    }
    return text;
}
