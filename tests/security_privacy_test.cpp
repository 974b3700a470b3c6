// SPDX-License-Identifier: MIT
// Privacy: scoped PDUs encrypted and decrypted with DES-CBC and AES-CFB,
// the salts and initialisation vectors each protocol builds, and the
// ciphertexts a receiver must refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "security/crypto.h"
#include "security/pysnmp.h"
#include "security/usm.h"
#include "support/bytes.h"

namespace quillow {
namespace security {
namespace {

using test::Bytes;
using test::toHex;

// All six privacy protocols, including the C forms.
const PrivProtocol kPrivProtocols[] = {PrivProtocol::Des,    PrivProtocol::Aes128,  PrivProtocol::Aes192,
                                       PrivProtocol::Aes256, PrivProtocol::Aes192C, PrivProtocol::Aes256C};

// The engine boots and time. The AES IV built in expectedIv starts with these two values, each in
// big-endian order.
const EngineClock kClock{0x01020304, 0x0A0B0C0D};

Bytes keyMaterial(PrivProtocol protocol) {
    // privKeyLength bytes of C0, C1 and so on: a fixed pattern in which every byte differs, so the
    // DES pre-IV half differs from the DES key half.
    Bytes key(privKeyLength(protocol));
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(0xC0 + i);
    return key;
}

Privacy keyedPrivacy(PrivProtocol protocol) {
    Privacy privacy;
    // A failed setKey is recorded as a test failure, but the object is still returned.
    EXPECT_EQ(privacy.setKey(protocol, keyMaterial(protocol)), Status::Ok) << privProtocolName(protocol);
    return privacy;
}

Bytes scopedPdu(std::size_t size) {
    Bytes pdu(size);
    // Byte i is i*13+1 cut to eight bits, a pattern with no runs of equal bytes.
    for (std::size_t i = 0; i < size; ++i) pdu[i] = static_cast<std::uint8_t>(i * 13 + 1);
    return pdu;
}

// The initialisation vector as the receiver builds it, apart from the
// code under test: DES, pre-IV XOR salt; AES, boots, time and salt.
Bytes expectedIv(PrivProtocol protocol, const std::uint8_t* salt) {
    // DES key material is the eight-byte DES key followed by the eight-byte pre-IV, so bytes 8 to
    // 15 XORed with the salt give the IV.
    const Bytes key = keyMaterial(protocol);
    if (protocol == PrivProtocol::Des) {
        Bytes iv(8);
        for (std::size_t i = 0; i < 8; ++i) iv[i] = static_cast<std::uint8_t>(key[8 + i] ^ salt[i]);
        return iv;
    }
    // The 16-byte AES IV is boots and time, four big-endian bytes each, followed by the eight-byte
    // salt.
    Bytes iv = test::hex("01020304 0A0B0C0D");
    iv.insert(iv.end(), salt, salt + kSaltLength);
    return iv;
}

// Each C form uses the same cipher as the plain AES form of its key size; the forms differ only in
// how the key material was derived.
crypto::CipherKind kindOf(PrivProtocol protocol) {
    if (protocol == PrivProtocol::Des) return crypto::CipherKind::DesCbc;
    if (protocol == PrivProtocol::Aes128) return crypto::CipherKind::Aes128Cfb;
    if (protocol == PrivProtocol::Aes192 || protocol == PrivProtocol::Aes192C) return crypto::CipherKind::Aes192Cfb;
    // This branch covers both AES-256 and its C form.
    return crypto::CipherKind::Aes256Cfb;
}

TEST(Privacy, RoundTripsEverySizeWithTheIvTheReceiverBuilds) {
    for (const PrivProtocol protocol : kPrivProtocols) {
        Privacy privacy = keyedPrivacy(protocol);
        // Zero, one byte, either side of a DES block, a block plus one, and a size near a typical
        // frame.
        for (const std::size_t size : {0, 1, 7, 8, 9, 63, 100, 1500}) {
            const Bytes plain = scopedPdu(size);
            const std::size_t padded = Privacy::encryptedSize(protocol, size);
            // DES-CBC pads up to a multiple of eight, so 9 becomes 16 and 0 stays 0. AES-CFB
            // output has the same length as its input.
            EXPECT_EQ(padded, protocol == PrivProtocol::Des ? (size + 7) / 8 * 8 : size);
            Bytes encrypted(padded);
            std::uint8_t salt[kSaltLength];
            ASSERT_EQ(privacy.encrypt(plain.data(), size, kClock, encrypted.data(), encrypted.size(), salt),
                      Status::Ok);
            // For texts of at least one cipher block, the first eight bytes must differ from the
            // plaintext; shorter outputs are not compared.
            if (size >= 8) {
                EXPECT_NE(Bytes(encrypted.begin(), encrypted.begin() + 8), Bytes(plain.begin(), plain.begin() + 8));
            }
            if (protocol == PrivProtocol::Des) {
                // The first four bytes of the DES salt equal the engine boots from kClock.
                EXPECT_EQ(toHex(Bytes(salt, salt + 4)), "01 02 03 04");
            }

            // Decrypted by a bare cipher from the IV a receiver builds.
            crypto::Cipher cipher;
            const Bytes key = keyMaterial(protocol);
            // The cipher is keyed with the leading cipherKeyLength bytes of the key material,
            // which for DES is the eight-byte key without the pre-IV.
            ASSERT_TRUE(cipher.setKey(kindOf(protocol), key.data(), crypto::cipherKeyLength(kindOf(protocol))));
            Bytes bare = encrypted;
            // Decrypting with an IV built separately checks both the cipher output and the IV
            // layout that encrypt used.
            ASSERT_TRUE(cipher.decrypt(expectedIv(protocol, salt).data(), bare.data(), bare.size()));
            Bytes withPadding = plain;
            // The expected padding is zero bytes, so DES plaintext can end in up to seven zeros.
            withPadding.resize(padded, 0);
            EXPECT_EQ(toHex(bare), toHex(withPadding)) << privProtocolName(protocol) << " " << size;

            Bytes decrypted(padded);
            // decrypt also returns the padding bytes, as the comparison with withPadding shows.
            ASSERT_EQ(privacy.decrypt(encrypted.data(), padded, kClock, ByteView(salt, kSaltLength), decrypted.data(),
                                      decrypted.size()),
                      Status::Ok);
            EXPECT_EQ(toHex(decrypted), toHex(withPadding)) << privProtocolName(protocol) << " " << size;
        }
    }
}

#ifdef QUILLOW_PYSNMP_USM
TEST(Privacy, EncryptsWhatAnIndependentImplementationDecrypts) {
    for (const PrivProtocol protocol : kPrivProtocols) {
        Privacy privacy = keyedPrivacy(protocol);
        // 45 bytes is not a multiple of eight, so DES pads it to 48.
        const Bytes plain = scopedPdu(45);
        Bytes encrypted(Privacy::encryptedSize(protocol, plain.size()));
        std::uint8_t salt[kSaltLength];
        ASSERT_EQ(privacy.encrypt(plain.data(), plain.size(), kClock, encrypted.data(), encrypted.size(), salt),
                  Status::Ok);
        // The script gets the protocol name, key material, boots, time, salt and ciphertext, and
        // prints the plaintext it recovers as one hex line.
        const std::vector<std::string> theirs = test::pysnmp(
            std::string("decrypt ") + privProtocolName(protocol) + " " + test::plainHex(keyMaterial(protocol)) + " " +
            std::to_string(kClock.boots) + " " + std::to_string(kClock.time) + " " + test::plainHex(salt, kSaltLength) +
            " " + test::plainHex(encrypted));
        Bytes padded = plain;
        padded.resize(encrypted.size(), 0);
        ASSERT_EQ(theirs.size(), 1u);
        EXPECT_EQ(theirs[0], test::plainHex(padded)) << privProtocolName(protocol);
    }
}
#endif

TEST(Privacy, WorksInPlace) {
    for (const PrivProtocol protocol : kPrivProtocols) {
        Privacy privacy = keyedPrivacy(protocol);
        const Bytes plain = scopedPdu(40);
        // The same buffer serves as input and output. Forty bytes is a whole number of DES blocks,
        // so no protocol needs room to grow.
        Bytes buffer = plain;
        std::uint8_t salt[kSaltLength];
        ASSERT_EQ(privacy.encrypt(buffer.data(), buffer.size(), kClock, buffer.data(), buffer.size(), salt),
                  Status::Ok);
        EXPECT_NE(buffer, plain);
        ASSERT_EQ(privacy.decrypt(buffer.data(), buffer.size(), kClock, ByteView(salt, kSaltLength), buffer.data(),
                                  buffer.size()),
                  Status::Ok);
        EXPECT_EQ(buffer, plain) << privProtocolName(protocol);
    }
}

TEST(Privacy, NeverRepeatsASaltInAProcess) {
    // Only DES and AES-128 are checked, one for each salt layout.
    for (const PrivProtocol protocol : {PrivProtocol::Des, PrivProtocol::Aes128}) {
        // Two users with the same key, so that a salt per object would
        // repeat between them.
        Privacy first = keyedPrivacy(protocol);
        Privacy second = keyedPrivacy(protocol);
        std::set<std::string> salts;
        const Bytes plain = scopedPdu(16);
        Bytes out(16);
        // 2000 encryptions alternate between the two objects. A set of 2000 distinct salts means
        // no salt repeated, either within one object or across both.
        for (int i = 0; i < 2000; ++i) {
            std::uint8_t salt[kSaltLength];
            Privacy& privacy = i % 2 == 0 ? first : second;
            ASSERT_EQ(privacy.encrypt(plain.data(), plain.size(), kClock, out.data(), out.size(), salt), Status::Ok);
            // The salt is stored as a string so the set compares all eight bytes.
            salts.insert(std::string(reinterpret_cast<const char*>(salt), kSaltLength));
        }
        EXPECT_EQ(salts.size(), 2000u) << privProtocolName(protocol);
    }
}

TEST(Privacy, RefusesWhatCannotHaveBeenSent) {
    Privacy des = keyedPrivacy(PrivProtocol::Des);
    Privacy aes = keyedPrivacy(PrivProtocol::Aes256C);
    Bytes data(24);
    const Bytes salt(kSaltLength, 1), shortSalt(7, 1), longSalt(9, 1);
    // DES ciphertext comes in whole blocks; both protocols' salts are 8 bytes.
    EXPECT_EQ(des.decrypt(data.data(), 23, kClock, salt, data.data(), data.size()), Status::DecryptionError);
    EXPECT_EQ(des.decrypt(data.data(), 9, kClock, salt, data.data(), data.size()), Status::DecryptionError);
    // A seven-byte salt is refused by both protocols, and a nine-byte salt by AES too.
    EXPECT_EQ(des.decrypt(data.data(), 24, kClock, shortSalt, data.data(), data.size()), Status::DecryptionError);
    EXPECT_EQ(aes.decrypt(data.data(), 23, kClock, shortSalt, data.data(), data.size()), Status::DecryptionError);
    EXPECT_EQ(aes.decrypt(data.data(), 23, kClock, longSalt, data.data(), data.size()), Status::DecryptionError);
    // With an eight-byte salt, AES-CFB decrypts 23 bytes, since it does not need whole blocks.
    EXPECT_EQ(aes.decrypt(data.data(), 23, kClock, salt, data.data(), data.size()), Status::Ok);

    std::uint8_t out[kSaltLength];
    // Seventeen bytes pad to 24 under DES, one more than the 23-byte output can hold.
    EXPECT_EQ(des.encrypt(data.data(), 17, kClock, data.data(), 23, out), Status::BufferTooSmall);
    // The AES output must hold all 24 input bytes.
    EXPECT_EQ(aes.decrypt(data.data(), 24, kClock, salt, data.data(), 23), Status::BufferTooSmall);

    Privacy unkeyed;
    // An object that was never keyed refuses both directions.
    EXPECT_EQ(unkeyed.encrypt(data.data(), 8, kClock, data.data(), 8, out), Status::NotKeyed);
    EXPECT_EQ(unkeyed.decrypt(data.data(), 8, kClock, salt, data.data(), 8), Status::NotKeyed);
    // AES-192 needs 24 bytes of key material. DES needs more than eight, since its material also
    // carries the pre-IV.
    EXPECT_EQ(unkeyed.setKey(PrivProtocol::Aes192, Bytes(16, 1)), Status::WrongKeyLength);
    EXPECT_EQ(unkeyed.setKey(PrivProtocol::Des, Bytes(8, 1)), Status::WrongKeyLength);
    EXPECT_EQ(unkeyed.setKey(PrivProtocol::None, Bytes(16, 1)), Status::NoProtocol);
    // None of the failed setKey calls moved the protocol away from None.
    EXPECT_EQ(unkeyed.protocol(), PrivProtocol::None);
}

}  // namespace
}  // namespace security
}  // namespace quillow
