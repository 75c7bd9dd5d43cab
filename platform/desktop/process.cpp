#include "platform/desktop/process.h"

#include "platform/text/cp932.h"
#include "platform/text/os_path.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace platform {
namespace {

std::vector<std::string>& SavedArguments() {
    static std::vector<std::string> arguments;
    return arguments;
}

bool NeedsQuotes(const std::string& argument) {
    return argument.empty() || argument.find_first_of(" \t\"") != std::string::npos;
}

// Quotes one argument so the C runtime's split gives it back. Backslashes are
// literal except in a run that ends at a double quote, so such a run is
// doubled, and the quote escaped with one more. A 0x5C trail byte is no
// backslash and is copied as it is. A double quote right after a stray lead
// byte is written "" instead of \": the escaping backslash would otherwise be
// taken as that lead byte's trail.
void AppendQuoted(const std::string& argument, std::string& line) {
    line += '"';
    std::size_t backslashes = 0;
    bool afterStrayLead = false;
    for (std::size_t pos = 0; pos < argument.size();) {
        const std::size_t length = CharacterLength(argument, pos);
        const char c = argument[pos];
        if (length == 1 && c == '"') {
            if (afterStrayLead)
                line += '"';
            else
                line.append(backslashes + 1, '\\');
        }
        line.append(argument, pos, length);
        backslashes = length == 1 && c == '\\' ? backslashes + 1 : 0;
        afterStrayLead = length == 1 && IsLeadByte(static_cast<unsigned char>(c));
        pos += length;
    }
    line.append(backslashes, '\\');
    line += '"';
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Splits off the argument starting at `pos` (not a blank); leaves `pos` after it.
std::string SplitArgument(const std::string& line, std::size_t& pos) {
    std::string argument;
    bool inQuotes = false;
    while (pos < line.size()) {
        std::size_t backslashes = 0;
        while (pos < line.size() && line[pos] == '\\') {
            ++backslashes;
            ++pos;
        }
        bool copy = true;
        if (pos < line.size() && line[pos] == '"') {
            // 2n backslashes before a quote give n and the quote counts;
            // 2n+1 give n and a literal quote.
            if (backslashes % 2 == 0) {
                if (inQuotes && pos + 1 < line.size() && line[pos + 1] == '"') {
                    ++pos;  // "" inside quotes: one literal quote, still quoted
                } else {
                    copy = false;
                    inQuotes = !inQuotes;
                }
            }
            backslashes /= 2;
        }
        argument.append(backslashes, '\\');
        if (pos == line.size() || (!inQuotes && IsBlank(line[pos]))) break;
        const std::size_t length = copy ? CharacterLength(line, pos) : 1;
        if (copy) argument.append(line, pos, length);
        pos += length;
    }
    return argument;
}

std::string ReadExecutablePath() {
    std::string path(256, '\0');
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) return {};
        if (static_cast<std::size_t>(length) < path.size()) {
            path.resize(static_cast<std::size_t>(length));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace

void SaveArguments(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc && argv[i] != nullptr; ++i) arguments.push_back(FromOsName(argv[i]));
    SavedArguments() = std::move(arguments);
}

const std::vector<std::string>& Arguments() {
    return SavedArguments();
}

std::string BuildCommandLine(const std::vector<std::string>& args) {
    std::string line;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) line += ' ';
        if (NeedsQuotes(args[i]))
            AppendQuoted(args[i], line);
        else
            line += args[i];
    }
    return line;
}

std::string RawCommandLine() {
    const std::vector<std::string>& arguments = Arguments();
    if (arguments.size() <= 1) return {};
    return BuildCommandLine({arguments.begin() + 1, arguments.end()});
}

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> arguments;
    std::size_t pos = 0;
    for (;;) {
        while (pos < commandLine.size() && IsBlank(commandLine[pos])) ++pos;
        if (pos == commandLine.size()) return arguments;
        arguments.push_back(SplitArgument(commandLine, pos));
    }
}

namespace {

// The executable's folder as the OS names it, ending with "/"; empty when
// it cannot be read.
const std::string& OsExecutableFolder() {
    static const std::string folder = [] {
        const std::string path = ReadExecutablePath();
        const std::size_t slash = path.rfind('/');
        return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    }();
    return folder;
}

}  // namespace

bool ChangeToExecutableFolder() {
    const std::string& folder = OsExecutableFolder();
    return !folder.empty() && chdir(folder.c_str()) == 0;
}

unsigned ProcessId() { return static_cast<unsigned>(getpid()); }

bool ProcessIsRunning(unsigned processId) {
    if (processId == 0 || processId > static_cast<unsigned>(std::numeric_limits<pid_t>::max())) return false;
    // Signal 0 only asks: EPERM means the process is there but not ours.
    return kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM;
}

std::string ExecutableFolder() {
    static const std::string folder = FromOsName(OsExecutableFolder());
    return folder;
}

}  // namespace platform
