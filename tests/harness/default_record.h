// SPDX-License-Identifier: MIT
// The record that a fresh start of WDSET keeps in WARDEN.CFG, written out here on its own (not
// taken from the program, whose default it checks): switch word FBFFh, the default warning
// line, every other byte 0. Header only, for the Linux and DOS suites alike.
//
//   default_record_bytes(flags)  the 274 bytes of the file, with another switch word if given
//   as_record<ConfigRecord>(bytes) / record_bytes(record)  between the bytes and the program's
//       record type, for the tests that hold one
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

const int RECORD_BYTES = 274;
const uint16_t DEFAULT_SWITCH_WORD = 0xFBFF;
const char DEFAULT_WARNING_MESSAGE[] = "Contact a Software Engineer for Help.";
const int WARNING_MESSAGE_OFFSET = 2;

inline std::string default_record_bytes(uint16_t flags = DEFAULT_SWITCH_WORD) {
    std::string bytes(RECORD_BYTES, '\0');
    bytes[0] = char(flags & 0xFF);
    bytes[1] = char(flags >> 8);
    bytes.replace(WARNING_MESSAGE_OFFSET, sizeof DEFAULT_WARNING_MESSAGE - 1,
                  DEFAULT_WARNING_MESSAGE);
    return bytes;
}

template <typename Record> Record as_record(const std::string& bytes) {
    static_assert(sizeof(Record) == RECORD_BYTES, "the record is the file's image");
    Record record;
    std::memcpy(&record, bytes.data(), sizeof record);
    return record;
}

template <typename Record> std::string record_bytes(const Record& record) {
    static_assert(sizeof(Record) == RECORD_BYTES, "the record is the file's image");
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}
