// SPDX-License-Identifier: MIT
// The settings an agent is asked with, from the words that give them to the
// engine's request: the words of a line of -f FILE or of a --credentials
// file, and the SNMPv3 settings checked as a whole.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "../client/request.h"
#include "options.h"

namespace quillow {
namespace tools {

// Splits a line into words at blanks (spaces and tabs). A word in double
// quotes may hold blanks (a pass phrase: -A "correct horse battery
// staple"), and inside the quotes a backslash before a quote or a
// backslash stands for that character alone. A word
// that starts with # outside quotes starts a comment, which runs to the end
// of the line. False, with `why`, for a quote that is not closed.
bool splitWords(const std::string& line, std::vector<std::string>& words, std::string& why);

// Puts the settings into the request: version, community, timeout, retries,
// max-repetitions, and for SNMPv3 the user, checked as a whole: a user of 1
// to 32 bytes; the level as given (-l), or else the highest that the
// secrets given allow (a privacy secret: authPriv, an authentication one:
// authNoPriv, none: noAuthNoPriv); each secret the level needs, as a pass
// phrase of 8 bytes or more or a localised key of its protocol's length;
// SHA and AES where a secret is given without its protocol. False with
// `why`, which names the option at fault, when the settings cannot be
// used. SNMPv3's settings are not looked at for SNMPv1 and SNMPv2c, nor the
// community for SNMPv3, so that settings meant for some agents of a file
// do not stand in the way of the others.
bool requestSettings(const Settings& settings, client::Request& request, std::string& why);

// Whether anyone but the file's owner may read or write it, as ssh asks of
// a private key: a regular file with any permission for its group or for
// others. Pipes, terminals and other files that are no regular file are
// nobody else's. Windows: never, as its files carry access lists that
// permission bits do not tell.
bool othersMayRead(std::FILE* file);

// "others may read FILE, which gives secrets: make it readable by its owner
// alone (chmod 600 FILE)".
std::string unprotectedFileText(const std::string& shownName);

}  // namespace tools
}  // namespace quillow
