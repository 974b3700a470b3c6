// SPDX-License-Identifier: MIT
// The engine's face to its caller: add, perform, next, and what they share.
// Sending lives in engine_send.cpp, receiving in engine_replies.cpp.
#include "engine.h"

#include <algorithm>
#include <iterator>
#include <random>

#include "engine_state.h"

namespace quillow {
namespace client {

namespace {

// 32 bits from the system's source of randomness for each request-id, so
// that one id seen tells nothing of the next. Where the system has no such
// source, a generator seeded from the clock stands in.
std::function<std::uint32_t()> randomSource() {
    try {
        auto device = std::make_shared<std::random_device>();
        (*device)();
        return [device]() { return static_cast<std::uint32_t>((*device)()); };
    } catch (...) {
        auto generator =
            std::make_shared<std::mt19937>(static_cast<std::uint32_t>(Clock::now().time_since_epoch().count()));
        return [generator]() { return static_cast<std::uint32_t>((*generator)()); };
    }
}

}  // namespace

Engine::State::State(const EngineOptions& o) : options(o), ids(randomSource()), sockets(kReceiveBuffer) {
    socketsStarted = sockets::startup() == 0;
    batch.reset(new sockets::ReceiveBatch(kBatch, kDatagramRoom));
}

Engine::State::~State() {
    if (socketsStarted) sockets::cleanup();
}

Engine::Engine(const EngineOptions& options) {
    // An engine that cannot be made queues nothing: add() answers 0.
    try {
        state_.reset(new State(options));
    } catch (const std::bad_alloc&) {
        state_.reset();
    }
}

Engine::~Engine() = default;

RequestHandle Engine::add(Request request) noexcept {
    if (state_ == nullptr) return 0;
    State& s = *state_;
    try {
        s.queue.emplace_back(s.nextHandle, std::move(request));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    ++s.stats.requestsAdded;
    return s.nextHandle++;
}

std::size_t Engine::room() const noexcept {
    if (state_ == nullptr) return 0;
    const State& s = *state_;
    const std::size_t used = s.queue.size() + s.table.active() + s.table.finished();
    return used >= s.options.window ? 0 : s.options.window - used;
}

std::size_t Engine::perform(int waitMs) noexcept {
    if (state_ == nullptr) return 0;
    State& s = *state_;
    Clock::time_point now = Clock::now();
    s.startQueued(now);
    s.flushSends(now);

    int wait = waitMs;
    const auto shorten = [&wait](int ms) {
        if (ms >= 0 && (wait < 0 || ms < wait)) wait = ms;
    };
    if (s.table.finished() > 0) shorten(0);
    shorten(s.msUntilDeadline(now));
    if (!s.queue.empty() && s.table.active() < std::max<std::size_t>(s.options.window, 1)) shorten(s.msUntilToken());
    // A socket without room for more datagrams gets a moment to drain.
    if (s.sockets.sendsWaiting()) shorten(1);
    if (s.table.active() == 0 && s.queue.empty()) shorten(0);

    s.sockets.wait(wait);
    now = Clock::now();
    s.receiveAll(now);
    now = Clock::now();
    s.expire(now);
    s.startQueued(now);
    s.flushSends(now);
    return running();
}

std::optional<Result> Engine::next() noexcept {
    if (state_ == nullptr) return std::nullopt;
    return state_->table.handOver();
}

std::size_t Engine::takeBindings(RequestHandle handle, std::vector<Binding>& into) noexcept {
    if (state_ == nullptr || handle == 0) return 0;
    RequestTable& table = state_->table;
    for (std::uint32_t i = 0; i < table.slotCount(); ++i) {
        Flight& flight = table.at(i);
        if (flight.state == FlightState::Free || flight.handle != handle ||
            flight.request.operation != Operation::Walk) {
            continue;
        }
        std::vector<Binding>& read = flight.result.bindings;
        const std::size_t count = read.size();
        if (count == 0) return 0;
        try {
            into.reserve(into.size() + count);
        } catch (const std::exception&) {
            return 0;
        }
        // Moving a binding allocates nothing once the room is there.
        std::move(read.begin(), read.end(), std::back_inserter(into));
        read.clear();
        return count;
    }
    return 0;
}

bool Engine::hasResult() const noexcept { return state_ != nullptr && state_->table.finished() > 0; }

std::size_t Engine::running() const noexcept {
    if (state_ == nullptr) return 0;
    return state_->queue.size() + state_->table.active();
}

const Statistics& Engine::statistics() const noexcept {
    static const Statistics none;
    return state_ != nullptr ? state_->stats : none;
}

}  // namespace client
}  // namespace quillow
