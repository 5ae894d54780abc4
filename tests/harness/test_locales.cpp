// SPDX-License-Identifier: MIT
// The tests' own locales, built once per test process.
#include "test_locales.h"

#include "files.h"
#include "process.h"

#include <stdexcept>

// Builds a German Latin-1 locale with localedef in a fresh directory on the first call and returns
// that same object afterwards. If the build throws, the static stays uninitialised and the next
// call tries again.
const TestLocale& latin1_locale() {
    static const TestLocale locale = [] {
        TestLocale built{"de_DE.ISO-8859-1", "ISO-8859-1", fresh_directory()};
        RunOptions options;
        options.merge_error = true;
        options.timeout_ms = 60000;
        RunResult result = run_program({"/usr/bin/localedef", "-i", "de_DE", "-f", "ISO-8859-1",
                                        built.path + "/" + built.name},
                                       options);
        // An exit status of 0 is not enough; the compiled LC_CTYPE must be there too.
        if (result.exit_status != 0 || !file_exists(built.path + "/" + built.name + "/LC_CTYPE"))
            throw std::runtime_error("localedef could not build " + built.name +
                                     " (the Debian package locales provides it): " + result.out);
        return built;
    }();
    return locale;
}
