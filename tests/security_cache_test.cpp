// SPDX-License-Identifier: MIT
// The key cache: each derivation once, keys never shared between users,
// protocols or engines, and a bound on what it holds.
#include <gtest/gtest.h>

#include <string>

#include "security/key_cache.h"
#include "security/keys.h"
#include "support/bytes.h"

namespace quillow {
namespace security {
namespace {

using test::Bytes;
using test::hex;

// Two engine IDs that differ only in their last three bytes, so any cache keyed on a prefix of the
// engine ID would hand one engine's key to the other.
const Bytes kEngineA = hex("80001f8804 616161");
const Bytes kEngineB = hex("80001f8804 626262");

// Copies the secret into plain Bytes only so the shared test helper can format it. Results are
// compared as hex strings so that a failure prints readable bytes.
std::string toHex(const SecretBytes& key) { return test::toHex(Bytes(key.data(), key.data() + key.size())); }

// The key made without a cache, for comparison.
std::string direct(AuthProtocol protocol, const std::string& password, const Bytes& engineId) {
    // Computes the reference key straight from passwordToKey and localiseKey, without the cache,
    // so every cached result is checked against a fresh derivation. It uses EXPECT rather than
    // ASSERT because the function returns a value.
    SecretBytes master, localised;
    EXPECT_EQ(passwordToKey(protocol, password, master), Status::Ok);
    EXPECT_EQ(localiseKey(protocol, master.view(), engineId, localised), Status::Ok);
    return toHex(localised);
}

TEST(KeyCache, DerivesOncePerPasswordAndLocalisesOncePerEngine) {
    KeyCache cache;
    SecretBytes key;
    // Fifty identical requests: the first derives Ku and localises it, and the other 49 must be
    // served from the cache, which the counters below confirm as one of each.
    for (int request = 0; request < 50; ++request) {
        ASSERT_EQ(cache.localisedKey(AuthProtocol::Sha256, std::string("harbour-auth"), kEngineA, key), Status::Ok);
        EXPECT_EQ(toHex(key), direct(AuthProtocol::Sha256, "harbour-auth", kEngineA));
    }
    EXPECT_EQ(cache.counters().passwordToKey, 1u);
    EXPECT_EQ(cache.counters().localisations, 1u);

    // Another engine: the same Ku, localised once more.
    for (int request = 0; request < 50; ++request) {
        ASSERT_EQ(cache.localisedKey(AuthProtocol::Sha256, std::string("harbour-auth"), kEngineB, key), Status::Ok);
    }
    // Only the last key is compared here, which is enough because every request in the loop was
    // the same.
    EXPECT_EQ(toHex(key), direct(AuthProtocol::Sha256, "harbour-auth", kEngineB));
    // passwordToKey stays at 1 because Ku depends on protocol and password only. localisations
    // goes from 1 to 2 because the second engine needs its own Kul.
    EXPECT_EQ(cache.counters().passwordToKey, 1u);
    EXPECT_EQ(cache.counters().localisations, 2u);
}

TEST(KeyCache, NeverGivesOneUsersKeyToAnother) {
    // Pairs that one string made of password and engine ID would mix up,
    // and one password under two protocols.
    struct Request {
        AuthProtocol protocol;
        std::string password;
        Bytes engineId;
    };
    // The last request repeats the first one's protocol and password with one more byte on the
    // engine ID, so it must reuse that Ku but be localised anew.
    const Request requests[] = {
        {AuthProtocol::Sha1, "password1", hex("31 80001f88")},
        {AuthProtocol::Sha1, "password", hex("31 31 80001f88")},
        {AuthProtocol::Sha1, "password11", hex("80001f88")},
        {AuthProtocol::Md5, "password1", hex("31 80001f88")},
        {AuthProtocol::Sha224, "password1", hex("31 80001f88")},
        {AuthProtocol::Sha1, "password1", hex("31 80001f88 00")},
    };
    KeyCache cache;
    // In the second round all six requests must hit the cache and still return each request's own
    // key, which is where a collision between entries would show.
    for (int round = 0; round < 2; ++round) {
        for (const Request& r : requests) {
            SecretBytes key;
            ASSERT_EQ(cache.localisedKey(r.protocol, r.password, r.engineId, key), Status::Ok);
            EXPECT_EQ(toHex(key), direct(r.protocol, r.password, r.engineId))
                << authProtocolName(r.protocol) << " " << r.password << " round " << round;
        }
    }
    // Five passwords under their protocols, six engines: each derived once.
    EXPECT_EQ(cache.counters().passwordToKey, 5u);
    // Six, because every request has its own protocol, password and engine triple. The second
    // round adds nothing, so the counts after two rounds equal those after one.
    EXPECT_EQ(cache.counters().localisations, 6u);
}

TEST(KeyCache, MakesPrivacyKeysAsTheFunctionsDoAndCachesTheSecondDerivation) {
    for (const PrivProtocol priv : {PrivProtocol::Des, PrivProtocol::Aes128, PrivProtocol::Aes256,
                                    PrivProtocol::Aes192C, PrivProtocol::Aes256C}) {
        // A fresh cache per protocol, so the counters below count this protocol's work alone.
        KeyCache cache;
        SecretBytes fromCache, localised, expected;
        ASSERT_EQ(cache.privacyKey(priv, AuthProtocol::Md5, std::string("harbour-priv"), kEngineA, fromCache),
                  Status::Ok);
        // localisedKey is a hit on this cache, so the expected key is built from the cached Kul
        // and the plain privacyKey function.
        ASSERT_EQ(cache.localisedKey(AuthProtocol::Md5, std::string("harbour-priv"), kEngineA, localised), Status::Ok);
        ASSERT_EQ(privacyKey(priv, AuthProtocol::Md5, localised.view(), kEngineA, expected), Status::Ok);
        EXPECT_EQ(toHex(fromCache), toHex(expected)) << privProtocolName(priv);

        // MD5's 16 bytes are too few for AES-256: the C form derives again
        // from the localised key, once.
        const KeyCache::Counters before = cache.counters();
        // Three more requests must move neither passwordToKey nor localisations: the privacy key,
        // including any second derivation, now comes from the cache.
        for (int request = 0; request < 3; ++request) {
            ASSERT_EQ(cache.privacyKey(priv, AuthProtocol::Md5, std::string("harbour-priv"), kEngineA, fromCache),
                      Status::Ok);
        }
        EXPECT_EQ(toHex(fromCache), toHex(expected));
        EXPECT_EQ(cache.counters().passwordToKey, before.passwordToKey) << privProtocolName(priv);
        EXPECT_EQ(cache.counters().localisations, before.localisations) << privProtocolName(priv);
        const bool second = priv == PrivProtocol::Aes192C || priv == PrivProtocol::Aes256C;
        // The test expects the C forms' extra derivation from Kul to be counted under
        // passwordToKey, giving 2 after the first request. DES and the plain AES forms leave it at
        // 1.
        EXPECT_EQ(before.passwordToKey, second ? 2u : 1u) << privProtocolName(priv);
    }
}

TEST(KeyCache, HoldsNoMoreThanItsCapacityAndDropsTheLeastRecentlyUsed) {
    // A capacity of four entries. Per the comments below, each password with one engine fills two
    // entries, Ku and Kul.
    KeyCache cache(4);
    SecretBytes key;
    // Two passwords, one engine each: four entries.
    ASSERT_EQ(cache.localisedKey(AuthProtocol::Md5, std::string("first-pass"), kEngineA, key), Status::Ok);
    ASSERT_EQ(cache.localisedKey(AuthProtocol::Md5, std::string("second-pass"), kEngineA, key), Status::Ok);
    EXPECT_EQ(cache.size(), 4u);
    // The first used again, then a third password: the second's two
    // entries, used longest ago, make room.
    ASSERT_EQ(cache.localisedKey(AuthProtocol::Md5, std::string("first-pass"), kEngineA, key), Status::Ok);
    // The order of use is first, second, first, so second-pass is the least recent. Adding
    // third-pass's two entries evicts both of second-pass's entries, which gives two evictions and
    // three password derivations.
    ASSERT_EQ(cache.localisedKey(AuthProtocol::Md5, std::string("third-pass"), kEngineA, key), Status::Ok);
    EXPECT_EQ(cache.size(), 4u);
    EXPECT_EQ(cache.counters().evictions, 2u);
    EXPECT_EQ(cache.counters().passwordToKey, 3u);

    // first-pass survived the eviction, so this request is a hit and the count stays at 3. The
    // message describes the failure case.
    ASSERT_EQ(cache.localisedKey(AuthProtocol::Md5, std::string("first-pass"), kEngineA, key), Status::Ok);
    EXPECT_EQ(cache.counters().passwordToKey, 3u) << "the recently used password was dropped";
    // second-pass was evicted, so it is derived again, raising the count to 4. Other entries must
    // then be evicted to stay within four.
    ASSERT_EQ(cache.localisedKey(AuthProtocol::Md5, std::string("second-pass"), kEngineA, key), Status::Ok);
    EXPECT_EQ(cache.counters().passwordToKey, 4u) << "the dropped password was not derived again";
    EXPECT_EQ(toHex(key), direct(AuthProtocol::Md5, "second-pass", kEngineA));
    // Only an upper bound is checked, because the test does not pin down which entries this second
    // eviction removes.
    EXPECT_LE(cache.size(), 4u);

    cache.clear();
    // clear leaves no entries at all.
    EXPECT_EQ(cache.size(), 0u);
}

TEST(KeyCache, RefusesWhatTheFunctionsRefuse) {
    KeyCache cache;
    SecretBytes key;
    // "short" has five characters, under the eight that passwordToKey needs. The cache must pass
    // that refusal through rather than store anything.
    EXPECT_EQ(cache.localisedKey(AuthProtocol::Sha1, std::string("short"), kEngineA, key), Status::PasswordTooShort);
    EXPECT_EQ(cache.localisedKey(AuthProtocol::None, std::string("long enough"), kEngineA, key), Status::NoProtocol);
    EXPECT_EQ(cache.privacyKey(PrivProtocol::None, AuthProtocol::Sha1, std::string("long enough"), kEngineA, key),
              Status::NoProtocol);
    // The output key was never filled, so this shows the refused calls leave it empty. A size of
    // zero shows that failures add no entries.
    EXPECT_TRUE(key.empty());
    EXPECT_EQ(cache.size(), 0u);
}

}  // namespace
}  // namespace security
}  // namespace quillow
