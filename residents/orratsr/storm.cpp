// SPDX-License-Identifier: MIT
#include "storm.h"

#include "orra_mailbox.h"
#include "platform_resident.h"

#include <stdlib.h>
#include <string.h>

#include <random>

namespace {

// The name area must hold at least one slot, since place_name divides by the slot count. A
// 128-byte area gives 4 slots, so alert 6 lands in slot 2, at byte 64.
constexpr uint16_t SLOT_SIZE = 32;
constexpr long WATCH_INTERVAL_NS = 500 * 1000;

// The fixed false lets the parser print the usage and reject in one return.
bool usage() {
    fprintf(stderr, "usage: orratsr storm K [--seed N] [--gap MS] [--timeout MS]\n");
    return false;
}

bool parse_number(const char* text, unsigned long max, unsigned long& value) {
    char* end;
    value = strtoul(text, &end, 10);
    // The first character must be a digit because strtoul itself would skip leading blanks and
    // accept a sign. `value` is written even when the result is false.
    return *text >= '0' && *text <= '9' && !*end && value <= max;
}

uint8_t load(const uint8_t* p) {
    return __atomic_load_n(p, __ATOMIC_ACQUIRE);
}

// The name goes into its slot first, then its offset; the caller stores state 2 last.
void place_name(const StormArea& area, unsigned number, char* name, size_t NAME_CAPACITY) {
    unsigned slots = area.name_size / SLOT_SIZE;
    uint16_t slot_offset = uint16_t((number % slots) * SLOT_SIZE);
    snprintf(name, NAME_CAPACITY, "STORM-%04u", number);
    memcpy(area.names + slot_offset, name, strlen(name) + 1);
    uint16_t offset = uint16_t(area.name_offset + slot_offset);
    uint8_t* stored = area.mailbox + offsetof(Mailbox, name_offset);
    // Low byte first: offset 0x0140 is stored as 40, then 01. The two stores are separate, so a
    // reader may rely on the pair only after it has seen the state that follows.
    __atomic_store_n(stored, uint8_t(offset), __ATOMIC_RELEASE);
    __atomic_store_n(stored + 1, uint8_t(offset >> 8), __ATOMIC_RELEASE);
}

// Ends a storm whose monitor does not keep up: nobody polls, or nobody closes the boxes.
int give_up(FILE* out, unsigned number, const char* why, unsigned timeout_ms) {
    fprintf(out, "storm: stopped at alert %u: %s for %u ms\n", number, why, timeout_ms);
    fflush(out);
    return 1;
}

} // namespace

bool watch_state(const uint8_t* state, unsigned timeout_ms, bool (*done)(uint8_t)) {
    long long deadline = dosvm::platform::nanoseconds_now() + timeout_ms * 1000000LL;
    // The state is tested before the clock, so even a timeout of 0 gets one look, and a change
    // during the last sleep still counts.
    while (!done(load(state))) {
        if (dosvm::platform::nanoseconds_now() >= deadline)
            return false;
        dosvm::platform::sleep_ns(WATCH_INTERVAL_NS);
    }
    return true;
}

bool parse_storm_arguments(int argc, char** argv, StormSettings& settings) {
    unsigned long value;
    if (argc < 1 || !parse_number(argv[0], 1000000, value) || value == 0)
        return usage();
    settings.count = unsigned(value);
    // Drawn before the options are read, so that --seed replaces it; run_storm prints the seed in
    // use.
    settings.seed = std::random_device{}();
    for (int i = 1; i < argc; i += 2) {
        // Options come in pairs, so a last option without its number is refused here. The bound is
        // that of the 32-bit seed; the others narrow it below.
        if (i + 1 >= argc || !parse_number(argv[i + 1], 0xFFFFFFFFul, value))
            return usage();
        if (strcmp(argv[i], "--seed") == 0)
            settings.seed = uint32_t(value);
        else if (strcmp(argv[i], "--gap") == 0 && value <= 60000)
            settings.max_gap_ms = unsigned(value);
        else if (strcmp(argv[i], "--timeout") == 0 && value > 0 && value <= 3600000)
            settings.take_timeout_ms = unsigned(value);
        else
            return usage();
    }
    return true;
}

int run_storm(const StormArea& area, const StormSettings& settings, FILE* out) {
    std::mt19937 random(settings.seed);
    // Both ends are included: a gap of 20 ms gives 0 to 20000 microseconds.
    std::uniform_int_distribution<unsigned> gap_us(0, settings.max_gap_ms * 1000);
    std::bernoulli_distribution named(0.5);
    unsigned while_shown = 0;
    auto not_pending = [](uint8_t state) {
        return state != MAILBOX_INFECTED && state != MAILBOX_INFECTED_NAMED;
    };
    auto idle = [](uint8_t state) { return state == MAILBOX_IDLE; };

    fprintf(out, "storm of %u alerts, seed %u\n", settings.count, settings.seed);
    for (unsigned number = 1; number <= settings.count; ++number) {
        // The alert before has been taken (or lost) before the next is raised.
        if (!watch_state(area.mailbox, settings.take_timeout_ms, not_pending))
            return give_up(out, number, "the alert before it was pending",
                           settings.take_timeout_ms);
        dosvm::platform::sleep_ns(gap_us(random) * 1000LL);
        uint8_t state = named(random) ? MAILBOX_INFECTED_NAMED : MAILBOX_INFECTED;
        char name[SLOT_SIZE] = "-";
        if (state == MAILBOX_INFECTED_NAMED) {
            // Stricter than the wait above, which a shown box already satisfies.
            if (!watch_state(area.mailbox, settings.take_timeout_ms, idle))
                return give_up(out, number, "a box was shown", settings.take_timeout_ms);
            place_name(area, number, name, sizeof name);
        }
        // One atomic step stores the state and fetches the old one, so no change by the monitor
        // can slip in between and go unreported. It also publishes the name bytes written before
        // it.
        uint8_t before = __atomic_exchange_n(area.mailbox, state, __ATOMIC_SEQ_CST);
        while_shown += before == MAILBOX_TAKEN;
        fprintf(out, "%u %u %s %02X\n", number, state, name, before);
        fflush(out);
    }
    // The last alert has no next round to wait for it, so its taking is checked here.
    if (!watch_state(area.mailbox, settings.take_timeout_ms, not_pending))
        return give_up(out, settings.count, "it was pending", settings.take_timeout_ms);
    fprintf(out, "storm: %u alerts raised, %u while a box was shown\n", settings.count,
            while_shown);
    fflush(out);
    return 0;
}
