// SPDX-License-Identifier: MIT
#include "arena.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>

namespace quillow {

class Arena;

namespace {

#if defined(QUILLOW_POOL) && QUILLOW_POOL
constexpr bool kPooling = true;
#else
constexpr bool kPooling = false;
#endif

// Every piece handed out keeps the general allocator's alignment.
constexpr std::size_t kAlignment = alignof(std::max_align_t);

constexpr std::size_t roundUp(std::size_t size) { return (size + kAlignment - 1) / kAlignment * kAlignment; }

// With pooling, every element is preceded by a header that names the arena
// it was carved from, or none for one from the general allocator, so that
// delete gives it back to the right place.
struct Header {
    Arena* owner;
};
constexpr std::size_t kHeaderSize = roundUp(sizeof(Header));

Header* headerOf(void* block) { return reinterpret_cast<Header*>(static_cast<char*>(block) - kHeaderSize); }

// The first block holds a message of one binding (the arena, the message and
// its PDU take some 550 bytes, each binding some 270 more), and it is no
// larger than the blocks the C library keeps at hand for each thread (up to
// about 1 KiB with glibc), which it hands out for a fifth of the work of a
// larger one. Each further block is four times the one before, so that 200
// bindings (55 KiB) take four blocks, and a datagram that is mostly one long
// string takes no more than it needs; blocks stay below the size from which
// the C library maps memory for each block of its own.
constexpr std::size_t kFirstBlock = 1024;
constexpr std::size_t kLargestBlock = 64 * 1024;

bool (*refusal)() = nullptr;

// The rare path (a new arena, a further block, a refusal to ask) is kept out
// of line, so that the path nearly every element takes needs no registers of
// its own.
#if defined(__GNUC__)
#define QUILLOW_RARE __attribute__((noinline, cold))
#else
#define QUILLOW_RARE
#endif

thread_local ArenaScope* currentScope = nullptr;

}  // namespace

// The blocks and the count of what lives in them. The arena stands at the
// start of its first block; later blocks are linked in front of it.
class Arena {
public:
    // A new arena with one reference, its creator's, or null.
    static Arena* make() noexcept {
        Block* block = newBlock(kFirstBlock);
        if (block == nullptr) return nullptr;
        char* room = reinterpret_cast<char*>(block) + kBlockHeaderSize;
        return new (room) Arena(block, room + roundUp(sizeof(Arena)), reinterpret_cast<char*>(block) + kFirstBlock);
    }

    // A piece of the current block, or null when the block has no room left
    // for it.
    void* carveFromBlock(std::size_t size) noexcept {
        const std::size_t need = kHeaderSize + roundUp(size);
        if (static_cast<std::size_t>(end_ - next_) < need) return nullptr;
        return take(need);
    }

    // A piece, from a further block when the current one is full.
    void* carve(std::size_t size) noexcept {
        const std::size_t need = kHeaderSize + roundUp(size);
        if (static_cast<std::size_t>(end_ - next_) < need && !grow(need)) return nullptr;
        return take(need);
    }

    // Drops one reference; the last one gives every block back.
    void release() noexcept {
        if (live_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        // The arena itself stands in the last block of the list, which goes
        // last.
        Block* block = blocks_;
        while (block != nullptr) {
            Block* next = block->next;
            ::operator delete(block);
            block = next;
        }
    }

private:
    void* take(std::size_t need) noexcept {
        char* piece = next_;
        next_ += need;
        reinterpret_cast<Header*>(piece)->owner = this;
        live_.fetch_add(1, std::memory_order_relaxed);
        return piece + kHeaderSize;
    }

    struct Block {
        Block* next;
    };
    static constexpr std::size_t kBlockHeaderSize = roundUp(sizeof(Block));

    Arena(Block* first, char* next, char* end) : blocks_(first), next_(next), end_(end) {}

    static Block* newBlock(std::size_t size) noexcept {
        void* memory = ::operator new(size, std::nothrow);
        if (memory == nullptr) return nullptr;
        Block* block = static_cast<Block*>(memory);
        block->next = nullptr;
        return block;
    }

    // A further block with room for at least `need` bytes; what the last
    // one had left stays unused.
    bool grow(std::size_t need) noexcept {
        const std::size_t size = std::max(nextBlockSize_, kBlockHeaderSize + need);
        Block* block = newBlock(size);
        if (block == nullptr) return false;
        block->next = blocks_;
        blocks_ = block;
        next_ = reinterpret_cast<char*>(block) + kBlockHeaderSize;
        end_ = reinterpret_cast<char*>(block) + size;
        nextBlockSize_ = std::min(4 * nextBlockSize_, kLargestBlock);
        return true;
    }

    // The elements alive in the arena, and one more while its scope lasts.
    std::atomic<std::size_t> live_{1};
    Block* blocks_;
    char* next_;
    char* end_;
    std::size_t nextBlockSize_ = 4 * kFirstBlock;
};

ArenaScope::ArenaScope() noexcept : outer_(currentScope) {
    if (kPooling) currentScope = this;
}

ArenaScope::~ArenaScope() {
    if (!kPooling) return;
    currentScope = outer_;
    if (arena_ != nullptr) arena_->release();
}

void* ArenaScope::allocate(std::size_t size) noexcept {
    if (arena_ != nullptr && refusal == nullptr) {
        void* piece = arena_->carveFromBlock(size);
        if (piece != nullptr) return piece;
    }
    return allocateRarely(size);
}

QUILLOW_RARE void* ArenaScope::allocateRarely(std::size_t size) noexcept {
    if (refusal != nullptr && refusal()) return nullptr;
    if (arena_ == nullptr) {
        arena_ = Arena::make();
        if (arena_ == nullptr) return nullptr;
    }
    return arena_->carve(size);
}

namespace detail {

void* allocateElement(std::size_t size) noexcept {
    if (!kPooling) return ::operator new(size, std::nothrow);
    if (currentScope != nullptr) return currentScope->allocate(size);
    void* memory = ::operator new(kHeaderSize + size, std::nothrow);
    if (memory == nullptr) return nullptr;
    static_cast<Header*>(memory)->owner = nullptr;
    return static_cast<char*>(memory) + kHeaderSize;
}

void* allocateElementOrThrow(std::size_t size) {
    if (!kPooling) return ::operator new(size);
    void* memory = ::operator new(kHeaderSize + size);
    static_cast<Header*>(memory)->owner = nullptr;
    return static_cast<char*>(memory) + kHeaderSize;
}

void releaseElement(void* block) noexcept {
    if (block == nullptr) return;
    if (!kPooling) {
        ::operator delete(block);
        return;
    }
    Header* header = headerOf(block);
    if (header->owner != nullptr) {
        header->owner->release();
    } else {
        ::operator delete(header);
    }
}

void setArenaRefusal(bool (*refuses)()) { refusal = refuses; }

}  // namespace detail
}  // namespace quillow
