// SPDX-License-Identifier: MIT
// The terminal's writer over random pairs of screens: the first screen is written on a cleared
// terminal, the second over it, both through one of the made-up entries in UTF-8 or the C locale,
// and replayed through libvterm behind what a terminal claiming the entry does. The terminal
// must then look as the second screen does, cell by cell and in its cursor, and nothing may have
// been sent that such terminals execute differently.
#include "console.h"
#include "fuzz_support.h"
#include "writer_replay.h"

namespace {

// Runs of cells: each record skips some cells, then writes a run of one character in one
// attribute; the last records set the cursor's place and shape.
void draw(FuzzInput& input, TextScreen& screen, size_t records) {
    int cell = 0;
    for (size_t i = 0; i < records && input.size >= 4; i++) {
        cell += input.byte() % 64;
        int length = 1 + input.byte() % 96;
        uint8_t character = input.byte(), attribute = input.byte();
        for (int j = 0; j < length && cell < SCREEN_ROWS * SCREEN_COLUMNS; j++, cell++)
            screen.cells[cell / SCREEN_COLUMNS][cell % SCREEN_COLUMNS] = {character, attribute};
    }
    screen.cursor_x = 1 + input.byte() % SCREEN_COLUMNS;
    screen.cursor_y = 1 + input.byte() % SCREEN_ROWS;
    screen.cursor_shape = input.byte() % 3; // CURSOR_NONE, CURSOR_SOLID, CURSOR_NORMAL
}

void check_shown(const WriterRun& run, const TextScreen& model) {
    std::string cells = run.differences(model), cursor = run.cursor_difference(model);
    if (!cells.empty() || !cursor.empty())
        fprintf(stderr, "%s%s\n", cells.c_str(), cursor.c_str());
    FUZZ_CHECK(cells.empty());
    FUZZ_CHECK(cursor.empty());
    for (const std::string& fault : run.screen().faults())
        fprintf(stderr, "%s\n", fault.c_str());
    FUZZ_CHECK(run.screen().faults().empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input{data, size};
    const std::vector<MadeUpEntry>& entries = made_up_entries();
    const MadeUpEntry& entry = entries[input.byte() % entries.size()];
    const char* locale = input.byte() % 2 == 0 ? "C.UTF-8" : "C";
    size_t first_records = input.byte() % 32;
    TextScreen first;
    screen_reset(&first, input.byte());
    draw(input, first, first_records);
    TextScreen second = first;
    draw(input, second, SIZE_MAX);

    WriterRun run(entry, locale);
    run.show(first);
    check_shown(run, first);
    run.show(second);
    check_shown(run, second);
    return 0;
}
