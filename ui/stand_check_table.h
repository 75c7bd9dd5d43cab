// What the thumbnails learned about the stands they redraw: for a stand and
// a cloth, whether the cloth composes with any face of the stand's face map.
// A pair found not to compose is skipped by every later thumbnail of the run
// without its stand file being opened again. Main thread only; it lives for
// the run.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class AvgStandCheckTable {
public:
    static constexpr std::int32_t kUntried = 0;
    static constexpr std::int32_t kComposes = 1;
    static constexpr std::int32_t kFails = -1;

    static AvgStandCheckTable& Instance();

    // The state of the pair, added as kUntried when absent.
    std::int32_t& Entry(const std::string& stand, const std::string& cloth);
    // The state without adding the pair.
    std::int32_t Peek(const std::string& stand, const std::string& cloth) const;
    // Forgets every pair (tests that begin from a fresh run).
    void Clear();

private:
    std::map<std::string, std::map<std::string, std::int32_t>> m_states;
};
