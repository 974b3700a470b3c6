// SPDX-License-Identifier: MIT
#include "varbind.h"

#include <new>

namespace quillow {

// Both are wrapped before any check, so every early return deletes what was handed over.
Varbind* makeVarbind(SnmpValue* name, SnmpValue* value) {
    std::unique_ptr<SnmpValue> ownedName(name);
    std::unique_ptr<SnmpValue> ownedValue(value);
    if (ownedName == nullptr) return nullptr;
    Varbind* binding = new (std::nothrow) Varbind();
    if (binding == nullptr) return nullptr;
    binding->name_ = std::move(ownedName);
    binding->value_ = std::move(ownedValue);
    return binding;
}

// Without the identity check, resetting to the pointer already held would delete the object the
// binding keeps using.
void Varbind::setName(SnmpValue* name) {
    if (name != name_.get()) name_.reset(name);
}

void Varbind::setValue(SnmpValue* value) {
    if (value != value_.get()) value_.reset(value);
}

// A missing value counts 2 bytes for the 05 00 that encode writes in its place; the two must agree
// or the length prefix is wrong.
std::size_t Varbind::contentSize() const {
    const std::size_t nameSize = name_ != nullptr ? name_->encodedSize() : 0;
    const std::size_t valueSize = value_ != nullptr ? value_->encodedSize() : 2;
    return nameSize + valueSize;
}

std::size_t Varbind::encodedSize() const { return berElementSize(contentSize()); }

void Varbind::encode(std::uint8_t*& out) const {
    *out++ = kTagSequence;
    berWriteLength(out, static_cast<std::uint32_t>(contentSize()));
    if (name_ != nullptr) name_->encode(out);
    if (value_ != nullptr) {
        value_->encode(out);
    } else {
        *out++ = kTagNull;
        *out++ = 0x00;
    }
}

// The bindings are freed one by one here because a Varbind's destructor never follows next_.
VarbindList::~VarbindList() {
    Varbind* current = head_;
    while (current != nullptr) {
        Varbind* next = current->next_;
        delete current;
        current = next;
    }
}

// Walks to the end of the chain, so appending a chain costs its length, while a single binding
// costs one step.
Varbind* VarbindList::lastOf(Varbind* chain) {
    if (chain == nullptr) return nullptr;
    while (chain->next_ != nullptr) chain = chain->next_;
    return chain;
}

// tail_ moves to the end of whatever chain was appended: appending a chain of 3 to a list of 2
// leaves tail_ on the fifth binding.
Varbind* VarbindList::append(Varbind* varbind) {
    if (varbind == nullptr) return nullptr;
    Varbind* becameHead = nullptr;
    if (head_ == nullptr) {
        head_ = varbind;
        becameHead = varbind;
    } else {
        tail_->next_ = varbind;
    }
    tail_ = lastOf(varbind);
    return becameHead;
}

// A null chain empties the list, because lastOf(null) leaves tail_ null too.
Varbind* VarbindList::replaceHead(Varbind* varbind) {
    Varbind* former = head_;
    head_ = varbind;
    tail_ = lastOf(varbind);
    return former;
}

// Position 1 is the head. With two bindings, at(3) steps to the second, then to null, and returns
// null.
Varbind* VarbindList::at(std::int32_t position) const {
    if (position < 1) return nullptr;
    Varbind* current = head_;
    for (std::int32_t i = 1; current != nullptr && i < position; ++i) current = current->next_;
    return current;
}

// Walks the whole list on every call; no count is stored.
std::int32_t VarbindList::count() const {
    std::int32_t n = 0;
    for (const Varbind* current = head_; current != nullptr; current = current->next_) ++n;
    return n;
}

std::size_t VarbindList::contentSize() const {
    std::size_t size = 0;
    for (const Varbind* current = head_; current != nullptr; current = current->next_) {
        size += current->encodedSize();
    }
    return size;
}

std::size_t VarbindList::encodedSize() const { return berElementSize(contentSize()); }

// The length comes from the same contentSize that encodedSize uses, so the bytes written match the
// size the caller allocated.
void VarbindList::encode(std::uint8_t*& out) const {
    *out++ = kTagSequence;
    berWriteLength(out, static_cast<std::uint32_t>(contentSize()));
    for (const Varbind* current = head_; current != nullptr; current = current->next_) current->encode(out);
}

}  // namespace quillow
