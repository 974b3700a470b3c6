// SPDX-License-Identifier: MIT
// Object identifiers in their encoded form: the content bytes of an OBJECT
// IDENTIFIER, read in place without building an SnmpOid or a list of arcs.
// The client engine compares and prints the names of every reply this way;
// SnmpOid's text comes from the same writer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillow {

// The most characters writeOidText writes for one content byte: ten digits
// and a separator (the first subidentifier's "2." and its digits included).
constexpr std::size_t kMaxOidTextPerContentByte = 11;

// Writes the arcs of the content in decimal joined by '.', without a
// terminator, and returns the end; room for kMaxOidTextPerContentByte
// characters a content byte is the caller's. The first subidentifier gives
// the first two arcs (below 40: 0 and it; below 80: 1 and it - 40;
// otherwise 2 and it - 80). Each subidentifier is read as
// berReadSubidentifier reads it (only the low 32 bits of a longer one
// remain), and one that the content leaves unfinished is not written.
char* writeOidText(char* out, const std::uint8_t* content, std::size_t size);

// Whether the content is a whole identifier as BER writes one: not empty,
// every subidentifier finished, none with a leading 0x80 byte (a padded
// subidentifier would compare and print as another), none above 32 bits.
bool isWellFormedOid(const std::uint8_t* content, std::size_t size);

// Orders two well-formed identifiers arc by arc, as SNMP orders objects: a
// negative number when a comes first, 0 when they are the same, positive
// when b does. An identifier that is the beginning of the other comes first.
int compareOids(const std::uint8_t* a, std::size_t aSize, const std::uint8_t* b, std::size_t bSize);

// Whether the well-formed identifier `name` lies in the subtree of `root`:
// it begins with every arc of root and has more. The first subidentifier
// holds the first two arcs whole, so a root of two arcs or more begins the
// names under it byte for byte.
bool isUnderOid(const std::uint8_t* root, std::size_t rootSize, const std::uint8_t* name, std::size_t nameSize);

}  // namespace quillow
