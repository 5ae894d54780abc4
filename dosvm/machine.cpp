// The machine's directory, memory, vector table and allocator.
#include "machine.h"

#include "memory_layout.h"
#include "platform.h"

#include <string.h>

namespace dosvm {

namespace {

struct OpenedMachine {
    bool tried = false;
    bool ok = false;
    std::string error;
    std::string directory;
    uint8_t* memory = nullptr;
};

OpenedMachine& opened() {
    static OpenedMachine machine;
    return machine;
}

// A plain DOS at power-on: every vector at its stub, the stubs in place, the allocator empty.
void initialise_memory(uint8_t* base) {
    memset(base, 0, memory_size);
    for (unsigned number = 0; number < 256; ++number) {
        FarPointer stub{bios_segment, uint16_t(dos_stub_base + number)};
        uint32_t word = pack(stub);
        memcpy(base + number * 4, &word, 4);
        base[linear(stub)] = iret_opcode;
    }
    auto* header = reinterpret_cast<MachineHeader*>(base + linear(bios_segment, 0));
    header->next_paragraph = arena_first_paragraph;
    memcpy(header->magic, machine_magic, sizeof machine_magic);
}

uint32_t& vector_word(uint8_t number) {
    return reinterpret_cast<uint32_t*>(memory())[number];
}

bool same_name(const char* stored, const char* name) {
    return strncmp(stored, name, name_capacity) == 0;
}

BlockEntry* find_entry(const char* owner, const char* tag) {
    for (BlockEntry& entry : machine_header().blocks) {
        if (shared_word(entry.state).load() == block_ready && same_name(entry.owner, owner) &&
            same_name(entry.tag, tag))
            return &entry;
    }
    return nullptr;
}

BlockEntry* claim_free_entry() {
    for (BlockEntry& entry : machine_header().blocks) {
        uint32_t expected = block_free;
        if (shared_word(entry.state).compare_exchange_strong(expected, block_claimed))
            return &entry;
    }
    return nullptr;
}

// Takes whole paragraphs from the arena; 0 when it is exhausted.
uint32_t take_paragraphs(uint32_t count) {
    auto next = shared_word(machine_header().next_paragraph);
    uint32_t first = next.load();
    do {
        if (first + count > arena_end_paragraph)
            return 0;
    } while (!next.compare_exchange_weak(first, first + count));
    return first;
}

} // namespace

bool machine_directory(std::string& directory, std::string& error) {
    std::string chosen = platform::environment("WARDEN_DOSVM");
    if (chosen.empty()) {
        std::string runtime = platform::environment("XDG_RUNTIME_DIR");
        chosen = runtime.empty() ? platform::fallback_directory() : runtime + "/warden-dosvm";
    }
    if (chosen.empty()) {
        error = "no machine directory: set WARDEN_DOSVM";
        return false;
    }
    directory = platform::native_path(chosen);
    return platform::prepare_private_directory(directory, error);
}

bool open_machine(std::string& error) {
    static platform::Mutex guard;
    platform::Locked lock(guard);
    OpenedMachine& machine = opened();
    if (!machine.tried) {
        machine.tried = true;
        if (machine_directory(machine.directory, machine.error)) {
            std::string path = platform::join(machine.directory, "memory");
            machine.memory = platform::map_memory_file(path, initialise_memory, machine.error);
        }
        if (machine.memory && memcmp(machine_header().magic, machine_magic, 8) != 0) {
            machine.error = "the memory in " + machine.directory + " is no machine's memory";
            machine.memory = nullptr;
        }
        machine.ok = machine.memory != nullptr;
    }
    error = machine.error;
    return machine.ok;
}

const std::string& opened_directory() {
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
    return {bios_segment, uint16_t(dos_stub_base + number)};
}

int dos_stub_number(FarPointer address) {
    if (address.segment != bios_segment || address.offset < dos_stub_base)
        return -1;
    return address.offset - dos_stub_base;
}

bool valid_name(const char* name) {
    size_t length = strnlen(name, name_capacity);
    if (length == 0 || length >= name_capacity)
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

void store_name(char (&field)[name_capacity], const char* name) {
    memset(field, 0, name_capacity);
    memcpy(field, name, strnlen(name, name_capacity - 1));
}

FarPointer find_block(const char* owner, const char* tag) {
    BlockEntry* entry = find_entry(owner, tag);
    return entry ? FarPointer{entry->segment, 0} : FarPointer{};
}

FarPointer allocate(const char* owner, const char* tag, uint16_t size) {
    if (!valid_name(owner) || !valid_name(tag) || size == 0)
        return {};
    BlockEntry* earlier = find_entry(owner, tag);
    if (earlier && earlier->size >= size)
        return {earlier->segment, 0};
    uint32_t paragraphs = (uint32_t(size) + 15) / 16;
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
    if (earlier)
        shared_word(earlier->state).store(block_retired);
    return {uint16_t(first), 0};
}

HandlerBlock* handler_block_at(FarPointer address) {
    // Handler blocks lie on paragraphs; anything else is looked at no further.
    if (linear(address) % 16 != 0 || linear(address) + sizeof(HandlerBlock) > memory_size)
        return nullptr;
    auto* block = reinterpret_cast<HandlerBlock*>(at(address));
    if (memcmp(block->magic, handler_magic, sizeof handler_magic) != 0 || !valid_name(block->owner))
        return nullptr;
    return block;
}

} // namespace dosvm
