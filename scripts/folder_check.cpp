// SPDX-License-Identifier: MIT
// warden-folder-check: walks each PATH as the Linux programs do before they use a folder, so that
// the launchers keep their data in no folder another user could redirect: every folder on the way
// from / must belong to root or the user and be changed by nobody else, and a link is followed
// only when root or the user made it. With --make, missing folders are made, private. Status 0
// when every PATH is usable; 1, with one line naming the folder and the reason on standard error,
// when one is not; 2 on a usage error.
//
//   warden-folder-check [--make] PATH...
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "path_walker.h"

namespace {

using dosvm::platform::PathError;
using dosvm::platform::PathWalker;

// Whether `path` leads to a folder the user may rely on; its refusal goes to standard error.
bool usable(const std::string& path, PathWalker::Missing missing) {
    PathWalker walker(missing); // each path has the whole budget of links
    PathError refusal;
    int folder = walker.open_folder(path, refusal);
    if (folder < 0) {
        fprintf(stderr, "warden-folder-check: %s\n", refusal.message.c_str());
        return false;
    }
    close(folder);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int first = 1;
    PathWalker::Missing missing = PathWalker::Missing::refused;
    if (first < argc && strcmp(argv[first], "--make") == 0) {
        missing = PathWalker::Missing::made_private;
        ++first;
    }
    bool paths_only = first < argc;
    for (int at = first; at < argc; ++at)
        paths_only = paths_only && argv[at][0] != '-' && argv[at][0] != '\0';
    if (!paths_only) {
        fprintf(stderr, "usage: warden-folder-check [--make] PATH...\n");
        return 2;
    }
    for (int at = first; at < argc; ++at) {
        if (!usable(argv[at], missing))
            return 1;
    }
    return 0;
}
