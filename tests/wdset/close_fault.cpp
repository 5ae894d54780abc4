// SPDX-License-Identifier: MIT
// The program's fclose, wrapped at link time (--wrap=fclose) so that a test can make a close
// report a failure while the file is still closed.
#include "interactive_fixture.h"

#include <cstdio>

extern "C" int __real_fclose(FILE* file);

extern "C" int __wrap_fclose(FILE* file) {
    int result = __real_fclose(file);
    return fail_file_close ? EOF : result;
}
