// SPDX-License-Identifier: MIT
// The entry of a fuzz target built without libFuzzer: each input named on the command line, or
// each file of a folder named there (in name order), goes once through LLVMFuzzerTestOneInput,
// after LLVMFuzzerInitialize where the target has one. A property that fails aborts the run,
// with the input's name on standard error before it; no input at all is a failure too, so that
// a replay of an empty or missing seed folder cannot pass.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

// The files an argument names: itself, or the regular files of the folder it is.
void add_inputs(const std::filesystem::path& named, std::vector<std::filesystem::path>& inputs) {
    if (!std::filesystem::is_directory(named)) {
        inputs.push_back(named);
        return;
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(named))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    inputs.insert(inputs.end(), files.begin(), files.end());
}

bool read_input(const std::filesystem::path& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; i++)
        add_inputs(argv[i], inputs);
    if (inputs.empty()) {
        fprintf(stderr, "%s: no input to replay\n", argv[0]);
        return 1;
    }
    std::vector<uint8_t> bytes;
    for (const auto& input : inputs) {
        if (!read_input(input, bytes)) {
            fprintf(stderr, "%s: cannot read %s\n", argv[0], input.c_str());
            return 1;
        }
        fprintf(stderr, "replaying %s (%zu bytes)\n", input.c_str(), bytes.size());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    printf("%zu inputs replayed\n", inputs.size());
    return 0;
}
