// SPDX-License-Identifier: MIT
// The stdio file functions over DOS handles (INT 21h). A stream is a handle and nothing more:
// there is no buffer, so a failing write is reported by the fwrite that made it.
#include "dos_calls.h"

#include <stdio.h>

struct DosFile {
    uint16_t handle;
    bool open;
};

namespace {

const int STREAM_SLOTS = 8;
const uint16_t DOS_OPEN = 0x3D00;
const uint16_t DOS_CREATE = 0x3C00;
const uint16_t DOS_CLOSE = 0x3E00;
const uint16_t DOS_READ = 0x3F00;
const uint16_t DOS_WRITE = 0x4000;
const uint16_t DOS_SEEK = 0x4200;
const uint16_t ACCESS_READ = 0;
const uint16_t ACCESS_READ_WRITE = 2;
const uint16_t LARGEST_TRANSFER = 0xFE00;

DosFile standard_output = {1, true};
DosFile streams[STREAM_SLOTS];

uint16_t near_offset(const void* pointer) {
    return uint16_t(reinterpret_cast<uintptr_t>(pointer));
}

DosFile* free_stream() {
    for (DosFile& stream : streams) {
        if (!stream.open) {
            return &stream;
        }
    }
    return nullptr;
}

// "r" opens for reading, "r+" for reading and writing; "w" and "w+" create or truncate. A "b"
// changes nothing (handles are binary). Appending is not offered.
DosReply open_by_mode(const char* name, const char* mode) {
    bool update = false;
    for (const char* m = mode + 1; *m != '\0'; ++m) {
        update = update || *m == '+';
    }
    if (mode[0] == 'r') {
        return dos_call(DOS_OPEN | (update ? ACCESS_READ_WRITE : ACCESS_READ), 0, 0,
                        near_offset(name));
    }
    if (mode[0] == 'w') {
        return dos_call(DOS_CREATE, 0, 0, near_offset(name));
    }
    return DosReply{0, 0, true};
}

} // namespace

extern "C" {

FILE* const stdout = &standard_output;

FILE* fopen(const char* name, const char* mode) {
    DosFile* stream = free_stream();
    if (stream == nullptr) {
        return nullptr;
    }
    DosReply reply = open_by_mode(name, mode);
    if (reply.failed) {
        return nullptr;
    }
    stream->handle = reply.ax;
    stream->open = true;
    return stream;
}

// Moves count bytes in pieces DOS can take; stops at the first short or failed transfer.
static size_t transfer(uint16_t function, FILE* file, uintptr_t buffer, size_t count) {
    size_t done = 0;
    while (done < count) {
        size_t piece = count - done < LARGEST_TRANSFER ? count - done : LARGEST_TRANSFER;
        DosReply reply = dos_call(function, file->handle, uint16_t(piece), uint16_t(buffer + done));
        if (reply.failed) {
            break;
        }
        done += reply.ax;
        if (reply.ax < piece) {
            break;
        }
    }
    return done;
}

size_t fread(void* buffer, size_t size, size_t count, FILE* file) {
    if (size == 0 || count == 0) {
        return 0;
    }
    return transfer(DOS_READ, file, reinterpret_cast<uintptr_t>(buffer), size * count) / size;
}

size_t fwrite(const void* buffer, size_t size, size_t count, FILE* file) {
    // A zero-length write would truncate the file at its current position.
    if (size == 0 || count == 0) {
        return 0;
    }
    return transfer(DOS_WRITE, file, reinterpret_cast<uintptr_t>(buffer), size * count) / size;
}

int fseek(FILE* file, long offset, int origin) {
    if (origin < SEEK_SET || origin > SEEK_END) {
        return -1;
    }
    uint32_t position = uint32_t(offset);
    DosReply reply = dos_call(uint16_t(DOS_SEEK | origin), file->handle, uint16_t(position >> 16),
                              uint16_t(position));
    return reply.failed ? -1 : 0;
}

int fflush(FILE*) {
    return 0;
}

int fclose(FILE* file) {
    file->open = false;
    return dos_call(DOS_CLOSE, file->handle, 0, 0).failed ? EOF : 0;
}
}
