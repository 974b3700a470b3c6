// SPDX-License-Identifier: MIT
// The usage text that --help prints, made from the option table.
#include <string>

#include "exit_status.h"
#include "options.h"

namespace quillow {
namespace tools {

namespace {

// --help's lines are at most this wide, and an option's help starts in this
// column.
constexpr std::size_t kHelpWidth = 79;
// Option text starts in this column only when the option's own text leaves at least two blanks
// before it; otherwise the help moves to the next line (see optionLines).
constexpr std::size_t kHelpColumn = 24;

// Appends the words of `text` to `out`, which already holds `used`
// characters of the current line, breaking lines before kHelpWidth and
// starting each new one with `indent` blanks.
void wrap(std::string& out, std::size_t used, const std::string& text, std::size_t indent) {
    // `at` is where the next word starts. Words are split at single blanks, so the text's own line
    // breaks are never kept; every break comes from the width.
    std::size_t at = 0;
    bool first = true;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        // A line may reach exactly kHelpWidth: with used at 70, a word of 8 gives 70 + 1 + 8 = 79
        // and stays. The first word is never moved down, so a word wider than the room left stays
        // on its line.
        if (!first && used + 1 + word.size() > kHelpWidth) {
            out += '\n';
            out.append(indent, ' ');
            used = indent;
        } else if (!first) {
            out += ' ';
            ++used;
        }
        out += word;
        used += word.size();
        first = false;
        // Skipping one past the blank ends the loop after the last word, whose end is text.size().
        at = end + 1;
    }
    // Every call ends its output with a line break, even for empty text, so each call adds whole
    // lines.
    out += '\n';
}

// The option lines of --help, one row of the table each: the letters and
// the long name, the value's name, then the help wrapped in its column,
// with the default and the variable of the environment that may stand for
// the option.
std::string optionLines(Program program) {
    // One default-made Options is read by every row's shownDefault, so each default shown is the
    // value a fresh Options holds.
    const Options defaults;
    std::string out;
    for (const OptionRow& row : optionTable()) {
        // Each program sees only the rows whose `programs` mask carries its bit, the same rule the
        // parser applies.
        if ((row.programs & programBit(program)) == 0) continue;
        std::string left = "  ";
        if (row.letters != nullptr) left += std::string("-") + row.letters;
        if (row.letters != nullptr && row.name != nullptr) left += ", ";
        if (row.name != nullptr) left += std::string("--") + row.name;
        if (row.valueName != nullptr) left += std::string(" ") + row.valueName;
        std::string help = row.help;
        if (row.shownDefault != nullptr) help += " (default " + row.shownDefault(defaults) + ")";
        if (row.environment != nullptr) help += std::string("; or $") + row.environment;
        out += left;
        // The left part must leave two blanks before the column. "  -c COMMUNITY" (14 characters)
        // gets 10 blanks of padding; a left part of 23 characters or more moves the help to its
        // own line, indented 24.
        if (left.size() + 2 > kHelpColumn) {
            out += '\n';
            out.append(kHelpColumn, ' ');
        } else {
            out.append(kHelpColumn - left.size(), ' ');
        }
        // Wrapping continues from the column, and broken lines are indented to it, so the help
        // stays in one column.
        wrap(out, kHelpColumn, help, kHelpColumn);
    }
    return out;
}

// Each exit status the programs give, and what it means in each; the
// manual pages and README say the same.
struct ExitLine {
    // One row per exit status, with the wording for each program; exitLines picks one of the three
    // texts.
    int status;
    const char* get;
    const char* walk;
    const char* set;
};
// Rows are listed in the order --help prints them, which is ascending status.
const ExitLine kExitLines[] = {
    {kExitOk, "every object of every agent gave a value",
     "every walk read its whole subtree (or the leaf it names) and every object had a value",
     "the agent set every object"},
    {kExitUsage,
     "usage: a bad argument, a file that cannot be read, or settings that cannot be used (on a line of -f FILE "
     "too)",
     "usage: a bad argument, a file that cannot be read, or settings that cannot be used (on a line of -f FILE "
     "too)",
     "usage: a bad argument, a value that does not fit its type, or settings that cannot be used"},
    {kExitNoAnswer,
     "some agent gave no answer: it stayed silent through every retry, its name did not resolve, or its request "
     "could not be sent",
     "some agent gave no answer: it stopped answering during the walk, its name did not resolve, or a request "
     "could not be sent",
     "the agent gave no answer: it stayed silent through every retry, its name did not resolve, or the request "
     "could not be sent"},
    {kExitObjectError,
     "every agent answered, and some object came back as an error-status, an exception, or missing, or an agent "
     "refused the SNMPv3 user (unknownUserName, wrongDigest, ...)",
     "every agent answered, and some answered with an error-status or looped, had nothing under the subtree nor "
     "at it, or refused the SNMPv3 user",
     "the agent answered with an error-status (notWritable, wrongType, wrongValue, ...) and set nothing, or "
     "refused the SNMPv3 user"},
    {kExitOutputFailed, "the output could not be written (a full disk, a closed standard output)",
     "the output could not be written (a full disk, a closed standard output)",
     "the output could not be written (a full disk, a closed standard output)"},
};

std::string exitLines(Program program) {
    std::string out = "Exit status:\n";
    for (const ExitLine& line : kExitLines) {
        // For "  0  " (5 characters) the text starts in column 5, and broken lines are indented 5
        // so they line up under it.
        const std::string left = "  " + std::to_string(line.status) + "  ";
        out += left;
        // Any program other than Get or Walk gets the `set` text.
        wrap(out, left.size(),
             program == Program::Get    ? line.get
             : program == Program::Walk ? line.walk
                                        : line.set,
             left.size());
    }
    return out;
}

// A sentence of --help, wrapped to its width.
std::string paragraph(const std::string& text) {
    std::string out;
    // Starting at column 0 with no indent, each wrapped line starts at the margin.
    wrap(out, 0, text, 0);
    return out;
}

std::string synopsis(Program program) {
    switch (program) {
        case Program::Get:
            // The two usage lines are fixed text with their own breaks; only the description after
            // them is wrapped.
            return "Usage: quillow-get [OPTION]... AGENT OID...\n"
                   "       quillow-get [OPTION]... -f FILE OID...\n" +
                   paragraph(
                       "Fetches SNMP objects, one GET per agent, and prints one line per object in the order "
                       "asked: OID = TYPE: VALUE, or OID = error: REASON.");
        case Program::Walk:
            return "Usage: quillow-walk [OPTION]... AGENT [OID]\n"
                   "       quillow-walk [OPTION]... -f FILE [OID]\n" +
                   paragraph(std::string("Reads every object under OID (default ") + kDefaultWalkRoot +
                             "), with GETBULK on SNMPv2c and SNMPv3 and GETNEXT on SNMPv1, and prints one line per "
                             "object: OID = TYPE: VALUE. When nothing is under OID, the object OID itself is "
                             "fetched. A walk that ends early says why on a last line: OID = error: REASON.");
        default:
            // Every program other than Get and Walk gets quillow-set's synopsis.
            return "Usage: quillow-set [OPTION]... AGENT OID TYPE VALUE [OID TYPE VALUE]...\n" +
                   paragraph(
                       "Sets SNMP objects with one SET and prints what the agent answered, one line per object: "
                       "OID = TYPE: VALUE, or OID = error: REASON.");
    }
}

}  // namespace

std::string usageText(Program program) {
    std::string out = synopsis(program);
    // A blank line separates the option list from the paragraphs that follow.
    out += "\nOptions:\n" + optionLines(program) + "\n";
    out += paragraph(
        "AGENT is host, host:port, [v6address], [v6address]:port or a bare v6address (port 161 unless given), "
        "optionally after udp: (IPv4 only) or udp6: (IPv6 only).");
    out += paragraph(
        "OIDs are dotted decimal (1.3.6.1.2.1.1.1.0): digits between single dots, one leading dot "
        "allowed.");
    // Only quillow-set takes TYPE letters, so only its help explains them.
    if (program == Program::Set) {
        out += paragraph(
            "TYPE is one letter: i Integer, u Gauge (Unsigned32), c Counter, C Counter64, t TimeTicks, a IpAddress, "
            "o OID, s a string as given, x a string's bytes in hexadecimal (00:16:3e:0a:1b:2c), d its bytes in "
            "decimal (192.168.1.1), b the numbers of the bits set (0,3,9).");
    }
    out += paragraph(
        "The output's TYPE is Integer, String, HexString (a string with unprintable bytes, shown as two hex digits "
        "a byte), OID, IpAddress, Counter, Gauge, TimeTick, Counter64 or Opaque.");
    out += paragraph(
        "Secrets given on the command line can be seen by every user of the machine: give them in the environment "
        "or a --credentials file instead.");
    // Exit statuses come last, under their own heading.
    out += exitLines(program);
    return out;
}

}  // namespace tools
}  // namespace quillow
