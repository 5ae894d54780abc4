// SPDX-License-Identifier: MIT
// Locales beyond the C library's built-in ones, for the tests: built on first use with localedef
// into a private folder that LOCPATH names, so that nothing need be installed for the whole
// system (localedef and the locale sources come with the Debian package locales).
#pragma once

#include <string>

struct TestLocale {
    std::string name;    // for LC_ALL
    std::string charset; // as nl_langinfo(CODESET) and iconv name it
    std::string path;    // for LOCPATH
};

// German in ISO-8859-1 (Latin-1). Throws when localedef cannot build it.
const TestLocale& latin1_locale();
