// SPDX-License-Identifier: MIT
// Quillow's own codec: the tool's request, the replies it decodes, and the
// text forms of the values.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/benchmarks.h"
#include "bench/fixtures.h"
#include "message/message.h"
#include "message/parser.h"
#include "support/messages.h"
#include "values/counter64.h"
#include "values/numbers.h"
#include "values/oid.h"
#include "values/strings.h"

namespace quillow {
namespace bench {

namespace {

// The request exactly as the tool builds it, community aside: the tool takes
// the community from its command line.
std::unique_ptr<SnmpMessage> buildRequest() { return test::makeToolRequest(kCommunity, kRequestId, kRequestOid); }

std::string checkRequest(const SnmpMessage& request) {
    const Bytes& expected = getRequest40();
    if (request.encodedSize() != expected.size()) return "the request's size is not the tool's 40 bytes";
    Bytes written(expected.size());
    std::uint8_t* at = written.data();
    request.encode(at);
    return written == expected ? "" : "the request does not encode to the tool's 40 bytes";
}

// Building the request from the tool's inputs, sizing it, allocating its
// buffer and encoding it: everything the tool does before the datagram
// leaves, the dotted identifier parsed from its text included.
Operation buildAndEncodeRequest() {
    Operation op;
    op.name = "quillow/build_and_encode_request_40";
    op.bytes = getRequest40().size();
    op.check = [] { return checkRequest(*buildRequest()); };
    op.run = [] {
        SnmpMessage request(kTagGetRequest, 0);
        test::fillToolRequest(request, kCommunity, kRequestId, kRequestOid);
        const std::size_t size = request.encodedSize();
        std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[size]());
        std::uint8_t* at = buffer.get();
        request.encode(at);
        benchmark::DoNotOptimize(buffer.get());
        benchmark::ClobberMemory();
    };
    return op;
}

// Encoding alone: sizing a request built beforehand and writing it into a
// buffer that exists already.
Operation encodeRequest() {
    struct State {
        std::unique_ptr<SnmpMessage> request = buildRequest();
        std::uint8_t buffer[64] = {};
    };
    auto state = std::make_shared<State>();
    Operation op;
    op.name = "quillow/encode_request_40";
    op.bytes = getRequest40().size();
    op.check = [state] { return checkRequest(*state->request); };
    op.run = [state] {
        const std::size_t size = state->request->encodedSize();
        benchmark::DoNotOptimize(size);
        std::uint8_t* at = state->buffer;
        state->request->encode(at);
        benchmark::DoNotOptimize(state->buffer);
        benchmark::ClobberMemory();
    };
    return op;
}

// Walks the bindings by their links, the way a caller that wants all of them
// reads them; reading by position would walk from the head for each one.
std::size_t touchBindings(const SnmpMessage& message) {
    std::size_t count = 0;
    for (const Varbind* v = message.getVarbinds()->getHead(); v != nullptr; v = v->getNext()) {
        benchmark::DoNotOptimize(v->getName());
        benchmark::DoNotOptimize(v->getValue());
        ++count;
    }
    return count;
}

// Checks that the bytes decode to what they were written to hold, so that
// what is timed is a full decode and not an early refusal; with `texts` it
// also checks every value's text, byte for byte.
std::string checkDecode(const Received& expected, bool texts) {
    MessageParser parser(expected.bytes.data(), static_cast<std::int32_t>(expected.bytes.size()));
    const std::unique_ptr<SnmpMessage> message = parser.release();
    if (message == nullptr) return "the message was refused";
    if (!isWhole(*message) || message->getVersion() != expected.version || message->getPduType() != expected.pduTag ||
        message->getRequestId() != kRequestId || message->getErrorStatus() != 0) {
        return "the message's header was misread";
    }
    if (touchBindings(*message) != expected.tags.size()) return "the message's bindings were miscounted";
    std::size_t i = 0;
    for (const Varbind* v = message->getVarbinds()->getHead(); v != nullptr; v = v->getNext(), ++i) {
        if (v->getName() == nullptr || v->getName()->getTag() != kTagObjectIdentifier || v->getValue() == nullptr) {
            return "a binding lacks its name or its value";
        }
        if (v->getValue()->getTag() != expected.tags[i]) return "a value was decoded as the wrong type";
        if (!texts) continue;
        const char* text = v->getValue()->toText();
        if (text == nullptr || text != expected.texts[i]) {
            return "value " + std::to_string(i + 1) + " reads as \"" + (text != nullptr ? text : "(null)") +
                   "\" instead of \"" + expected.texts[i] + "\"";
        }
    }
    return "";
}

// Decoding a whole datagram into a message whose bindings are ready to use,
// then freeing it: what the transport does with every reply.
Operation decode(const std::string& workload, const Received& received) {
    auto expected = std::make_shared<const Received>(received);
    Operation op;
    op.name = "quillow/" + workload;
    op.bytes = expected->bytes.size();
    op.bindings = expected->tags.size();
    op.check = [expected] { return checkDecode(*expected, false); };
    op.run = [expected] {
        MessageParser parser(expected->bytes.data(), static_cast<std::int32_t>(expected->bytes.size()));
        const std::unique_ptr<SnmpMessage> message = parser.release();
        benchmark::DoNotOptimize(message->getRequestId());
        benchmark::DoNotOptimize(touchBindings(*message));
    };
    return op;
}

// Reading the values of a datagram: decoding it, then asking every value
// for its text, as a caller that prints or stores them does; then freeing it.
Operation readValues(const std::string& workload, const Received& received) {
    auto expected = std::make_shared<const Received>(received);
    Operation op;
    op.name = "quillow/" + workload;
    op.bytes = expected->bytes.size();
    op.bindings = expected->tags.size();
    op.check = [expected] { return checkDecode(*expected, true); };
    op.run = [expected] {
        MessageParser parser(expected->bytes.data(), static_cast<std::int32_t>(expected->bytes.size()));
        const std::unique_ptr<SnmpMessage> message = parser.release();
        benchmark::DoNotOptimize(message->getRequestId());
        for (const Varbind* v = message->getVarbinds()->getHead(); v != nullptr; v = v->getNext()) {
            benchmark::DoNotOptimize(v->getValue()->toText());
        }
    };
    return op;
}

// A value whose kept text can be dropped, so that every operation builds
// the text form afresh (and frees the one before, where it had a buffer of
// its own).
template <typename Value>
class FreshText : public Value {
public:
    using Value::forgetText;
    using Value::Value;
};

template <typename Value>
Operation textForm(const ValueSample& sample) {
    struct State {
        explicit State(const Bytes& element)
            : cursor(element.data() + 1, element.size() - 1), value(cursor), tag(element[0]) {}
        DecodeCursor cursor;
        FreshText<Value> value;
        std::uint8_t tag;
    };
    auto state = std::make_shared<State>(sample.element);
    Operation op;
    op.name = std::string("quillow/text/") + sample.name;
    const char* text = state->value.toText();
    op.label = text != nullptr ? text : "";
    op.check = [state] {
        const bool whole = state->cursor.good() && state->cursor.remaining() == 0;
        return whole && state->value.getTag() == state->tag && state->value.toText() != nullptr
                   ? ""
                   : "the sample value did not decode";
    };
    op.run = [state] {
        state->value.forgetText();
        benchmark::DoNotOptimize(state->value.toText());
    };
    return op;
}

Operation textFormOf(const ValueSample& sample) {
    const std::string name = sample.name;
    if (name == "Integer") return textForm<SnmpInteger>(sample);
    if (name == "Counter") return textForm<SnmpCounter>(sample);
    if (name == "Gauge") return textForm<SnmpGauge>(sample);
    if (name == "TimeTicks") return textForm<SnmpTimeTicks>(sample);
    if (name == "Counter64") return textForm<SnmpCounter64>(sample);
    if (name == "OctetString" || name == "OctetStringHex") return textForm<SnmpOctetString>(sample);
    if (name == "IpAddress") return textForm<SnmpIpAddress>(sample);
    if (name == "Oid") return textForm<SnmpOid>(sample);
    if (name == "Opaque") return textForm<SnmpOpaque>(sample);
    std::fprintf(stderr, "no value class for the sample %s\n", sample.name);
    std::abort();
}

}  // namespace

std::vector<Operation> quillowOperations() {
    std::vector<Operation> ops{buildAndEncodeRequest(), encodeRequest(), decode("decode_response_41", getResponse41()),
                               readValues("read_response_41", getResponse41())};
    for (const std::size_t n : kBindingCounts) {
        const Received mixed = mixedResponse(n);
        ops.push_back(decode("decode_bindings/" + std::to_string(n), mixed));
        ops.push_back(readValues("read_bindings/" + std::to_string(n), mixed));
    }
    ops.push_back(decode("decode_trap_v2_5", trapV2Of5()));
    ops.push_back(readValues("read_trap_v2_5", trapV2Of5()));
    ops.push_back(
        decode("decode_octet_string/" + std::to_string(kLargeOctetString), octetStringResponse(kLargeOctetString)));
    for (const ValueSample& sample : valueSamples()) ops.push_back(textFormOf(sample));
    return ops;
}

}  // namespace bench
}  // namespace quillow
