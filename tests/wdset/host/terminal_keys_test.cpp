// SPDX-License-Identifier: MIT
// The terminal key decoder: what real terminals send for each key, as PC key bytes.
#include "terminal_keys.h"

#include "test_locales.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Decodes a whole input as a terminal would deliver it, idle at its end.
std::string decode_all(const std::string& input, KeyEncoding encoding = KEYS_UTF8) {
    std::string keys;
    const auto* bytes = reinterpret_cast<const uint8_t*>(input.data());
    size_t at = 0;
    while (at < input.size()) {
        DecodedKey key = decode_terminal_key(bytes + at, input.size() - at, false, encoding);
        if (key.consumed == 0)
            key = decode_terminal_key(bytes + at, input.size() - at, true, encoding);
        EXPECT_GT(key.consumed, 0u) << "an idle input must always decode";
        if (key.consumed == 0)
            break;
        keys.append(reinterpret_cast<const char*>(key.bytes), static_cast<size_t>(key.count));
        at += key.consumed;
    }
    return keys;
}

std::string scan(int code) {
    return std::string(1, '\0') + static_cast<char>(code);
}

struct KeyCase {
    const char* terminal_bytes;
    std::string pc_bytes;
};

class TerminalKeys : public testing::TestWithParam<KeyCase> {};

// A case's name for the test list: the terminal's bytes, letters and digits as they are, Esc and
// punctuation by name, any other byte in hex, joined by underscores ("\033[17;2~" is
// Esc_Bracket_17_Semicolon_2_Tilde).
std::string key_case_name(const testing::TestParamInfo<KeyCase>& info) {
    static const struct {
        char byte;
        const char* name;
    } names[] = {{'\033', "Esc"},     {'[', "Bracket"},      {';', "Semicolon"}, {'~', "Tilde"},
                 {'$', "Dollar"},     {'-', "Minus"},        {'=', "Equals"},    {'/', "Slash"},
                 {',', "Comma"},      {'.', "Dot"},          {'\'', "Quote"},    {'`', "Backquote"},
                 {'\\', "Backslash"}, {']', "CloseBracket"}, {' ', "Space"},     {'\t', "Tab"},
                 {'\r', "Return"},    {'\b', "Backspace"},   {'\x7f', "Delete"}};
    std::string name;
    bool in_word = false;
    for (const char* p = info.param.terminal_bytes; *p != '\0'; p++) {
        unsigned char byte = static_cast<unsigned char>(*p);
        bool alphanumeric = byte < 0x80 && std::isalnum(byte);
        if (!name.empty() && !(alphanumeric && in_word))
            name += '_';
        in_word = alphanumeric;
        if (alphanumeric) {
            name += static_cast<char>(byte);
            continue;
        }
        const char* named = nullptr;
        for (const auto& entry : names)
            named = entry.byte == *p ? entry.name : named;
        char hex[4];
        std::snprintf(hex, sizeof hex, "x%02X", byte);
        name += named != nullptr ? named : hex;
    }
    return name;
}

TEST_P(TerminalKeys, DecodeToPcKeyBytes) {
    EXPECT_EQ(decode_all(GetParam().terminal_bytes), GetParam().pc_bytes)
        << "terminal bytes " << testing::PrintToString(std::string(GetParam().terminal_bytes));
}

INSTANTIATE_TEST_SUITE_P(
    Arrows, TerminalKeys,
    testing::Values(KeyCase{"\033[A", scan(0x48)}, KeyCase{"\033[B", scan(0x50)},
                    KeyCase{"\033[C", scan(0x4D)}, KeyCase{"\033[D", scan(0x4B)},
                    KeyCase{"\033OA", scan(0x48)}, KeyCase{"\033OD", scan(0x4B)},
                    KeyCase{"\033[c", scan(0x4D)}),
    key_case_name);

INSTANTIATE_TEST_SUITE_P(
    HomeAndEnd, TerminalKeys,
    testing::Values(KeyCase{"\033[H", scan(0x47)}, KeyCase{"\033OH", scan(0x47)},
                    KeyCase{"\033[1~", scan(0x47)}, KeyCase{"\033[7~", scan(0x47)},
                    KeyCase{"\033[F", scan(0x4F)}, KeyCase{"\033OF", scan(0x4F)},
                    KeyCase{"\033[4~", scan(0x4F)}, KeyCase{"\033[8~", scan(0x4F)}),
    key_case_name);

INSTANTIATE_TEST_SUITE_P(EditingKeys, TerminalKeys,
                         testing::Values(KeyCase{"\033[2~", scan(0x52)},
                                         KeyCase{"\033[3~", scan(0x53)},
                                         KeyCase{"\033[5~", scan(0x49)},
                                         KeyCase{"\033[6~", scan(0x51)}, KeyCase{"\x7f", "\b"},
                                         KeyCase{"\b", "\b"}, KeyCase{"\r", "\r"},
                                         KeyCase{"\033OM", "\r"}),
                         key_case_name);

INSTANTIATE_TEST_SUITE_P(
    FunctionKeys, TerminalKeys,
    testing::Values(KeyCase{"\033OP", scan(0x3B)}, KeyCase{"\033OS", scan(0x3E)},
                    KeyCase{"\033[11~", scan(0x3B)}, KeyCase{"\033[15~", scan(0x3F)},
                    KeyCase{"\033[17~", scan(0x40)}, KeyCase{"\033[21~", scan(0x44)},
                    KeyCase{"\033[[A", scan(0x3B)}, KeyCase{"\033[[E", scan(0x3F)}),
    key_case_name);

INSTANTIATE_TEST_SUITE_P(Characters, TerminalKeys,
                         testing::Values(KeyCase{"a", "a"}, KeyCase{"\t", "\t"},
                                         KeyCase{"\x03", "\x03"}, KeyCase{"\xc3\xa4", "\x84"},
                                         KeyCase{"\xe2\x96\x91", "\xb0"},
                                         KeyCase{"\xe2\x82\xac", ""}, KeyCase{"\x80", ""},
                                         KeyCase{"\033[99~", ""}, KeyCase{"\033[I", ""},
                                         KeyCase{"\033[99999999999999999999~", ""},
                                         KeyCase{"\033[A\033[B", scan(0x48) + scan(0x50)}),
                         key_case_name);

// Shift, Ctrl and Alt with a function key give the PC's own scan codes for the combination:
// xterm's modifier parameter (1 + Shift 1, Alt 2, Ctrl 4) in its several places, and rxvt's
// ^ for Ctrl. Alt wins over Ctrl, and Ctrl over Shift, as in the keyboard BIOS.
INSTANTIATE_TEST_SUITE_P(
    ModifiedFunctionKeys, TerminalKeys,
    testing::Values(KeyCase{"\033[17;2~", scan(0x59)}, KeyCase{"\033[1;2P", scan(0x54)},
                    KeyCase{"\033O2P", scan(0x54)}, KeyCase{"\033O1;5Q", scan(0x5F)},
                    KeyCase{"\033[15;5~", scan(0x62)}, KeyCase{"\033[21;3~", scan(0x71)},
                    KeyCase{"\033[1;3R", scan(0x6A)}, KeyCase{"\033[20;2~", scan(0x5C)},
                    KeyCase{"\033[1;7S", scan(0x6B)}, KeyCase{"\033[14;6~", scan(0x61)},
                    KeyCase{"\033[11^", scan(0x5E)}, KeyCase{"\033[18;9~", scan(0x41)}),
    key_case_name);

// Ctrl and Alt with the grey keys have codes of their own; Shift with them gives the key itself.
INSTANTIATE_TEST_SUITE_P(
    ModifiedGreyKeys, TerminalKeys,
    testing::Values(KeyCase{"\033[1;5D", scan(0x73)}, KeyCase{"\033[1;5C", scan(0x74)},
                    KeyCase{"\033[1;5F", scan(0x75)}, KeyCase{"\033[6;5~", scan(0x76)},
                    KeyCase{"\033[1;5H", scan(0x77)}, KeyCase{"\033[5;5~", scan(0x84)},
                    KeyCase{"\033[1;2A", scan(0x48)}, KeyCase{"\033[1;2H", scan(0x47)},
                    KeyCase{"\033[5;2~", scan(0x49)}, KeyCase{"\033[3;2~", scan(0x53)},
                    KeyCase{"\033[1;6D", scan(0x73)}, KeyCase{"\033[1;9D", scan(0x4B)},
                    KeyCase{"\033[;5D", scan(0x73)}, KeyCase{"\033[5D", scan(0x73)},
                    KeyCase{"\033O5D", scan(0x73)}, KeyCase{"\033Od", scan(0x73)},
                    KeyCase{"\033[7^", scan(0x77)}, KeyCase{"\033[3$", scan(0x53)},
                    KeyCase{"\033[Z", scan(0x0F)}),
    key_case_name);

// Alt with a key arrives as Esc and the key's bytes together. Alt with a letter or a key of the
// top row gives that key's scan code; Alt with any other key has no PC code and gives nothing,
// never an Esc that would leave a page.
INSTANTIATE_TEST_SUITE_P(AltKeys, TerminalKeys,
                         testing::Values(KeyCase{"\0331", scan(0x78)}, KeyCase{"\0332", scan(0x79)},
                                         KeyCase{"\0339", scan(0x80)}, KeyCase{"\0330", scan(0x81)},
                                         KeyCase{"\033-", scan(0x82)}, KeyCase{"\033=", scan(0x83)},
                                         KeyCase{"\033q", scan(0x10)}, KeyCase{"\033P", scan(0x19)},
                                         KeyCase{"\033a", scan(0x1E)}, KeyCase{"\033L", scan(0x26)},
                                         KeyCase{"\033z", scan(0x2C)}, KeyCase{"\033M", scan(0x32)},
                                         KeyCase{"\033xy", scan(0x2D) + "y"},
                                         KeyCase{"\033O", scan(0x18)}, KeyCase{"\033[", ""},
                                         KeyCase{"\033!", ""}, KeyCase{"\033;", ""},
                                         KeyCase{"\033 ", " "}, KeyCase{"\033\r", ""},
                                         KeyCase{"\033\x7f", ""},
                                         KeyCase{"\033\xc3\xa4"
                                                 "a",
                                                 "a"},
                                         KeyCase{"\033\033x", "\033" + scan(0x2D)}),
                         key_case_name);

// Ctrl and Alt with a letter come as Esc and the control byte and give the letter's Alt code, as
// the PC's BIOS does (Ctrl-Alt-A 1E00h, Ctrl-Alt-Q 1000h, Ctrl-Alt-Z 2C00h). The control bytes
// of Backspace, Tab and Enter after Esc stay Alt with those keys, which the PC drops; a control
// byte that is no letter's gives nothing.
INSTANTIATE_TEST_SUITE_P(
    CtrlAltLetters, TerminalKeys,
    testing::Values(KeyCase{"\033\x01", scan(0x1E)}, KeyCase{"\033\x02", scan(0x30)},
                    KeyCase{"\033\x11", scan(0x10)}, KeyCase{"\033\x1a", scan(0x2C)},
                    KeyCase{"\033\n", scan(0x24)}, KeyCase{"\033\x18y", scan(0x2D) + "y"},
                    KeyCase{"\033\b", ""}, KeyCase{"\033\t", ""}, KeyCase{"\033\x1c", ""},
                    KeyCase{"\033\x1f", ""}));

// The keys of the larger keyboard, whose PC codes lie from 85h on, are dropped by the PC's
// keyboard read and give nothing, in every form a terminal sends them: F11 and F12 alone and
// with Shift, Ctrl or Alt (85h to 8Ch), Ctrl with Up, Down, Insert and Delete (8Dh to 93h), Alt
// with the grey keys (97h to A3h, Alt also as Esc before the key's sequence). A key around them
// still comes through.
INSTANTIATE_TEST_SUITE_P(
    KeysTheDosReadNeverDelivers, TerminalKeys,
    testing::Values(KeyCase{"\033[23~", ""}, KeyCase{"\033[24~", ""}, KeyCase{"\033[23$", ""},
                    KeyCase{"\033[24$", ""}, KeyCase{"\033[23;2~", ""}, KeyCase{"\033[24;2~", ""},
                    KeyCase{"\033[23;5~", ""}, KeyCase{"\033[24;5~", ""}, KeyCase{"\033[23^", ""},
                    KeyCase{"\033[24^", ""}, KeyCase{"\033[23;3~", ""}, KeyCase{"\033[24;3~", ""},
                    KeyCase{"\033\033[23~", ""}, KeyCase{"\033[24;8~", ""}, KeyCase{"\033[23@", ""},
                    KeyCase{"\033[1;5A", ""}, KeyCase{"\033[1;5B", ""}, KeyCase{"\033[2;5~", ""},
                    KeyCase{"\033[3;5~", ""}, KeyCase{"\033Oa", ""}, KeyCase{"\033Ob", ""},
                    KeyCase{"\033[2^", ""}, KeyCase{"\033[3^", ""}, KeyCase{"\033[2@", ""},
                    KeyCase{"\033[1;6A", ""}, KeyCase{"\033[1;3H", ""}, KeyCase{"\033[1;3A", ""},
                    KeyCase{"\033[5;3~", ""}, KeyCase{"\033[1;3D", ""}, KeyCase{"\033[1;3C", ""},
                    KeyCase{"\033[1;3F", ""}, KeyCase{"\033[1;3B", ""}, KeyCase{"\033[6;3~", ""},
                    KeyCase{"\033[2;3~", ""}, KeyCase{"\033[3;3~", ""}, KeyCase{"\033[1;7D", ""},
                    KeyCase{"\033\033[A", ""}, KeyCase{"\033\033[5~", ""},
                    KeyCase{"\033\033OD", ""}, KeyCase{"\033O3A", ""}, KeyCase{"\033[1;5AN", "N"},
                    KeyCase{"\033[23~\033[A", scan(0x48)}),
    key_case_name);

// Only the shortest form of a character within Unicode is one: overlong forms (E0 81 81 would
// be A, E0 83 A4 would be a-umlaut), surrogates and values beyond 10FFFFh give nothing, and the
// bytes after a broken lead are read afresh.
INSTANTIATE_TEST_SUITE_P(MalformedUtf8, TerminalKeys,
                         testing::Values(KeyCase{"\xe0\x81\x81", ""}, KeyCase{"\xe0\x83\xa4", ""},
                                         KeyCase{"\xc1\x81", ""}, KeyCase{"\xf0\x82\x96\x91", ""},
                                         KeyCase{"\xf0\x80\x81\x81", ""},
                                         KeyCase{"\xed\xa0\x80", ""}, KeyCase{"\xed\xbf\xbf", ""},
                                         KeyCase{"\xf4\x90\x80\x80", ""},
                                         KeyCase{"\xf5\x80\x80\x80", ""},
                                         KeyCase{"\xe0\x81\x81"
                                                 "b",
                                                 "b"},
                                         KeyCase{"\xe0\xa0\x80", ""}, KeyCase{"\xed\x9f\xbf", ""},
                                         KeyCase{"\xf0\x90\x80\x80", ""},
                                         KeyCase{"\xe2\x88\x9a", "\xfb"},
                                         KeyCase{"\xc2\xa0", "\xff"}),
                         key_case_name);

TEST(TerminalKeys, NulIsAnExtendedKeyNeverALonePrefix) {
    EXPECT_EQ(decode_all(std::string("\0a", 2)), scan(0x03) + "a");
}

// An Esc byte is the Esc key only once the input has stayed quiet after it; until then it may be
// the start of a sequence.
TEST(TerminalKeys, LoneEscIsToldApartByTheDelay) {
    const struct {
        std::string input;
        size_t consumed_when_idle;
    } starts[] = {{"\033", 1},   {"\033[1", 1},   {"\033[1;", 1},   {"\033[[", 1},
                  {"\033O5", 1}, {"\033\033", 1}, {"\033\033[1", 1}};
    for (const auto& start : starts) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(start.input.data());
        DecodedKey waiting = decode_terminal_key(bytes, start.input.size(), false, KEYS_UTF8);
        EXPECT_EQ(waiting.consumed, 0u) << testing::PrintToString(start.input);
        DecodedKey idle = decode_terminal_key(bytes, start.input.size(), true, KEYS_UTF8);
        EXPECT_EQ(idle.consumed, start.consumed_when_idle);
        EXPECT_EQ(idle.count, 1);
        EXPECT_EQ(idle.bytes[0], 27);
    }
}

TEST(TerminalKeys, SplitCharactersWaitForTheirRest) {
    const uint8_t partial[] = {0xE2, 0x96};
    EXPECT_EQ(decode_terminal_key(partial, 2, false, KEYS_UTF8).consumed, 0u);
    EXPECT_EQ(decode_terminal_key(partial, 2, true, KEYS_UTF8).count, 0)
        << "dropped when cut short";
}

// Outside UTF-8 the locale's own conversion reads the characters, and each becomes the PC's byte
// for it: in Latin-1, e-acute, degree, pound and a-umlaut are E9 B0 A3 E4 and the PC's 82 F8 9C
// 84; a byte that is no character there (a C1 control in Latin-1, anything beyond ASCII in the C
// locale) and a character the PC lacks give nothing. Alt with such a character has no PC code.
TEST(TerminalKeys, CharactersInTheLocalesOwnEncoding) {
    const TestLocale& latin1 = latin1_locale();
    setenv("LOCPATH", latin1.path.c_str(), 1);
    const struct {
        const char* locale;
        std::string typed;
        std::string pc_bytes;
    } cases[] = {
        {latin1.name.c_str(), "\xe9\xb0\xa3\xe4", "\x82\xf8\x9c\x84"},
        {latin1.name.c_str(), "\xc7\xff\xa0\xf7", "\x80\x98\xff\xf6"},
        {latin1.name.c_str(),
         "a\x80\x9c"
         "b",
         "ab"},
        {latin1.name.c_str(), "\xa4\xae", ""},
        {latin1.name.c_str(),
         "\033\xe9"
         "a",
         "a"},
        {latin1.name.c_str(), "\033\xe9", ""},
        {latin1.name.c_str(), "\0332\033 ", scan(0x79) + " "},
        {"C",
         "\xe9\xe4"
         "a",
         "a"},
        {"C.UTF-8", "\xc3\xa9\xc2\xb0", "\x82\xf8"},
        {"C.UTF-8", "\xc3", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + testing::PrintToString(c.typed));
        ASSERT_NE(setlocale(LC_CTYPE, c.locale), nullptr);
        EXPECT_EQ(decode_all(c.typed, KEYS_LOCALE), c.pc_bytes);
    }
    const uint8_t cut[] = {0xC3};
    EXPECT_EQ(decode_terminal_key(cut, 1, false, KEYS_LOCALE).consumed, 0u)
        << "a character cut short waits for its rest";
    setlocale(LC_CTYPE, "C");
    unsetenv("LOCPATH");
}

} // namespace
