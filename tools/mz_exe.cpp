// SPDX-License-Identifier: MIT
// Turns a linked small-model DOS program (an ELF32 file whose .text is the code segment and whose
// .data and .bss form the data segment, both starting at offset 0) into an MZ executable without
// relocations: the code is loaded first, the data follows it on a paragraph boundary, and the
// loader's SS points at the data segment, so the start-up code finds DS there.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// Reads a whole ELF32 file into memory, picks out its code, data and bss, and writes them behind a
// 32-byte MZ header. Control runs from main through load_program, which takes its section list
// from read_sections, to make_exe. A failed step fills the shared error string and returns an
// empty result, which main turns into a message and exit status 1.
const uint32_t SEGMENT_SIZE = 0x10000;
const uint32_t SHF_ALLOC = 0x2;
// A section of this type takes up memory at run time but has no bytes in the file.
const uint32_t SHT_NOBITS = 8;

struct Section {
    uint32_t name_offset = 0;
    std::string name;
    uint32_t type = 0;
    uint32_t flags = 0;
    uint32_t address = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
};

struct Program {
    std::vector<uint8_t> code;
    std::vector<uint8_t> data;
    // Counted from the end of the data bytes to the end of .bss, so it includes any alignment gap
    // between the two.
    uint32_t bss_size = 0;
    uint32_t entry = 0;
};

// Builds the value byte by byte in little-endian order, whatever the host's order. The at() calls
// throw std::out_of_range instead of reading past the end of the file.
uint16_t read16(const std::vector<uint8_t>& file, size_t at) {
    return uint16_t(file.at(at) | file.at(at + 1) << 8);
}

uint32_t read32(const std::vector<uint8_t>& file, size_t at) {
    return uint32_t(read16(file, at)) | uint32_t(read16(file, at + 2)) << 16;
}

std::vector<Section> read_sections(const std::vector<uint8_t>& file) {
    uint32_t table = read32(file, 0x20);
    uint16_t entry_size = read16(file, 0x2E);
    uint16_t count = read16(file, 0x30);
    uint16_t names_index = read16(file, 0x32);
    std::vector<Section> sections;
    for (uint16_t i = 0; i < count; ++i) {
        size_t at = table + size_t(i) * entry_size;
        Section s;
        s.name_offset = read32(file, at);
        s.type = read32(file, at + 4);
        s.flags = read32(file, at + 8);
        s.address = read32(file, at + 12);
        s.offset = read32(file, at + 16);
        s.size = read32(file, at + 20);
        sections.push_back(s);
    }
    // Names need a second pass, because the string table that holds them is itself one of the
    // sections just read.
    uint32_t names = sections.at(names_index).offset;
    for (Section& s : sections) {
        size_t at = names + s.name_offset;
        const char* name = reinterpret_cast<const char*>(&file.at(at));
        // The length is capped at the end of the file in case no NUL follows the name.
        s.name = std::string(name, strnlen(name, file.size() - at));
    }
    return sections;
}

std::optional<Program> load_program(const std::vector<uint8_t>& file, std::string& error) {
    // The minimum of 0x34 bytes covers the header fields read later, the last being the two bytes
    // at 0x32. The literal is split because the E of ELF would otherwise be taken as another digit
    // of the hex escape.
    if (file.size() < 0x34 || memcmp(file.data(),
                                     "\x7F"
                                     "ELF\x01\x01",
                                     6) != 0) {
        error = "not a 32-bit little-endian ELF file";
        return std::nullopt;
    }
    Program program;
    program.entry = read32(file, 0x18);
    for (const Section& s : read_sections(file)) {
        if (!(s.flags & SHF_ALLOC) || s.size == 0) {
            continue;
        }
        // The sum is widened to size_t so that, with a 64-bit size_t, a large offset plus size
        // cannot wrap round and pass the check.
        if (s.type != SHT_NOBITS && size_t(s.offset) + s.size > file.size()) {
            error = "section " + s.name + " lies outside the file";
            return std::nullopt;
        }
        // Section addresses serve as offsets within a segment, so code and data must begin at 0.
        // Only .bss may begin later, since it follows the data.
        if (s.address != 0 && s.name != ".bss") {
            error = "section " + s.name + " does not start its segment";
            return std::nullopt;
        }
        auto bytes = [&] {
            return std::vector<uint8_t>(file.begin() + s.offset, file.begin() + s.offset + s.size);
        };
        if (s.name == ".text") {
            program.code = bytes();
        } else if (s.name == ".data") {
            program.data = bytes();
        } else if (s.name == ".bss" && s.type == SHT_NOBITS) {
            // Relies on .data coming earlier in the section table. With 0x13 data bytes and 8
            // bytes of .bss at 0x14, the result is 0x14 + 8 - 0x13 = 9.
            program.bss_size = s.address + s.size - uint32_t(program.data.size());
        } else {
            error = "unexpected loaded section " + s.name;
            return std::nullopt;
        }
    }
    // As .text starts at 0, the entry address is also an index into the code and can go into IP
    // unchanged.
    if (program.code.empty() || program.entry >= program.code.size()) {
        error = "no code, or the entry point lies outside it";
        return std::nullopt;
    }
    return program;
}

void put16(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    out[at] = uint8_t(value);
    out[at + 1] = uint8_t(value >> 8);
}

// An empty vector means failure, with the reason in error. The stack size serves only the check
// that data, bss and stack fit one segment; no header field depends on it.
std::vector<uint8_t> make_exe(const Program& program, uint32_t stack_size, std::string& error) {
    uint32_t code_paragraphs = uint32_t(program.code.size() + 15) / 16;
    uint32_t data_end = uint32_t(program.data.size()) + program.bss_size;
    if (program.code.size() > SEGMENT_SIZE) {
        error = "code is " + std::to_string(program.code.size()) + " bytes, over 64 KiB";
        return {};
    }
    if (data_end + stack_size > SEGMENT_SIZE) {
        error = "data, bss and stack need " + std::to_string(data_end + stack_size) +
                " bytes, over 64 KiB";
        return {};
    }
    const uint32_t header_size = 32;
    // The code is zero-padded to a full paragraph, so the data appended next starts exactly
    // code_paragraphs after the load segment, which is the value stored for SS.
    std::vector<uint8_t> out(header_size + code_paragraphs * 16, 0);
    std::copy(program.code.begin(), program.code.end(), out.begin() + header_size);
    out.insert(out.end(), program.data.begin(), program.data.end());

    uint32_t file_size = uint32_t(out.size());
    // The loaded image already covers these paragraphs, so only the rest of the segment is
    // requested: 291 data bytes take 19 paragraphs, leaving 4096 - 19 = 4077.
    uint32_t image_data_paragraphs = uint32_t(program.data.size() + 15) / 16;
    // The whole 64 KiB data segment is claimed: the stack grows down from its top.
    uint32_t extra_paragraphs = SEGMENT_SIZE / 16 - image_data_paragraphs;
    out[0] = 'M';
    out[1] = 'Z';
    // The size is stored as bytes used in the last 512-byte page, 0 meaning a full one, and a page
    // count rounded up: 1025 bytes give 1 and 3.
    put16(out, 2, file_size % 512);
    put16(out, 4, (file_size + 511) / 512);
    put16(out, 6, 0);                 // relocations
    put16(out, 8, header_size / 16);  // header paragraphs
    put16(out, 10, extra_paragraphs); // minimum allocation
    put16(out, 12, extra_paragraphs); // maximum allocation
    put16(out, 14, code_paragraphs);  // SS, relative to the load segment
    // SEGMENT_SIZE itself would be cut to 0 by put16; this gives 0xFFFC.
    put16(out, 16, SEGMENT_SIZE - 4); // SP
    put16(out, 20, program.entry);    // IP
    put16(out, 22, 0);                // CS, relative
    put16(out, 24, 28);               // relocation table offset
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: mz_exe PROGRAM.ELF OUTPUT.EXE STACK_BYTES\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    // A file that cannot be opened yields an empty vector, which load_program then rejects as not
    // being ELF.
    std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    std::string error;
    std::optional<Program> program = load_program(file, error);
    std::vector<uint8_t> exe;
    if (program) {
        exe = make_exe(*program, uint32_t(std::stoul(argv[3])), error);
    }
    if (exe.empty()) {
        fprintf(stderr, "mz_exe: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(exe.data()), std::streamsize(exe.size()));
    return out.good() ? 0 : 1;
}
