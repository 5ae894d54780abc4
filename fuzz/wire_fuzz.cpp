// SPDX-License-Identifier: MIT
// The machine's wire format and contact lines from arbitrary bytes: a request frame decoded and
// encoded again is the same frame, a reply frame the same but for its padding, so that a message
// survives any number of trips; and a contact line that parses gives a contact whose own line
// parses back to the same contact.
#include "fuzz_support.h"
#include "wire.h"

#include <string.h>

using namespace dosvm::wire;

namespace {

template <size_t N, typename Message>
void check_frame_round_trip(FuzzInput& input, size_t padding_at, size_t padding_size) {
    uint8_t frame[N] = {};
    std::string bytes = input.bytes(N);
    memcpy(frame, bytes.data(), bytes.size());
    Message message;
    decode(frame, message);
    uint8_t again[N];
    encode(message, again);
    memset(frame + padding_at, 0, padding_size);
    FUZZ_CHECK(memcmp(frame, again, N) == 0);
}

void check_contact_round_trip(const std::string& text) {
    Contact contact;
    if (!parse_contact(text, contact))
        return;
    FUZZ_CHECK(contact.port != 0);
    std::string line = format_contact(contact);
    Contact again;
    FUZZ_CHECK(parse_contact(line, again));
    FUZZ_CHECK(again.port == contact.port && again.pid == contact.pid);
    FUZZ_CHECK(memcmp(again.key, contact.key, KEY_SIZE) == 0);
    FUZZ_CHECK(format_contact(again) == line);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input{data, size};
    check_contact_round_trip(std::string(reinterpret_cast<const char*>(data), size));
    check_frame_round_trip<REQUEST_SIZE, Request>(input, 0, 0);
    check_frame_round_trip<REPLY_SIZE, Reply>(input, 1, 1); // the byte after the outcome
    return 0;
}
