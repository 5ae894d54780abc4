// SPDX-License-Identifier: MIT
// Temporary directories and whole-file reads and writes for the tests.
//
//   TempDirectory  a fresh directory (mode 0700) under the system's temporary folder, removed
//       with everything in it when the object goes (unless keep() was called, to leave it for
//       inspection); file(name) is a path inside it.
//   fresh_directory()  the same for a test that keeps the path only: removed at exit.
#pragma once

#include <string>

class TempDirectory {
  public:
    TempDirectory();
    ~TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    std::string path;
    std::string file(const std::string& name) const { return path + "/" + name; }
    void keep() { kept_ = true; }

  private:
    bool kept_ = false;
};

std::string fresh_directory();

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& contents);
// True when something (a file, a directory, a dangling link) has that name.
bool file_exists(const std::string& path);
