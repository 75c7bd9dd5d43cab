// The debug link's parts that its tests reach: the job that ends a debug run
// on the middle button or Backspace, and the reading of a received block.
#pragma once

#include <map>
#include <string>

#include "kernel/job.h"
#include "scenario/scenario.h"

namespace klib_scenario {

inline constexpr char kDebugBegin[] = "###AVG_DEBUG_EXCEL_DATA_BEGIN###";
inline constexpr char kDebugEnd[] = "###AVG_DEBUG_EXCEL_DATA_END###";
inline constexpr char kDebugLinkTitle[] = "KLibScenarioTest";

// What a block asks for.
struct DebugBlock {
    enum Kind {
        kBadData,      // no begin marker line: the link ends
        kNoBegin,      // "exec_this" without "begin"
        kNoEnd,        // "exec_this" without its "end" line
        kExecThis,     // body: the rows, each line ending in CR LF
        kExecFrom,     // file and line
        kBadCommand,   // anything else, and a line with no 32-bit row before it
    };
    Kind kind = kBadData;
    std::string body;
    std::string file;
    std::int32_t line = 0;
};

DebugBlock ReadDebugBlock(const std::string& data);

// A received text is a block when it begins with the begin marker and holds
// the end marker after it; it is cut at a NUL as the sender's C string.
bool IsDebugBlock(const std::string& text);

// What a page at a row carries over from the rows above it, up to the
// nearest "@" or "&" label row.
struct DebugScene {
    std::string music;
    std::string volume;
    std::string background;
    std::map<std::string, std::string> cloths;  // character -> cloth
};

}  // namespace klib_scenario

class KLibScenario::DebugJob : public KLibJob {
public:
    explicit DebugJob(KLibScenario* player) : m_player(player) {}

    void OnActivate() override {}
    // The middle button or Backspace released: the run ends ("quit") and the
    // stop flag is set.
    void Exec() override;
    void KillThread() override {}

    bool stop = false;

private:
    KLibScenario* m_player;
};
