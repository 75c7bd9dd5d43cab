/*
 * Gives the commands their common ground: messages, text conversion, option parsing, folder walks,
 * name tables and time formatting. Paths arrive in UTF-8 and pass through ToEngineText before the
 * file layer sees them, while the UTF-8 form is kept for messages. CollectFiles checks the folder,
 * lets Walk gather files recursively and sorts the result; LoadNames builds on it, or on a text
 * file, and keys each name by its hash. Failures come back as false or an empty optional, and the
 * functions that report them do so before returning.
 */
#include "tools/kac/kac_support.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "data/archive_format.h"
#include "data/file_stream.h"
#include "kernel/ref_ptr.h"
#include "platform/text/cp932.h"
#include "platform/files/folder_entries.h"

namespace kac {

namespace {

// Deeper trees are taken for a loop of symbolic links.
constexpr int kDeepestFolder = 64;

// Shared unchanged by all levels of one walk. `leaveOut` is a reference, so the caller's list must
// live until the walk ends.
struct WalkSettings {
    const std::vector<platform::EntryIdentity>& leaveOut;
    bool reportSkipped;
};

// A file whose identity cannot be read counts as not left out. The early return spares a lookup
// per file when there is nothing to compare.
bool LeftOut(const std::string& path, const WalkSettings& settings) {
    if (settings.leaveOut.empty()) return false;
    const std::optional<platform::EntryIdentity> identity = platform::IdentityOf(path);
    return identity && std::find(settings.leaveOut.begin(), settings.leaveOut.end(), *identity) !=
                           settings.leaveOut.end();
}

// relative: the folder's path below the walked one in UTF-8; member: the same
// in Shift-JIS.
bool Walk(const std::string& folder, const std::string& relative, const std::string& member, int depth,
          const WalkSettings& settings, std::vector<FolderFile>& files) {
    // CollectFiles starts at depth 0, so folders down to 64 levels below it are read; one deeper
    // fails the whole walk instead of being skipped.
    if (depth > kDeepestFolder) {
        Report("folder tree too deep: " + relative);
        return false;
    }
    const auto entries = platform::ListFolder(folder);
    if (!entries) {
        Report("cannot read the folder " + (relative.empty() ? std::string(".") : relative));
        return false;
    }
    for (const platform::FolderEntry& entry : *entries) {
        // Two spellings grow side by side: this one from the system's name for messages,
        // `entryMember` from the Shift-JIS name for the archive. Neither gets a leading "/" at the
        // top level, so "face.png" in "pic" becomes "pic/face.png".
        const std::string entryRelative = relative.empty() ? entry.osName : relative + "/" + entry.osName;
        // Tested before the kind, so a link is dropped whether it leads to a file or a folder.
        if (entry.symbolicLink) {
            if (settings.reportSkipped)
                Report("skipped the symbolic link " + entryRelative + " (an archive holds files only)");
            continue;
        }
        // Comes before the name check, so an entry that is neither file nor folder cannot stop the
        // walk by its name.
        if (entry.kind != platform::EntryKind::File && entry.kind != platform::EntryKind::Folder) continue;
        const std::string entryMember = member.empty() ? entry.name : member + "/" + entry.name;
        if (!entry.convertible) {
            Report("the name has no Shift-JIS form: " + entryRelative);
            return false;
        }
        const std::string path = folder + "/" + entry.name;
        if (entry.kind == platform::EntryKind::Folder) {
            // A false result travels up through all levels; CollectFiles then drops the files
            // gathered so far.
            if (!Walk(path, entryRelative, entryMember, depth + 1, settings, files)) return false;
        } else if (LeftOut(path, settings)) {
            if (settings.reportSkipped) Report("left out " + entryRelative + ": it is the archive being written");
        } else {
            files.push_back({entryRelative, entryMember, path});
        }
    }
    return true;
}

// One read must deliver the full size; a short read counts as failure, so no caller gets a
// truncated text. It reports nothing itself.
std::optional<std::string> ReadWholeFile(const std::string& path) {
    auto file = ref_ptr<KLibFileStream>::New();
    if (!file->Open(path.c_str(), "rb")) return std::nullopt;
    std::string bytes(file->GetSize(), '\0');
    if (file->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size())) != bytes.size()) return std::nullopt;
    return bytes;
}

void AddName(std::map<std::uint64_t, std::string>& names, const std::string& name, std::uint32_t addend) {
    names.emplace(ArchiveNameHash(name, addend), name);  // the first name of a hash stays
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
    // Moves day 0 from 1970-01-01 to 0000-03-01. With years that begin in March the leap day comes
    // last, so the month lengths before it never shift. Day 0 becomes 719468: era 4, day of era
    // 135080, year of era 369, day of year 306, which ends as 1 January 1970.
    days += 719468;
    // An era is 400 years or 146097 days. Division truncates towards zero, so negative days are
    // lowered first: -1 gives era -1 and day of era 146096, not a negative day.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Takes out the leap days passed so far, so that dividing by 365 gives 0 to 399 even on the
    // era's last day.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Five months from March on have 153 days together (31, 30, 31, 30, 31), which this formula
    // spreads over the months. Index 0 is March, 11 is February.
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    // January and February still belong to the year that began in March, hence the extra 1.
    year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

// The extern declaration in the header gives this constant external linkage. The modes listed here
// must agree with the range ReadSettings accepts.
const char kUsage[] =
    "usage:\n"
    "  kac pack [-v 1.00|1.10|1.20] [-k ADDEND] [-m MODE] ARCHIVE FOLDER\n"
    "  kac list [-n NAMES] ARCHIVE\n"
    "  kac extract [-n NAMES] [-C DIR] ARCHIVE [MEMBER...]\n"
    "  kac --help\n"
    "\n"
    "pack     packs every file under FOLDER into ARCHIVE, replacing it once complete;\n"
    "         symbolic links are skipped. -v the archive version (1.10 when absent);\n"
    "         -k the name-hash addend (0); -m how members are stored: 0 by the name's\n"
    "         extension (the default), 1 deflated, 2 enciphered whole, 3, 4 or 5 with\n"
    "         the first 1024, 10240 or 102400 bytes enciphered.\n"
    "list     prints the header, the data CRC check and one line per member; exits\n"
    "         with 1 when the data CRC differs.\n"
    "extract  writes the named members below DIR (the working folder when absent),\n"
    "         never through a symbolic link found there.\n"
    "\n"
    "An archive stores no member names, only a hash of each. Name the members with\n"
    "-n NAMES: a text file of names, one a line (\"pic/face.png\"), or a folder\n"
    "whose files' paths are the names (the folder that was packed).\n"
    "\"kac list -n NAMES ARCHIVE\" shows which of the names the archive holds.\n";

void Report(const std::string& message) { std::fprintf(stderr, "kac: %s\n", message.c_str()); }

void ReportUsage(const char* line) {
    Report(std::string("usage: ") + line);
    Report("\"kac --help\" tells more");
}

std::optional<std::string> ToEngineText(const std::string& utf8) {
    // Comparing the round trip, rather than looking for "?", lets a question mark that was really
    // in the text pass.
    std::string converted = platform::Utf8ToCp932(utf8);
    // The conversion marks what it cannot map with "?": only text that comes
    // back unchanged has an exact Shift-JIS form.
    if (platform::Cp932ToUtf8(converted) != utf8) return std::nullopt;
    return converted;
}

std::string ToTerminal(const std::string& cp932) { return platform::Cp932ToUtf8(cp932); }

bool ParseArguments(const std::vector<std::string>& args, const std::string& allowedOptions, Arguments& parsed) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is positional too, as is any word after "--".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            parsed.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // The value must be a word of its own: "-k7" is refused as unknown.
        if (arg.size() != 2 || allowedOptions.find(arg[1]) == std::string::npos) {
            Report("unknown option " + arg);
            return false;
        }
        if (i + 1 >= args.size()) {
            Report("the option " + arg + " needs a value");
            return false;
        }
        // The next word is taken as it stands, even if it starts with "-". When an option is
        // repeated, the last value wins.
        parsed.options[arg[1]] = args[++i];
    }
    return true;
}

std::optional<std::uint32_t> ParseNumber(const std::string& text) {
    // from_chars does not accept a "0x" prefix, so it is skipped by hand: "0x1F" gives 31. A bare
    // "0x" is read as decimal and fails at the "x".
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* first = text.data() + (hex ? 2 : 0);
    const char* last = text.data() + text.size();
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value, hex ? 16 : 10);
    // Refuses trailing characters ("12a") and overflow ("4294967296") instead of returning the
    // part that was read.
    if (error != std::errc() || end != last || first == last) return std::nullopt;
    return value;
}

std::optional<std::vector<FolderFile>> CollectFiles(const std::string& folder,
                                                    const std::vector<platform::EntryIdentity>& leaveOut,
                                                    bool reportSkipped) {
    const std::optional<std::string> engineFolder = ToEngineText(folder);
    if (!engineFolder) {
        Report("the path has no Shift-JIS form: " + folder);
        return std::nullopt;
    }
    if (platform::GetEntryKind(*engineFolder) != platform::EntryKind::Folder) {
        Report("not a folder: " + folder);
        return std::nullopt;
    }
    std::vector<FolderFile> files;
    // Both prefixes start empty, so member names are relative to the folder and do not contain its
    // own name.
    if (!Walk(*engineFolder, "", "", 0, WalkSettings{leaveOut, reportSkipped}, files)) return std::nullopt;
    // Sorting whole paths differs from sorting folder by folder: "a-b" comes before "a/c" because
    // "-" is the smaller byte.
    std::sort(files.begin(), files.end(),
              [](const FolderFile& a, const FolderFile& b) { return a.relative < b.relative; });
    return files;
}

// The keys fit only an archive with the same addend, so the caller needs the archive's addend
// first.
std::optional<std::map<std::uint64_t, std::string>> LoadNames(const std::string& source, std::uint32_t addend) {
    std::map<std::uint64_t, std::string> names;
    const std::optional<std::string> engineSource = ToEngineText(source);
    if (!engineSource) {
        Report("the path has no Shift-JIS form: " + source);
        return std::nullopt;
    }
    if (platform::GetEntryKind(*engineSource) == platform::EntryKind::Folder) {
        const auto files = CollectFiles(source, {}, false);
        if (!files) return std::nullopt;
        for (const FolderFile& file : *files) AddName(names, file.memberName, addend);
        return names;
    }
    const std::optional<std::string> text = ReadWholeFile(*engineSource);
    if (!text) {
        Report("cannot read the names file " + source);
        return std::nullopt;
    }
    std::size_t start = 0;
    while (start < text->size()) {
        std::size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        std::string line = text->substr(start, end - start);
        // When the last line has no newline this steps past the end, which stops the loop.
        start = end + 1;
        // Accepts CRLF files. Spaces are kept, as they may be part of a name.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const std::optional<std::string> name = ToEngineText(line);
        if (!name) {
            Report("a name has no Shift-JIS form and is left out: " + line);
            // One bad name costs only itself, whereas in a folder source it fails the whole list.
            continue;
        }
        AddName(names, *name, addend);
    }
    return names;
}

std::string FormatFileTime(std::uint64_t fileTime) {
    constexpr std::int64_t kEpochDifferenceSeconds = 11644473600;
    // A file time counts 100-nanosecond ticks from 1601-01-01; the constant is the distance to
    // 1970 in seconds. Fractions of a second are dropped.
    const auto seconds = static_cast<std::int64_t>(fileTime / 10000000) - kEpochDifferenceSeconds;
    // Rounds down for times before 1970, so the second of the day stays within 0 to 86399: -1
    // gives day -1 and 23:59:59.
    const std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    const std::int64_t secondOfDay = seconds - days * 86400;
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    CivilFromDays(days, year, month, day);
    char text[64];
    std::snprintf(text, sizeof(text), "%04lld-%02u-%02u %02lld:%02lld:%02lld UTC", static_cast<long long>(year),
                  month, day, static_cast<long long>(secondOfDay / 3600),
                  static_cast<long long>(secondOfDay / 60 % 60), static_cast<long long>(secondOfDay % 60));
    return text;
}

}  // namespace kac
