// SPDX-License-Identifier: MIT
// Keys: the published vectors, an independent implementation's keys for
// every protocol pair, and the operator's hexadecimal keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "security/key_cache.h"
#include "security/keys.h"
#include "security/pysnmp.h"
#include "support/bytes.h"

namespace quillow {
namespace security {
namespace {

using test::Bytes;
using test::hex;
using test::toHex;

const std::string kMaplesyrup = "maplesyrup";
// The twelve-byte engine ID that the published vectors are localised to.
const Bytes kEngine2 = hex("000000000000000000000002");

std::string toHex(const SecretBytes& key) { return test::toHex(Bytes(key.data(), key.data() + key.size())); }

// All six authentication protocols, and below all six privacy protocols, so the loops cover every
// pairing: 36 in all.
const AuthProtocol kAuthProtocols[] = {AuthProtocol::Md5,    AuthProtocol::Sha1,   AuthProtocol::Sha224,
                                       AuthProtocol::Sha256, AuthProtocol::Sha384, AuthProtocol::Sha512};
const PrivProtocol kPrivProtocols[] = {PrivProtocol::Des,    PrivProtocol::Aes128,  PrivProtocol::Aes192,
                                       PrivProtocol::Aes256, PrivProtocol::Aes192C, PrivProtocol::Aes256C};

TEST(Keys, DeriveTheVectorsOfTheUserBasedSecurityModel) {
    struct Vector {
        AuthProtocol protocol;
        const char* master;
        const char* localised;
    };
    // Only MD5 and SHA-1 have vectors here. The other protocols are covered by the comparison with
    // the independent implementation.
    const Vector vectors[] = {
        {AuthProtocol::Md5, "9faf3283884e92834ebc9847d8edd963", "526f5eed9fcce26f8964c2930787d82b"},
        {AuthProtocol::Sha1, "9fb5cc0381497b3793528939ff788d5d79145211", "6695febc9288e36282235fc7151f128497b38f3f"},
    };
    for (const Vector& v : vectors) {
        SecretBytes master, localised;
        // Ku comes from the password, then Kul from Ku and the engine ID. Each step is compared on
        // its own, so a fault in one can be told apart from a fault in the other.
        ASSERT_EQ(passwordToKey(v.protocol, kMaplesyrup, master), Status::Ok);
        EXPECT_EQ(toHex(master), toHex(hex(v.master)));
        ASSERT_EQ(localiseKey(v.protocol, master.view(), kEngine2, localised), Status::Ok);
        EXPECT_EQ(toHex(localised), toHex(hex(v.localised)));
    }
}

TEST(Keys, RefuseShortPasswordsAndKeysOfAnotherProtocol) {
    SecretBytes key;
    // Seven characters is one under the minimum; eight is accepted a few calls below.
    EXPECT_EQ(passwordToKey(AuthProtocol::Sha256, std::string("1234567"), key), Status::PasswordTooShort);
    // A refused derivation leaves the output empty.
    EXPECT_TRUE(key.empty());
    EXPECT_EQ(passwordToKey(AuthProtocol::Sha256, std::string(), key), Status::PasswordTooShort);
    EXPECT_EQ(passwordToKey(AuthProtocol::None, kMaplesyrup, key), Status::NoProtocol);
    EXPECT_EQ(passwordToKey(AuthProtocol::Sha256, std::string("12345678"), key), Status::Ok);
    // Ku has the digest length of its protocol, 32 bytes for SHA-256.
    EXPECT_EQ(key.size(), 32u);
    // A SHA-256 Ku is no MD5 or SHA-512 key.
    SecretBytes localised;
    // localiseKey requires Ku to have exactly the digest length of the given protocol, 16 bytes
    // for MD5 and 64 for SHA-512, so the 32-byte key is refused by both.
    EXPECT_EQ(localiseKey(AuthProtocol::Md5, key.view(), kEngine2, localised), Status::WrongKeyLength);
    EXPECT_EQ(localiseKey(AuthProtocol::Sha512, key.view(), kEngine2, localised), Status::WrongKeyLength);
    // privacyKey takes a key whose length matches either the auth protocol's key or the cipher's
    // whole key material. Thirty-two bytes fits AES-256 even under MD5, but twenty fits neither 16
    // nor 32 and is refused.
    EXPECT_EQ(privacyKey(PrivProtocol::Aes256, AuthProtocol::Md5, key.view(), kEngine2, localised), Status::Ok);
    EXPECT_EQ(privacyKey(PrivProtocol::Aes256, AuthProtocol::Md5, ByteView(key.data(), 20), kEngine2, localised),
              Status::WrongKeyLength);
}

TEST(Keys, CutPrivacyKeysThatAreLongEnough) {
    // A 32-byte localised key, the SHA-256 length, which is long enough for every case below.
    const Bytes localised = hex("00112233445566778899aabbccddeeff 0011223344556677 8899aabbccddeeff");
    const struct {
        PrivProtocol protocol;
        std::size_t length;
    } cases[] = {{PrivProtocol::Des, 16}, {PrivProtocol::Aes128, 16}, {PrivProtocol::Aes192C, 24}};
    for (const auto& c : cases) {
        SecretBytes key;
        ASSERT_EQ(privacyKey(c.protocol, AuthProtocol::Sha256, localised, kEngine2, key), Status::Ok);
        EXPECT_EQ(toHex(key), toHex(Bytes(localised.begin(), localised.begin() + static_cast<long>(c.length))));
    }
}

#ifdef QUILLOW_PYSNMP_USM
// One derivation to compare: its protocols, password and engine ID.
struct DerivationCase {
    std::string auth;
    std::string priv;
    std::string password;
    Bytes engineId;
};

std::string plainHex(const SecretBytes& key) { return test::plainHex(key.data(), key.size()); }

// Ku, Kul, and the privacy key material, as the script prints them.
std::string ourLine(const DerivationCase& c) {
    // The names come from authProtocolName and privProtocolName, so parsing them back is expected
    // to succeed, and the result is dereferenced unchecked.
    const AuthProtocol auth = *parseAuthProtocol(c.auth);
    const PrivProtocol priv = *parsePrivProtocol(c.priv);
    SecretBytes master, localised, material;
    EXPECT_EQ(passwordToKey(auth, c.password, master), Status::Ok);
    EXPECT_EQ(localiseKey(auth, master.view(), c.engineId, localised), Status::Ok);
    EXPECT_EQ(privacyKey(priv, auth, localised.view(), c.engineId, material), Status::Ok);
    // The fields, joined with single spaces, must match the script's line byte for byte.
    return plainHex(master) + " " + plainHex(localised) + " " + plainHex(master) + " " + plainHex(material);
}

TEST(Keys, AgreeWithAnIndependentImplementationForEveryProtocol) {
    // Passwords of the shortest length, of the vectors, longer than the
    // chunk the hashing reads, and of arbitrary bytes; engine IDs of the
    // vectors, of a real agent's form, and the longest allowed.
    const char binaryText[] = "\x01\x80\xff\x00 secret\xfe";
    const std::string binary(binaryText, sizeof binaryText - 1);
    // The third password is 5001 bytes, far past one hashing chunk. Eight characters is the
    // shortest length passwordToKey accepts.
    const std::string passwords[] = {"12345678", kMaplesyrup, std::string(5000, 'x') + "y", binary};
    const Bytes engines[] = {kEngine2, hex("80001f88047175696c6c6f7774657374"), Bytes(32, 0xAB)};
    std::vector<DerivationCase> cases;
    for (const AuthProtocol auth : kAuthProtocols) {
        for (const PrivProtocol priv : kPrivProtocols) {
            // n counts the cases built so far. With four passwords and three engine IDs, n % 4 and
            // n % 3 run through all twelve combinations, each three times over the 36 cases.
            const std::size_t n = cases.size();
            cases.push_back({authProtocolName(auth), privProtocolName(priv), passwords[n % 4], engines[n % 3]});
        }
    }
    std::string arguments = "keys";
    for (const DerivationCase& c : cases) {
        // The password and engine ID are passed as hex so that binary bytes, spaces and colons
        // survive the one argument string. Fields are split by colons and cases by spaces.
        arguments += " " + c.auth + ":" + c.priv + ":" + test::plainHex(ByteView(c.password).data, c.password.size()) +
                     ":" + test::plainHex(c.engineId);
    }
    // The script is expected to print one line per case, in the order the cases were given.
    const std::vector<std::string> theirs = test::pysnmp(arguments);
    // A count mismatch stops the test before the loop could index past the end of either list.
    ASSERT_EQ(theirs.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(ourLine(cases[i]), theirs[i]) << cases[i].auth << " " << cases[i].priv;
    }
}
#endif

// A 0x prefix in either case is optional, and hex digits in either case are accepted. Empty text,
// a bare prefix, an odd number of digits, a non-hex character, a space and a doubled prefix are
// all refused.
TEST(HexKeys, ReadHexadecimalWithOrWithoutItsPrefix) {
    const struct {
        const char* text;
        Status status;
        const char* bytes;
    } cases[] = {
        {"0x00ff10Ab", Status::Ok, "00 FF 10 AB"},
        {"0X00FF10ab", Status::Ok, "00 FF 10 AB"},
        {"00ff10ab", Status::Ok, "00 FF 10 AB"},
        {"", Status::BadHexKey, ""},
        {"0x", Status::BadHexKey, ""},
        {"0x0", Status::BadHexKey, ""},
        {"00ff1", Status::BadHexKey, ""},
        {"00ff1g", Status::BadHexKey, ""},
        {"00 ff", Status::BadHexKey, ""},
        {"0x0x00", Status::BadHexKey, ""},
    };
    for (const auto& c : cases) {
        SecretBytes key;
        EXPECT_EQ(parseHexKey(c.text, key), c.status) << c.text;
        // On refusal the key stays empty, so its formatted form is the empty string.
        EXPECT_EQ(toHex(key), c.bytes) << c.text;
    }
}

TEST(HexKeys, MustHaveTheLengthTheirProtocolsTake) {
    for (const AuthProtocol auth : kAuthProtocols) {
        // authKeyLength gives the localised key length, and the text carries two hex digits per
        // byte.
        const std::size_t length = authKeyLength(auth);
        SecretBytes key;
        // Text one byte short or one byte long must fail, as the next two checks show.
        EXPECT_EQ(parseLocalisedAuthKey(auth, std::string(2 * length, 'a'), key), Status::Ok);
        EXPECT_EQ(key.size(), length);
        EXPECT_EQ(parseLocalisedAuthKey(auth, std::string(2 * length - 2, 'a'), key), Status::WrongKeyLength);
        EXPECT_EQ(parseLocalisedAuthKey(auth, std::string(2 * length + 2, 'a'), key), Status::WrongKeyLength);
        // After the refused lengths the key is empty again, so a failed parse clears what the
        // earlier successful parse left.
        EXPECT_TRUE(key.empty());
        for (const PrivProtocol priv : kPrivProtocols) {
            // The localised key as localisation gives it, or the cipher's
            // whole key material; nothing else.
            for (std::size_t bytes = 1; bytes <= 80; ++bytes) {
                // Exactly two lengths are accepted: the auth protocol's key length and
                // privKeyLength of the cipher. For MD5 with AES-256 these are 16 and 32; when the
                // two are equal, only that one length fits.
                const bool fits = bytes == length || bytes == privKeyLength(priv);
                EXPECT_EQ(parseLocalisedPrivKey(priv, auth, std::string(2 * bytes, 'b'), key),
                          fits ? Status::Ok : Status::WrongKeyLength)
                    << authProtocolName(auth) << " " << privProtocolName(priv) << " " << bytes;
            }
        }
    }
    SecretBytes key;
    // "00" is valid hex, so the NoProtocol status comes from the protocol alone.
    EXPECT_EQ(parseLocalisedAuthKey(AuthProtocol::None, "00", key), Status::NoProtocol);
    EXPECT_EQ(parseLocalisedPrivKey(PrivProtocol::None, AuthProtocol::Md5, "00", key), Status::NoProtocol);
    // The prefix is valid but the digits are not.
    EXPECT_EQ(parseLocalisedAuthKey(AuthProtocol::Md5, "0xzz", key), Status::BadHexKey);
}

TEST(SecretBytes, MovesTheBlockAndLeavesTheSourceEmpty) {
    SecretBytes a;
    ASSERT_TRUE(a.assign(kEngine2));
    // The pointer is kept to show that the move hands over the same allocation rather than copying
    // it.
    const std::uint8_t* block = a.data();
    SecretBytes b(std::move(a));
    EXPECT_TRUE(a.empty());
    // The moved-from object is left empty with a null data pointer, so it no longer refers to the
    // block that b now owns.
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(b.data(), block);
    EXPECT_EQ(toHex(b), toHex(kEngine2));
    // Assigning from its own bytes keeps them.
    ASSERT_TRUE(b.assign(ByteView(b.data() + 8, 4)));
    EXPECT_EQ(toHex(b), "00 00 00 02");
    b.clear();
    EXPECT_TRUE(b.empty());
}

}  // namespace
}  // namespace security
}  // namespace quillow
