// SPDX-License-Identifier: MIT
// The win16 selector and far-pointer functions under an arbitrary sequence of calls with
// arbitrary bases, limits and offsets: against a model of the descriptor table, IsBadReadPtr
// says exactly which accesses lie within a selector's limit and the machine's memory, every
// other access is a protection fault and touches nothing, a read gives the byte the memory
// holds, and a write changes exactly its own bytes.
#include "fuzz_machine.h"
#include "win16.h"

#include <map>

namespace {

// What a selector is expected to hold. A selector absent from the model has no descriptor, so an
// access through it must fault.
struct ModelDescriptor {
    uint32_t base = 0;
    uint32_t limit = 0;
    // Set once SetSelectorBase succeeds, and inherited by copies; while it is false an access must
    // fault, whatever the limit.
    bool maps_machine = false;
};

std::map<uint16_t, ModelDescriptor> model;
std::vector<uint8_t> shadow; // what the machine's memory must hold
// Never reset between cases: access() compares the count before and after one call.
int faults = 0;

void count_fault(const char*, uint16_t, uint32_t) {
    faults++;
}

bool model_reaches(uint16_t selector, uint32_t offset, uint32_t cb) {
    auto found = model.find(selector);
    if (found == model.end() || !found->second.maps_machine || cb == 0)
        return false;
    // The last byte touched, in 64 bits so that neither sum wraps: with limit 1 and offset 1, one
    // byte ends at 1 and passes, two end at 2 and fail. A base of FFFFFFFFh plus 1 stays beyond
    // the memory instead of becoming 0.
    uint64_t last = uint64_t(offset) + cb - 1;
    return last <= found->second.limit && found->second.base + last < dosvm::MEMORY_SIZE;
}

uint32_t address(uint16_t selector, uint32_t offset) {
    // The lookup would insert a missing selector, so call this only after model_reaches has
    // returned true.
    return model[selector].base + offset;
}

// One access through the selector, checked against the model.
void access(FuzzInput& input, uint16_t selector) {
    uint8_t kind = input.byte() % 5;
    uint16_t offset = input.word();
    uint32_t size = kind == 1 || kind == 3 ? 2 : 1;
    bool reaches = model_reaches(selector, offset, size);
    FUZZ_CHECK(IsBadReadPtr(selector, offset, size) == !reaches);
    int faults_before = faults;
    uint32_t at = reaches ? address(selector, offset) : 0;
    switch (kind) {
    case 0: {
        uint8_t value = ReadFarByte(selector, offset);
        FUZZ_CHECK(!reaches || value == shadow[at]);
        break;
    }
    case 1: {
        uint16_t value = ReadFarWord(selector, offset);
        FUZZ_CHECK(!reaches || value == (shadow[at] | shadow[at + 1] << 8));
        break;
    }
    case 2: {
        uint8_t value = input.byte();
        WriteFarByte(selector, offset, value);
        if (reaches)
            shadow[at] = value;
        break;
    }
    case 3: {
        IncrementFarWord(selector, offset);
        if (reaches) {
            // The carry crosses the bytes, and the cast wraps the word: FF 00 becomes 00 01, and
            // FF FF becomes 00 00.
            uint16_t word = uint16_t((shadow[at] | shadow[at + 1] << 8) + 1);
            shadow[at] = uint8_t(word);
            shadow[at + 1] = uint8_t(word >> 8);
        }
        break;
    }
    default: {
        uint8_t expected = input.byte();
        uint8_t value = input.byte();
        uint8_t held = CompareExchangeFarByte(selector, offset, expected, value);
        if (reaches) {
            FUZZ_CHECK(held == shadow[at]);
            if (held == expected)
                shadow[at] = value;
        } else {
            // A faulting exchange must not return the expected value, which a caller would take
            // for a successful swap.
            FUZZ_CHECK(held != expected);
        }
        break;
    }
    }
    // An access out of reach faults exactly once, even a word whose two bytes are both outside.
    FUZZ_CHECK(faults == faults_before + (reaches ? 0 : 1));
}

// A selector the case works with: one it holds, the data segment's, or any number at all.
uint16_t pick_selector(FuzzInput& input, const std::vector<uint16_t>& held) {
    // With three selectors held, choice 5 takes held[2]; 128 to 159 take the data segment, as do
    // lower choices when none is held; from 160 up the input gives the number.
    uint8_t choice = input.byte();
    if (choice < 128 && !held.empty())
        return held[choice % held.size()];
    if (choice < 160)
        return GetDataSegmentSelector();
    return input.word();
}

void forget(std::vector<uint16_t>& held, uint16_t selector) {
    for (size_t i = 0; i < held.size(); i++) {
        if (held[i] == selector) {
            held.erase(held.begin() + i);
            return;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    open_fuzz_machine();
    SetWin16FaultHandler(count_fault);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input{data, size};
    std::vector<uint16_t> held;
    shadow.assign(dosvm::memory(), dosvm::memory() + dosvm::MEMORY_SIZE);
    model.clear();
    uint16_t data_segment = GetDataSegmentSelector();
    // Its base and limit must stay as they are here: the steps below expect changing or freeing
    // this selector to be refused.
    model[data_segment] = ModelDescriptor{0, 0xFFFF, false};
    for (int step = 0; step < 64 && input.size > 0; step++) {
        uint16_t selector = pick_selector(input, held);
        bool known = model.count(selector) != 0;
        switch (input.byte() % 5) {
        case 0: {
            uint16_t copy = AllocSelector(selector);
            // Selector 0 is the exception: it asks for a new descriptor, which starts with base 0,
            // limit 0 and no mapping.
            if (!known && selector != 0)
                FUZZ_CHECK(copy == 0); // no descriptor to copy
            if (copy != 0) {
                FUZZ_CHECK(model.count(copy) == 0);
                model[copy] = known ? model[selector] : ModelDescriptor{};
                held.push_back(copy);
            }
            break;
        }
        case 1: {
            uint32_t base = input.dword();
            bool changeable = known && selector != data_segment;
            FUZZ_CHECK(SetSelectorBase(selector, base) == (changeable ? selector : 0));
            if (changeable) {
                model[selector].base = base;
                model[selector].maps_machine = true;
            }
            break;
        }
        case 2: {
            uint32_t limit = input.dword();
            // The result is not compared here; the read-back after the switch shows whether the
            // limit changed.
            SetSelectorLimit(selector, limit);
            if (known && selector != data_segment)
                model[selector].limit = limit;
            break;
        }
        case 3: {
            bool freeable = known && selector != data_segment;
            // Success returns 0, refusal the selector itself.
            FUZZ_CHECK(FreeSelector(selector) == (freeable ? 0 : selector));
            if (freeable) {
                model.erase(selector);
                forget(held, selector);
            }
            break;
        }
        default:
            access(input, selector);
        }
        if (model.count(selector)) {
            FUZZ_CHECK(GetSelectorBase(selector) == model[selector].base);
            FUZZ_CHECK(GetSelectorLimit(selector) == model[selector].limit);
        }
    }
    // The descriptors outlive the case but the model does not: one left allocated would be unknown
    // to the next case, where copying it would break the check that AllocSelector gives 0.
    for (uint16_t selector : held)
        FreeSelector(selector);
    // Comparing the whole memory also catches stray writes far from the address used; it must come
    // before the restore, which would wipe them out.
    FUZZ_CHECK(memcmp(dosvm::memory(), shadow.data(), dosvm::MEMORY_SIZE) == 0);
    restore_pristine_memory();
    return 0;
}
