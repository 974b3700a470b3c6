// SPDX-License-Identifier: MIT
// SnmpOid: the OBJECT IDENTIFIER value, kept in its encoded form.
#pragma once

#include <quillow/export.h>

#include <cstdint>
#include <memory>

#include "value.h"

namespace quillow {

class QUILLOW_API SnmpOid : public SnmpValue {
public:
    // The most content bytes an identifier made from text may have.
    static constexpr std::size_t kMaxTextContent = 4096;

    // Takes the content as it comes, without validation.
    explicit SnmpOid(DecodeCursor& cursor);

    // Builds the content from dotted text: the first two arcs X.Y as the one
    // subidentifier 40·X + Y, each further arc as a subidentifier of its own.
    // Empty parts (a leading, trailing or doubled dot) are skipped. A text
    // that is mistyped or that no encoding can carry faithfully is refused
    // and gives the empty identifier: a part that is not one or more decimal
    // digits with a value up to 4294967295 (a sign, a blank or a letter in
    // it), fewer than two arcs, a first arc above 2, a second arc above 39
    // under a first arc of 0 or 1 (it would read back as another pair), or
    // more than kMaxTextContent content bytes. An agent answers an empty
    // identifier with an error, where a cut, completed or misread one would
    // name some other object.
    explicit SnmpOid(const char* text);
    ~SnmpOid() override = default;

    // The content size of the identifier that the text gives, or 0 when the
    // text is refused, by the rules above; nothing is allocated, so a caller
    // can tell a refused text from a failed allocation.
    static std::size_t contentSizeOf(const char* text);

    void encode(std::uint8_t*& out) const override;

    // The arcs in decimal joined by '.'. The first subidentifier gives the
    // first two arcs (below 40: 0 and it; below 80: 1 and it - 40; otherwise
    // 2 and it - 80). A last subidentifier that the content leaves unfinished
    // is not shown: the text holds only the arcs that are really there.
    const char* toText() const override;

    const std::uint8_t* getContent() const { return content_.data(); }
    // Takes the element at the cursor (just after its tag) as the new
    // content, in place; the decoding constructor is this on a new value.
    void read(DecodeCursor& cursor);

private:
    ContentBytes content_;
    // Room for the text inside the value: 1.3.6.1.4.1.2021.10.1.3.1 and the
    // like fit.
    mutable char textInside_[32];
};

}  // namespace quillow
