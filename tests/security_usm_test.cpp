// SPDX-License-Identifier: MIT
// The protocols' names and sizes, and the security model's work on a
// message: signing and verifying, encrypting and decrypting.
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
using test::hex;
using test::toHex;

// Each row pairs a spelling an operator might type with the protocol it must parse to. The
// spellings mix upper, lower and mixed case, with and without a hyphen before the size, so parsing
// has to ignore case and accept both forms. A bare "SHA" means SHA-1.
TEST(ProtocolNames, ReadEveryNameOperatorsTypeInAnyCase) {
    const struct {
        const char* typed;
        AuthProtocol protocol;
    } auth[] = {
        {"MD5", AuthProtocol::Md5},        {"md5", AuthProtocol::Md5},        {"SHA", AuthProtocol::Sha1},
        {"sha1", AuthProtocol::Sha1},      {"Sha-1", AuthProtocol::Sha1},     {"SHA-224", AuthProtocol::Sha224},
        {"sha224", AuthProtocol::Sha224},  {"SHA-256", AuthProtocol::Sha256}, {"SHA256", AuthProtocol::Sha256},
        {"sha-384", AuthProtocol::Sha384}, {"SHA384", AuthProtocol::Sha384},  {"SHA-512", AuthProtocol::Sha512},
        {"sha512", AuthProtocol::Sha512},
    };
    // Streaming the typed text names the spelling that failed when the expectation does not hold.
    for (const auto& c : auth) EXPECT_EQ(parseAuthProtocol(c.typed), c.protocol) << c.typed;
    const struct {
        const char* typed;
        PrivProtocol protocol;
    } priv[] = {
        {"DES", PrivProtocol::Des},         {"des", PrivProtocol::Des},         {"AES", PrivProtocol::Aes128},
        {"aes128", PrivProtocol::Aes128},   {"AES-128", PrivProtocol::Aes128},  {"AES192", PrivProtocol::Aes192},
        {"aes-192", PrivProtocol::Aes192},  {"AES256", PrivProtocol::Aes256},   {"AES-256", PrivProtocol::Aes256},
        {"AES192C", PrivProtocol::Aes192C}, {"aes192c", PrivProtocol::Aes192C}, {"AES256C", PrivProtocol::Aes256C},
    };
    for (const auto& c : priv) EXPECT_EQ(parsePrivProtocol(c.typed), c.protocol) << c.typed;

    // These near misses must come back as an empty optional: a trailing hyphen or space, a family
    // name with no size, an inner space, an oversized number, the empty string. "none" is refused
    // too, even though it is the printed name of AuthProtocol::None.
    for (const char* wrong : {"", "SHA-", "SHA2", "SHA-2", "SHA 256", "MD5 ", "none", "HMAC-MD5", "SHA-5120"}) {
        EXPECT_FALSE(parseAuthProtocol(wrong).has_value()) << wrong;
    }
    // "AES-192" parses but "AES-192C" does not, so the C variants have only the joined spelling. A
    // bare "AES" means AES-128.
    for (const char* wrong : {"", "AES-192C", "AES192-C", "3DES", "AES1", "DES56", "none", "AESC"}) {
        EXPECT_FALSE(parsePrivProtocol(wrong).has_value()) << wrong;
    }
}

TEST(ProtocolNames, PrintTheFirstNameAndReadItBack) {
    const char* auth[] = {"none", "MD5", "SHA", "SHA-224", "SHA-256", "SHA-384", "SHA-512"};
    // The cast from 1 to 6 assumes the enum numbers None as 0 and the six protocols as 1 to 6, in
    // the order of the name array. Index 0 is checked on its own below, because "none" does not
    // parse back.
    for (int i = 1; i <= 6; ++i) {
        const AuthProtocol protocol = static_cast<AuthProtocol>(i);
        EXPECT_STREQ(authProtocolName(protocol), auth[i]);
        EXPECT_EQ(parseAuthProtocol(authProtocolName(protocol)), protocol);
    }
    const char* priv[] = {"none", "DES", "AES", "AES192", "AES256", "AES192C", "AES256C"};
    for (int i = 1; i <= 6; ++i) {
        const PrivProtocol protocol = static_cast<PrivProtocol>(i);
        EXPECT_STREQ(privProtocolName(protocol), priv[i]);
        EXPECT_EQ(parsePrivProtocol(privProtocolName(protocol)), protocol);
    }
    EXPECT_STREQ(authProtocolName(AuthProtocol::None), "none");
    EXPECT_STREQ(privProtocolName(PrivProtocol::None), "none");
}

// There is one row per authentication protocol: the truncated MAC length a message carries, the
// key length setKey demands, and the digest the reference HMAC is built with.
struct AuthSizes {
    AuthProtocol protocol;
    std::size_t mac;
    std::size_t key;
    crypto::Digest digest;
};

// For example, SHA-256 takes a 32-byte key and sends 24 bytes of its 32-byte digest. MD5 and SHA-1
// both send 12 bytes.
const AuthSizes kAuthSizes[] = {
    {AuthProtocol::Md5, 12, 16, crypto::Digest::Md5},       {AuthProtocol::Sha1, 12, 20, crypto::Digest::Sha1},
    {AuthProtocol::Sha224, 16, 28, crypto::Digest::Sha224}, {AuthProtocol::Sha256, 24, 32, crypto::Digest::Sha256},
    {AuthProtocol::Sha384, 32, 48, crypto::Digest::Sha384}, {AuthProtocol::Sha512, 48, 64, crypto::Digest::Sha512},
};

TEST(ProtocolSizes, AreThoseThePeersSendAndExpect) {
    for (const AuthSizes& sizes : kAuthSizes) {
        EXPECT_EQ(macLength(sizes.protocol), sizes.mac) << authProtocolName(sizes.protocol);
        EXPECT_EQ(authKeyLength(sizes.protocol), sizes.key) << authProtocolName(sizes.protocol);
    }
    EXPECT_EQ(macLength(AuthProtocol::None), 0u);
    // The table is indexed by the PrivProtocol value 0 to 6. None needs no key, DES and AES-128
    // take 16 bytes, AES-192 and AES-256 take 24 and 32, and each C variant takes the same as its
    // plain counterpart.
    const std::size_t priv[] = {0, 16, 16, 24, 32, 24, 32};
    for (int i = 0; i <= 6; ++i) EXPECT_EQ(privKeyLength(static_cast<PrivProtocol>(i)), priv[i]) << i;
}

// A message shaped like a signed one: the authentication parameters lie
// inside it, here at offset 30.
constexpr std::size_t kFieldOffset = 30;

// The message holds 30 bytes before the field and 40 after it. Byte i is (i*7+3) mod 256, so byte
// 37 is 262 - 256 = 6. The first zero would fall at i = 219, past the largest message (30 + 48 +
// 40 = 118 bytes). Only a zeroed field can therefore hold zeros.
Bytes messageWithField(std::size_t fieldSize) {
    Bytes message(kFieldOffset + fieldSize + 40);
    for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return message;
}

// The key has exactly the protocol's length, with every byte set to fill. EXPECT is used rather
// than ASSERT because gtest's ASSERT macros only work in functions that return void.
Authenticator keyedAuthenticator(const AuthSizes& sizes, std::uint8_t fill) {
    Authenticator authenticator;
    const Bytes key(sizes.key, fill);
    EXPECT_EQ(authenticator.setKey(sizes.protocol, key), Status::Ok);
    return authenticator;
}

// The reference is built by zeroing the field in a copy, HMAC-ing the whole copy under the same
// key, and keeping the first macLength bytes. Signing must write exactly those bytes into the
// field.
TEST(Authenticator, SignsWithTheTruncatedHmacOverTheMessageWithItsFieldZeroed) {
    for (const AuthSizes& sizes : kAuthSizes) {
        Authenticator authenticator = keyedAuthenticator(sizes, 0x5A);
        ASSERT_EQ(authenticator.macLength(), sizes.mac);
        Bytes message = messageWithField(sizes.mac);
        Bytes zeroed = message;
        std::memset(zeroed.data() + kFieldOffset, 0, sizes.mac);
        ASSERT_EQ(authenticator.sign(message.data(), message.size(), kFieldOffset, sizes.mac), Status::Ok);

        crypto::Hmac hmac;
        const Bytes key(sizes.key, 0x5A);
        ASSERT_TRUE(hmac.setKey(sizes.digest, key.data(), key.size()));
        Bytes expected(sizes.mac);
        // expected is only mac bytes long, so it receives the truncated MAC that the field should
        // hold.
        ASSERT_TRUE(hmac.compute(zeroed.data(), zeroed.size(), expected.data(), expected.size()));
        EXPECT_EQ(toHex(Bytes(message.begin() + kFieldOffset, message.begin() + kFieldOffset + sizes.mac)),
                  toHex(expected))
            << authProtocolName(sizes.protocol);
        // Dropping the expected MAC into the zeroed copy gives the whole signed message. One
        // comparison then also catches any write outside the field.
        std::memcpy(zeroed.data() + kFieldOffset, expected.data(), expected.size());
        EXPECT_EQ(message, zeroed) << "bytes outside the field changed";
    }
}

TEST(Authenticator, AcceptsItsOwnSignatureAndRefusesEveryFlippedBit) {
    for (const AuthSizes& sizes : kAuthSizes) {
        Authenticator authenticator = keyedAuthenticator(sizes, 0x11);
        Bytes message = messageWithField(sizes.mac);
        ASSERT_EQ(authenticator.sign(message.data(), message.size(), kFieldOffset, sizes.mac), Status::Ok);
        const test::ExactBytes exact(message);
        EXPECT_EQ(authenticator.verify(exact.data(), exact.size(), kFieldOffset, sizes.mac), Status::Ok);
        int accepted = 0;
        // Each bit is flipped in turn, including the bits of the MAC field itself. Any status
        // other than WrongDigest counts as accepted, not only Ok. For SHA-512 that is 118 * 8 =
        // 944 forgeries.
        for (std::size_t bit = 0; bit < message.size() * 8; ++bit) {
            Bytes forged = message;
            forged[bit / 8] = static_cast<std::uint8_t>(forged[bit / 8] ^ (1u << (bit % 8)));
            if (authenticator.verify(forged.data(), forged.size(), kFieldOffset, sizes.mac) != Status::WrongDigest) {
                ++accepted;
            }
        }
        EXPECT_EQ(accepted, 0) << authProtocolName(sizes.protocol);
        // The same message under another key, and one byte shorter.
        Authenticator other = keyedAuthenticator(sizes, 0x12);
        EXPECT_EQ(other.verify(message.data(), message.size(), kFieldOffset, sizes.mac), Status::WrongDigest);
        // Dropping the last byte removes one of the 40 trailing bytes, so the field still lies
        // inside the message. The answer is WrongDigest, not BadField.
        EXPECT_EQ(authenticator.verify(message.data(), message.size() - 1, kFieldOffset, sizes.mac),
                  Status::WrongDigest);
    }
}

#ifdef QUILLOW_PYSNMP_USM
// The key bytes run 0x90, 0x91, and so on, so no two are alike.
TEST(Authenticator, SignsAsAnIndependentImplementationDoes) {
    for (const AuthSizes& sizes : kAuthSizes) {
        Bytes key(sizes.key);
        for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(0x90 + i);
        Authenticator authenticator;
        ASSERT_EQ(authenticator.setKey(sizes.protocol, key), Status::Ok);
        // pysnmp puts the MAC where the message holds zeros, which must be
        // the field: the rest of the message holds none.
        Bytes message = messageWithField(sizes.mac);
        std::memset(message.data() + kFieldOffset, 0, sizes.mac);
        // pysnmp must be given the message while its field is still zero, so this call has to come
        // before sign overwrites the field. It answers with one line: the hex of its signed
        // message.
        const std::vector<std::string> theirs = test::pysnmp(std::string("sign ") + authProtocolName(sizes.protocol) +
                                                             " " + test::plainHex(key) + " " + test::plainHex(message));
        ASSERT_EQ(authenticator.sign(message.data(), message.size(), kFieldOffset, sizes.mac), Status::Ok);
        ASSERT_EQ(theirs.size(), 1u);
        EXPECT_EQ(test::plainHex(message), theirs[0]) << authProtocolName(sizes.protocol);
    }
}
#endif

TEST(Authenticator, RefusesFieldsThatAreNotWhereOrWhatTheMacNeeds) {
    Authenticator unkeyed;
    Bytes message = messageWithField(12);
    EXPECT_EQ(unkeyed.sign(message.data(), message.size(), kFieldOffset, 12), Status::NotKeyed);
    EXPECT_EQ(unkeyed.verify(message.data(), message.size(), kFieldOffset, 12), Status::NotKeyed);

    // kAuthSizes[1] is SHA-1, with a 12-byte MAC.
    Authenticator authenticator = keyedAuthenticator(kAuthSizes[1], 1);  // SHA-1: 12 bytes
    // When signing, a field one byte shorter than the MAC is refused.
    EXPECT_EQ(authenticator.sign(message.data(), message.size(), kFieldOffset, 11), Status::BadField);
    // A 12-byte field starting 11 bytes before the end would run one byte past it.
    EXPECT_EQ(authenticator.sign(message.data(), message.size(), message.size() - 11, 12), Status::BadField);
    // An offset past the end is refused even with a zero length.
    EXPECT_EQ(authenticator.sign(message.data(), message.size(), message.size() + 1, 0), Status::BadField);
    ASSERT_EQ(authenticator.sign(message.data(), message.size(), kFieldOffset, 12), Status::Ok);
    // An incoming field of another length is a wrong digest; one outside
    // the message, a caller's mistake.
    EXPECT_EQ(authenticator.verify(message.data(), message.size(), kFieldOffset, 16), Status::WrongDigest);
    // A 12-byte field starting 4 bytes before the end would overrun it by 8.
    EXPECT_EQ(authenticator.verify(message.data(), message.size(), message.size() - 4, 12), Status::BadField);

    // The key is 19 bytes, one short of the 20 SHA-1 needs.
    const Bytes shortKey(19, 1);
    EXPECT_EQ(authenticator.setKey(AuthProtocol::Sha1, shortKey), Status::WrongKeyLength);
    // A failed setKey leaves the authenticator unkeyed, even though it held a valid SHA-1 key just
    // before.
    EXPECT_EQ(authenticator.verify(message.data(), message.size(), kFieldOffset, 12), Status::NotKeyed);
    // Choosing no protocol is refused as NoProtocol whatever the key holds.
    EXPECT_EQ(authenticator.setKey(AuthProtocol::None, shortKey), Status::NoProtocol);
}

}  // namespace
}  // namespace security
}  // namespace quillow
