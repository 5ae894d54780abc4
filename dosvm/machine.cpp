// SPDX-License-Identifier: MIT
// The machine's directory, memory, vector table and allocator.
#include "machine.h"

#include "machine_files.h"
#include "memory_layout.h"

#include <stdio.h>
#include <string.h>

namespace dosvm {

namespace {

struct OpenedMachine {
    bool tried = false;
    bool ok = false;
    std::string error;
    platform::Directory directory;
    uint8_t* memory = nullptr;
};

OpenedMachine& opened() {
    static OpenedMachine machine;
    return machine;
}

// A plain DOS at power-on: every vector at its stub, the stubs in place, the allocator empty.
void initialise_memory(uint8_t* base) {
    memset(base, 0, MEMORY_SIZE);
    for (unsigned number = 0; number < 256; ++number) {
        FarPointer stub{BIOS_SEGMENT, uint16_t(DOS_STUB_BASE + number)};
        uint32_t word = pack(stub);
        memcpy(base + number * 4, &word, 4);
        base[linear(stub)] = IRET_OPCODE;
    }
    auto* header = reinterpret_cast<MachineHeader*>(base + linear(BIOS_SEGMENT, 0));
    header->next_paragraph = ARENA_FIRST_PARAGRAPH;
    memcpy(header->magic, MACHINE_MAGIC, sizeof MACHINE_MAGIC);
}

uint32_t& vector_word(uint8_t number) {
    return reinterpret_cast<uint32_t*>(memory())[number];
}

bool same_name(const char* stored, const char* name) {
    return strncmp(stored, name, NAME_CAPACITY) == 0;
}

uint32_t next_free_paragraph() {
    return shared_word(machine_header().next_paragraph).load();
}

// What is wrong with a block of the directory, or null when it lies wholly in the part of the
// arena that has been taken. The bounds are compared in 32 bits from 16-bit values: nothing
// can wrap.
const char* block_fault(uint16_t segment, uint16_t size, uint32_t next) {
    if (size == 0)
        return "has no size";
    if (segment < ARENA_FIRST_PARAGRAPH || segment >= next || paragraphs_for(size) > next - segment)
        return "lies outside the taken part of the arena";
    return nullptr;
}

// The fault of the allocator's next free paragraph, or null when it lies in the arena.
const char* next_paragraph_fault(uint32_t next) {
    if (next < ARENA_FIRST_PARAGRAPH || next > ARENA_END_PARAGRAPH)
        return "lies outside the arena";
    return nullptr;
}

// A block of the directory as it was read once: later changes to the shared entry do not
// change what the caller checked.
struct FoundBlock {
    BlockEntry* entry = nullptr;
    FarPointer address;
    uint16_t size = 0;
};

// The sound block `owner` took under `tag`; no entry when there is none or it is damaged.
FoundBlock find_entry(const char* owner, const char* tag) {
    for (BlockEntry& entry : machine_header().blocks) {
        if (shared_word(entry.state).load() != block_ready || !same_name(entry.owner, owner) ||
            !same_name(entry.tag, tag))
            continue;
        uint16_t segment = entry.segment;
        uint16_t size = entry.size;
        // The entry was made ready after its paragraphs were taken: read the allocator now.
        if (block_fault(segment, size, next_free_paragraph()))
            return {};
        return {&entry, {segment, 0}, size};
    }
    return {};
}

BlockEntry* claim_free_entry() {
    for (BlockEntry& entry : machine_header().blocks) {
        uint32_t expected = block_free;
        if (shared_word(entry.state).compare_exchange_strong(expected, block_claimed))
            return &entry;
    }
    return nullptr;
}

// Takes whole paragraphs from the arena; 0 when it is exhausted or the allocator's state is
// damaged. The count is compared with what is left, so a wild next paragraph cannot wrap.
uint32_t take_paragraphs(uint32_t count) {
    auto next = shared_word(machine_header().next_paragraph);
    uint32_t first = next.load();
    do {
        if (next_paragraph_fault(first) || count > ARENA_END_PARAGRAPH - first)
            return 0;
    } while (!next.compare_exchange_weak(first, first + count));
    return first;
}

std::string hexadecimal(uint32_t value) {
    char text[12];
    snprintf(text, sizeof text, "%Xh", unsigned(value));
    return text;
}

} // namespace

namespace {

bool open_machine_directory(platform::Directory& directory, std::string& error) {
    std::string chosen = platform::environment("WARDEN_DOSVM");
    if (chosen.empty()) {
        std::string runtime = platform::environment("XDG_RUNTIME_DIR");
        chosen = runtime.empty() ? platform::fallback_directory() : runtime + "/warden-dosvm";
    }
    if (chosen.empty()) {
        error = "no machine directory: set WARDEN_DOSVM";
        return false;
    }
    return platform::open_private_directory(platform::native_path(chosen), directory, error);
}

} // namespace

bool machine_directory(std::string& directory, std::string& error) {
    platform::Directory opened;
    if (!open_machine_directory(opened, error))
        return false;
    directory = opened.path;
    platform::close_directory(opened);
    return true;
}

bool open_machine(std::string& error) {
    static platform::Mutex guard;
    platform::Locked lock(guard);
    OpenedMachine& machine = opened();
    if (!machine.tried) {
        machine.tried = true;
        if (open_machine_directory(machine.directory, machine.error))
            machine.memory = platform::map_memory_file(machine.directory, "memory",
                                                       initialise_memory, machine.error);
        if (machine.memory && memcmp(machine_header().magic, MACHINE_MAGIC, 8) != 0) {
            machine.error = "the memory in " + machine.directory.path + " is no machine's memory";
            machine.memory = nullptr;
        }
        std::string damage = machine.memory ? machine_damage() : "";
        if (!damage.empty()) {
            machine.error = "machine memory " + platform::join(machine.directory, "memory") +
                            " is damaged (" + damage + "); refusing to use it";
            machine.memory = nullptr;
        }
        machine.ok = machine.memory != nullptr;
    }
    error = machine.error;
    return machine.ok;
}

const std::string& opened_directory() {
    return opened().directory.path;
}
const platform::Directory& opened_machine_directory() {
    return opened().directory;
}
uint8_t* memory() {
    return opened().memory;
}

FarPointer read_vector(uint8_t number) {
    return unpack(shared_word(vector_word(number)).load());
}

void write_vector(uint8_t number, FarPointer address) {
    shared_word(vector_word(number)).store(pack(address));
}

bool exchange_vector(uint8_t number, FarPointer expected, FarPointer replacement) {
    uint32_t word = pack(expected);
    return shared_word(vector_word(number)).compare_exchange_strong(word, pack(replacement));
}

FarPointer dos_stub(uint8_t number) {
    return {BIOS_SEGMENT, uint16_t(DOS_STUB_BASE + number)};
}

int dos_stub_number(FarPointer address) {
    if (address.segment != BIOS_SEGMENT || address.offset < DOS_STUB_BASE)
        return -1;
    return address.offset - DOS_STUB_BASE;
}

bool valid_name(const char* name) {
    size_t length = strnlen(name, NAME_CAPACITY);
    if (length == 0 || length >= NAME_CAPACITY)
        return false;
    for (size_t i = 0; i < length; ++i) {
        char c = name[i];
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
        if (!allowed)
            return false;
    }
    return true;
}

void store_name(char (&field)[NAME_CAPACITY], const char* name) {
    memset(field, 0, NAME_CAPACITY);
    memcpy(field, name, strnlen(name, NAME_CAPACITY - 1));
}

std::string machine_damage() {
    MachineHeader& header = machine_header();
    if (const char* fault = next_paragraph_fault(next_free_paragraph()))
        return "the allocator's next free paragraph " + hexadecimal(next_free_paragraph()) + " " +
               fault;
    for (unsigned index = 0; index < BLOCK_DIRECTORY_SIZE; ++index) {
        BlockEntry& entry = header.blocks[index];
        uint32_t state = shared_word(entry.state).load();
        std::string which = "block " + std::to_string(index) + " of the directory ";
        if (state > block_retired)
            return which + "has an unknown state " + hexadecimal(state);
        if (state != block_ready)
            continue;
        if (const char* fault = block_fault(entry.segment, entry.size, next_free_paragraph()))
            return which + fault;
        if (!valid_name(entry.owner) || !valid_name(entry.tag))
            return which + "has an unusable name";
    }
    return "";
}

FarPointer find_block(const char* owner, const char* tag) {
    return machine_damage().empty() ? find_entry(owner, tag).address : FarPointer{};
}

FarPointer allocate(const char* owner, const char* tag, uint16_t size) {
    if (!valid_name(owner) || !valid_name(tag) || size == 0 || !machine_damage().empty())
        return {};
    FoundBlock earlier = find_entry(owner, tag);
    if (earlier.entry && earlier.size >= size)
        return earlier.address;
    uint32_t paragraphs = paragraphs_for(size);
    BlockEntry* entry = claim_free_entry();
    if (!entry)
        return {};
    uint32_t first = take_paragraphs(paragraphs);
    if (first == 0) {
        shared_word(entry->state).store(block_free);
        return {};
    }
    memset(memory() + first * 16, 0, paragraphs * 16);
    entry->segment = uint16_t(first);
    entry->size = size;
    store_name(entry->owner, owner);
    store_name(entry->tag, tag);
    shared_word(entry->state).store(block_ready);
    // A block that outgrew its earlier size moves; the earlier one is no longer found.
    if (earlier.entry)
        shared_word(earlier.entry->state).store(block_retired);
    return {uint16_t(first), 0};
}

HandlerBlock* handler_block_at(FarPointer address) {
    // Handler blocks lie on paragraphs; anything else is looked at no further.
    if (linear(address) % 16 != 0 || linear(address) + sizeof(HandlerBlock) > MEMORY_SIZE)
        return nullptr;
    auto* block = reinterpret_cast<HandlerBlock*>(at(address));
    if (memcmp(block->magic, HANDLER_MAGIC, sizeof HANDLER_MAGIC) != 0 || !valid_name(block->owner))
        return nullptr;
    return block;
}

} // namespace dosvm
