// SPDX-License-Identifier: MIT
// The crypto interface against the published known answers of each
// primitive, and the protocols' names and sizes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "security/crypto.h"
#include "security/protocols.h"
#include "support/bytes.h"

namespace quillow {
namespace security {
namespace {

using crypto::CipherKind;
using crypto::Digest;
using test::Bytes;
using test::hex;
using test::toHex;

// The characters of s without a terminator, which is what the known answers are computed over.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct DigestCase {
    Digest digest;
    const char* expected;  // of "abc"
};

// The digests of "abc" that every implementation is checked against.
const DigestCase kDigestCases[] = {
    {Digest::Md5, "900150983cd24fb0d6963f7d28e17f72"},
    {Digest::Sha1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {Digest::Sha224, "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
    {Digest::Sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {Digest::Sha384,
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
    {Digest::Sha512,
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
     "454d4423643ce80e2a9ac94fa54ca49f"},
};

TEST(CryptoDigest, MatchesTheStandardsExamplesWholeAndInPieces) {
    const Bytes abc = text("abc");
    for (const DigestCase& c : kDigestCases) {
        const Bytes expected = hex(c.expected);
        // digestLength must equal the length of the known answer, from 16 bytes for MD5 to 64 for
        // SHA-512.
        ASSERT_EQ(crypto::digestLength(c.digest), expected.size());
        Bytes whole(expected.size());
        // The one-shot form writes the whole digest into the buffer.
        ASSERT_TRUE(crypto::digest(c.digest, abc.data(), abc.size(), whole.data()));
        EXPECT_EQ(toHex(whole), toHex(expected));

        // The streaming form, used twice: finish() leaves it ready for a
        // new digest.
        crypto::Hash hash;
        // start is called only once, so the second round relies on finish leaving the context
        // ready for the same digest.
        ASSERT_TRUE(hash.start(c.digest));
        for (int round = 0; round < 2; ++round) {
            Bytes pieces(expected.size());
            // Feeding one byte per update checks that input buffered across calls gives the same
            // digest as a single call.
            for (std::uint8_t byte : abc) ASSERT_TRUE(hash.update(&byte, 1));
            ASSERT_TRUE(hash.finish(pieces.data()));
            EXPECT_EQ(toHex(pieces), toHex(expected)) << "round " << round;
        }
    }
}

struct HmacCase {
    Digest digest;
    const char* key;
    const char* data;  // text
    const char* expected;
};

// 80 bytes of AA: longer than a hash block, so HMAC hashes the key first.
const std::string kLongKeyText(160, 'a');
// A pointer into a global string. kLongKeyText is built before this pointer and the table below
// because it is declared earlier in this file, and the pointer stays valid because the string is
// never changed.
const char* const kLongKey = kLongKeyText.c_str();

// The published HMAC test cases: for MD5 and SHA-1 the first, the second
// and the one whose key is longer than a block, for SHA-2 the first two.
const HmacCase kHmacCases[] = {
    {Digest::Md5, "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
    {Digest::Md5, "4a656665", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
    {Digest::Md5, kLongKey, "Test Using Larger Than Block-Size Key - Hash Key First",
     "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
    {Digest::Sha1, "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
    {Digest::Sha1, "4a656665", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
    {Digest::Sha1, kLongKey, "Test Using Larger Than Block-Size Key - Hash Key First",
     "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
    {Digest::Sha224, "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "Hi There",
     "896fb1128abbdf196832107cd49df33f47b4b1169912ba4f53684b22"},
    {Digest::Sha224, "4a656665", "what do ya want for nothing?",
     "a30e01098bc6dbbf45690f3a7e9e6d0f8bbea2a39e6148008fd05e44"},
    {Digest::Sha256, "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "Hi There",
     "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
    {Digest::Sha256, "4a656665", "what do ya want for nothing?",
     "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
    {Digest::Sha384, "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "Hi There",
     "afd03944d84895626b0825f4ab46907f15f9dadbe4101ec682aa034c7cebc59cfaea9ea9076ede7f4af152e8b2fa9cb6"},
    {Digest::Sha384, "4a656665", "what do ya want for nothing?",
     "af45d2e376484031617f78d2b58a6b1b9c7ef464f5a01b47e42ec3736322445e8e2240ca5e69e2c78b3239ecfab21649"},
    {Digest::Sha512, "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "Hi There",
     "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eaea3f4e4"
     "be9d914eeb61f1702e696c203a126854"},
    {Digest::Sha512, "4a656665", "what do ya want for nothing?",
     "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fd"
     "caeab1a34d4a6b4b636e070a38bce737"},
};

// Each case keys one Hmac object, checks its length, then uses it several times.
TEST(CryptoHmac, MatchesThePublishedCasesAgainAndAgainUnderOneKey) {
    for (const HmacCase& c : kHmacCases) {
        // Each case's key field is hexadecimal text, and hex turns it into the key bytes.
        const Bytes key = hex(c.key);
        const Bytes data = text(c.data);
        const Bytes expected = hex(c.expected);
        crypto::Hmac hmac;
        // Keys longer than a hash block, as in the long-key cases, must be accepted; HMAC hashes
        // them first.
        ASSERT_TRUE(hmac.setKey(c.digest, key.data(), key.size())) << c.expected;
        // The MAC has the full digest length: 16 bytes for MD5 up to 64 for SHA-512.
        ASSERT_EQ(hmac.length(), expected.size());
        // Another message first: the context must come back to the key
        // alone after each MAC.
        Bytes other(expected.size());
        // A MAC over the key itself as an unrelated message. Any state left behind by it would
        // spoil the results that follow.
        ASSERT_TRUE(hmac.compute(key.data(), key.size(), other.data(), other.size()));
        // Two rounds under a single setKey: each compute must start again from the keyed state.
        for (int round = 0; round < 2; ++round) {
            Bytes mac(expected.size());
            ASSERT_TRUE(hmac.compute(data.data(), data.size(), mac.data(), mac.size()));
            EXPECT_EQ(toHex(mac), toHex(expected)) << "round " << round;
        }
        // Truncated, as the security model sends it: the leading bytes.
        Bytes truncated(12);
        // The streaming form, split after byte three, must give the same MAC as the one-shot form.
        ASSERT_TRUE(hmac.update(data.data(), 3));
        ASSERT_TRUE(hmac.update(data.data() + 3, data.size() - 3));
        // finish asked for fewer bytes writes only the leading bytes of the MAC.
        ASSERT_TRUE(hmac.finish(truncated.data(), truncated.size()));
        EXPECT_EQ(toHex(truncated), toHex(Bytes(expected.begin(), expected.begin() + 12)));
    }
}

// Checks that an Hmac refuses work before setKey and refuses to write past the MAC length.
TEST(CryptoHmac, RefusesToWorkUnkeyedOrToWriteMoreThanTheMac) {
    crypto::Hmac hmac;
    std::uint8_t out[64] = {};
    // compute fails before any setKey.
    EXPECT_FALSE(hmac.compute(out, 4, out, 16));
    ASSERT_TRUE(hmac.setKey(Digest::Md5, out, 16));
    // An MD5 MAC is 16 bytes, so asking finish for 17 is refused.
    EXPECT_FALSE(hmac.finish(out, 17));
}

struct CipherCase {
    CipherKind kind;
    const char* key;
    const char* iv;
    const char* plain;
    const char* encrypted;
};

// Four 16-byte blocks shared by the three AES cases.
const char* const kAesPlain =
    "6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710";

// AES: the published CFB-128 example for each key size, four blocks. DES:
// the published CBC example ("Now is the time for all "), and the single
// block of the classic worked example.
const CipherCase kCipherCases[] = {
    {CipherKind::Aes128Cfb, "2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f", kAesPlain,
     "3b3fd92eb72dad20333449f8e83cfb4a c8a64537a0b3a93fcde3cdad9f1ce58b"
     "26751f67a3cbb140b1808cf187a4f4df c04b05357c5d1c0eeac4c66f9ff7f2e6"},
    {CipherKind::Aes192Cfb, "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", "000102030405060708090a0b0c0d0e0f",
     kAesPlain,
     "cdc80d6fddf18cab34c25909c99a4174 67ce7f7f81173621961a2b70171d3d7a"
     "2e1e8a1dd59b88b1c8e60fed1efac4c9 c05f9f9ca9834fa042ae8fba584b09ff"},
    {CipherKind::Aes256Cfb, "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "000102030405060708090a0b0c0d0e0f", kAesPlain,
     "dc7e84bfda79164b7ecd8486985d3860 39ffed143b28b1c832113c6331e5407b"
     "df10132415e54b92a13ed0a8267ae2f9 75a385741ab9cef82031623d55b1e471"},
    {CipherKind::DesCbc, "0123456789abcdef", "1234567890abcdef", "4e6f772069732074 68652074696d6520 666f7220616c6c20",
     "e5c7cdde872bf27c 43e934008c389c0f 683788499a7c05f6"},
    {CipherKind::DesCbc, "133457799bbcdff1", "0000000000000000", "0123456789abcdef", "85e813540f0ab405"},
};

// Each case checks that encryption gives the known ciphertext, that decryption gives back the
// plaintext, and that encrypting again repeats the answer.
TEST(CryptoCipher, MatchesTheKnownAnswersBothWays) {
    for (const CipherCase& c : kCipherCases) {
        const Bytes key = hex(c.key);
        const Bytes iv = hex(c.iv);
        const Bytes plain = hex(c.plain);
        const Bytes encrypted = hex(c.encrypted);
        crypto::Cipher cipher;
        // The key length must match the kind: 16, 24 or 32 bytes for AES and 8 for DES.
        ASSERT_TRUE(cipher.setKey(c.kind, key.data(), key.size())) << c.key;
        // The IV is 16 bytes for AES-CFB and 8 for DES-CBC.
        ASSERT_EQ(crypto::cipherIvLength(c.kind), iv.size());
        Bytes data = plain;
        // Encryption works in place, and the same buffer is then decrypted back.
        ASSERT_TRUE(cipher.encrypt(iv.data(), data.data(), data.size()));
        EXPECT_EQ(toHex(data), toHex(encrypted)) << c.key;
        ASSERT_TRUE(cipher.decrypt(iv.data(), data.data(), data.size()));
        EXPECT_EQ(toHex(data), toHex(plain)) << c.key;
        // The IV is set for each call, not carried over from the last one.
        ASSERT_TRUE(cipher.encrypt(iv.data(), data.data(), data.size()));
        EXPECT_EQ(toHex(data), toHex(encrypted)) << c.key;
    }
}

// Checks that AES-CFB takes any length while DES-CBC takes whole blocks only.
TEST(CryptoCipher, CfbTakesAnyLengthAndCbcWholeBlocksOnly) {
    const Bytes key = hex("2b7e151628aed2a6abf7158809cf4f3c");
    const Bytes iv = hex("000102030405060708090a0b0c0d0e0f");
    crypto::Cipher aes;
    ASSERT_TRUE(aes.setKey(CipherKind::Aes128Cfb, key.data(), key.size()));
    // 19 bytes, one whole block plus three more. CFB output is the first 19 bytes of the
    // four-block answer, since each output byte depends only on the bytes before it.
    Bytes data = hex("6bc1bee22e409f96e93d7e117393172a ae2d8a");
    ASSERT_TRUE(aes.encrypt(iv.data(), data.data(), data.size()));
    EXPECT_EQ(toHex(data), toHex(hex("3b3fd92eb72dad20333449f8e83cfb4a c8a645")));

    crypto::Cipher des;
    // DES takes just the first eight bytes of the AES key buffer.
    ASSERT_TRUE(des.setKey(CipherKind::DesCbc, key.data(), 8));
    Bytes seven(7);
    // Seven bytes is not a whole DES block, so CBC refuses it.
    EXPECT_FALSE(des.encrypt(iv.data(), seven.data(), seven.size()));
}

// Checks that a DES weak key is accepted and used, not refused.
TEST(CryptoCipher, TakesAWeakDesKeyAPeerMayHaveDerived) {
    // 01 01 ... is one of DES's weak keys: encrypting twice gives the block
    // back, which is how a peer keyed with it behaves.
    const Bytes key = hex("0101010101010101");
    // With a zero IV, single-block CBC is plain DES, so encrypting twice applies the cipher twice
    // to the same block.
    const Bytes iv(8, 0);
    crypto::Cipher des;
    ASSERT_TRUE(des.setKey(CipherKind::DesCbc, key.data(), key.size()));
    Bytes data = hex("0123456789abcdef");
    ASSERT_TRUE(des.encrypt(iv.data(), data.data(), data.size()));
    // The first encryption changes the block, and the second gives it back.
    EXPECT_NE(toHex(data), "01 23 45 67 89 AB CD EF");
    ASSERT_TRUE(des.encrypt(iv.data(), data.data(), data.size()));
    EXPECT_EQ(toHex(data), "01 23 45 67 89 AB CD EF");
}

// Checks that a key of the wrong length is refused and leaves the cipher unkeyed.
TEST(CryptoCipher, RefusesAKeyOfTheWrongLengthAndStaysUnkeyed) {
    const Bytes key(32, 7);
    const Bytes iv(16, 0);
    Bytes data(16);
    crypto::Cipher cipher;
    // 24 bytes is not an AES-128 key length.
    EXPECT_FALSE(cipher.setKey(CipherKind::Aes128Cfb, key.data(), 24));
    EXPECT_FALSE(cipher.keyed());
    // Without a key, encryption fails.
    EXPECT_FALSE(cipher.encrypt(iv.data(), data.data(), data.size()));
    // 16 bytes is refused for DES, which takes eight.
    EXPECT_FALSE(cipher.setKey(CipherKind::DesCbc, key.data(), 16));
}

TEST(CryptoRandom, GivesDifferentBytesEachTime) {
    Bytes first(16), second(16);
    ASSERT_TRUE(crypto::randomBytes(first.data(), first.size()));
    ASSERT_TRUE(crypto::randomBytes(second.data(), second.size()));
    // For uniform random bytes, two 16-byte draws match, or one comes out all zero, with
    // probability 2^-128 each, so these checks do not fail by chance in practice.
    EXPECT_NE(first, second);
    EXPECT_NE(first, Bytes(16, 0));
}

}  // namespace
}  // namespace security
}  // namespace quillow
