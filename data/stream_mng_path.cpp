/*
 * Path string rules used by the stream manager. Each loop takes a lead byte together with the byte
 * after it, so that a trail byte is not mistaken for a separator or a bar. The containment check
 * judges the same working path that a resolution later splits into components, so both see the
 * same text.
 */
#include "data/stream_mng_path.h"

#include "platform/text/cp932.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsLead(char c) { return platform::IsLeadByte(static_cast<unsigned char>(c)); }

}  // namespace

void NormalizeVirtualPath(std::string& path) {
    std::string normalised;
    normalised.reserve(path.size());
    const std::size_t n = path.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = path[i];
        if (IsLead(c)) {
            normalised += c;
            if (i + 1 >= n) break;  // a lone lead byte ends the path
            normalised += path[i + 1];
            i += 2;
        } else if (IsSeparator(c)) {
            // "\\srv\\a" becomes "//srv/a", and "a\\b/" becomes "a/b/". Three or more separators
            // at the start also give "//".
            const bool doubledAtStart = i == 0 && n > 1 && IsSeparator(path[1]);
            normalised += doubledAtStart ? "//" : "/";
            while (i < n && IsSeparator(path[i])) ++i;
        } else {
            normalised += c;
            ++i;
        }
    }
    path = std::move(normalised);
}

void NormalizeFolderPath(std::string& path) {
    // Normalising after the addition keeps a path that already ends in a separator from getting a
    // second: "a/" stays "a/".
    path += '/';
    NormalizeVirtualPath(path);
}

// "a/b.png" gives "a/", then "b.png" without a slash, then false. "//srv/a" gives "//srv/" first.
bool SplitFirstPathComponent(std::string& remainder, std::string& component) {
    component.clear();
    if (remainder.empty()) return false;
    const std::size_t n = remainder.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = remainder[i];
        if (IsLead(c)) {
            component += c;
            if (i + 1 >= n) break;
            component += remainder[i + 1];
            i += 2;
        } else if (IsSeparator(c)) {
            if (i == 0 && n > 1 && IsSeparator(remainder[1])) {
                component += "//";
                i += 2;
                continue;
            }
            component += '/';
            remainder.erase(0, i + 1);
            return true;
        } else {
            component += c;
            ++i;
        }
    }
    remainder.clear();
    return true;
}

std::string WorkingVirtualPath(std::string_view path) {
    std::string working;
    working.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if (IsLead(c)) {
            working += c;
            // "|" is a possible trail byte, so this byte is copied without a test.
            if (i + 1 < path.size()) working += path[++i];
        } else if (c == '|') {
            // Each bar drops what came before it: "a|b|c/d" leaves "c/d".
            working.clear();
        } else {
            working += c;
        }
    }
    // Normalised after the cut, so separators right behind the bar count as leading ones.
    NormalizeVirtualPath(working);
    return working;
}

bool IsContainedVirtualPath(std::string_view path) {
    const std::string working = WorkingVirtualPath(path);
    if (!working.empty() && working[0] == '/') return false;
    // After normalisation every separator is a "/", which no double-byte
    // character contains.
    std::size_t start = 0;
    // The bound includes size() so that the last component is examined too. "a/../b" is refused;
    // "a/..b" passes, since whole components are compared.
    while (start <= working.size()) {
        std::size_t end = working.find('/', start);
        if (end == std::string::npos) end = working.size();
        if (std::string_view(working).substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}
