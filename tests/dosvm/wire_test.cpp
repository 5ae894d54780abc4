// SPDX-License-Identifier: MIT
// The proofs of a connection's opening: the keyed hash is SipHash-2-4 as published, and each
// proof depends on who proves, on the key and on every nonce it covers.
#include "wire.h"

#include <gtest/gtest.h>

#include <string.h>

#include <set>

namespace {

const uint8_t counting_key[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

TEST(Wire, TheKeyedHashIsSipHashTwoFour) {
    // The reference vectors of SipHash-2-4: key 00 01 .. 0F, messages 00 01 .. (n - 1).
    struct Case {
        size_t size;
        uint64_t hash;
    } cases[] = {{0, 0x726fdb47dd0e0e31ULL}, {15, 0xa129ca6149be45e5ULL}};
    uint8_t message[16];
    for (size_t i = 0; i < sizeof message; ++i)
        message[i] = uint8_t(i);
    for (const Case& c : cases)
        EXPECT_EQ(dosvm::wire::keyed_hash(counting_key, message, c.size), c.hash) << c.size;
}

TEST(Wire, EveryProofDependsOnWhoProvesTheKeyAndTheNoncesItCovers) {
    uint8_t key[16], other_key[16];
    memcpy(key, counting_key, sizeof key);
    memcpy(other_key, counting_key, sizeof other_key);
    other_key[15] ^= 0x80;
    uint8_t caller[16] = {1}, resident[16] = {2}, other_resident[16] = {3};
    using dosvm::wire::Prover;
    auto proof = [](const uint8_t(&k)[16], Prover who, const uint8_t* c, const uint8_t* r) {
        uint8_t out[dosvm::wire::PROOF_SIZE];
        dosvm::wire::prove(k, who, c, r, out);
        return std::string(reinterpret_cast<char*>(out), sizeof out);
    };
    std::set<std::string> proofs = {
        proof(key, Prover::greeting_caller, caller, resident),
        proof(key, Prover::resident, caller, resident),
        proof(key, Prover::caller, caller, resident),
        proof(key, Prover::caller, caller, other_resident),
        proof(key, Prover::caller, resident, resident),
        proof(other_key, Prover::caller, caller, resident),
    };
    EXPECT_EQ(proofs.size(), 6u);
    // The hello's proof covers the caller's nonce alone.
    EXPECT_EQ(proof(key, Prover::greeting_caller, caller, resident),
              proof(key, Prover::greeting_caller, caller, other_resident));
}

} // namespace
