// The message-text filter over arbitrary scenario text: emotion marks, name
// placeholders (with the substitution off, on with a chosen family name that
// holds the default one, and without a player), ruby and emphasis markup.
// The first byte picks the case; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/cdb_node.h"
#include "fuzz_support.h"
#include "scenario/scenario.h"
#include "ui/message_text_filter.h"
#include "ui/protagonist_names.h"

namespace {

// A player whose local state holds only the protagonist's names.
class NamesPlayer final : public KLibScenario {
public:
    explicit NamesPlayer(bool substitute) {
        m_local = ref_ptr<KLibCDBNode>::New();
        // Shift-JIS bytes, whatever the compiler makes of literals: "山田",
        // "太郎", and a chosen "山田山" with "花".
        m_local->SetLong("namemod/enable", 1);
        m_local->SetString("namemod/default/last", "\x8E\x52\x93\x63");
        m_local->SetString("namemod/default/first", "\x91\xBE\x98\x59");
        m_local->SetString("namemod/current/last", substitute ? "\x8E\x52\x93\x63\x8E\x52" : "\x8E\x52\x93\x63");
        m_local->SetString("namemod/current/first", substitute ? "\x89\xD4" : "\x91\xBE\x98\x59");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    StartEngineForFuzzing();
    static NamesPlayer* const unchanged = new NamesPlayer(false);
    static NamesPlayer* const chosen = new NamesPlayer(true);
    if (size < 1) return 0;
    IKScPlayer* const players[] = {nullptr, unchanged, chosen};
    IKScPlayer* player = players[data[0] % 3];
    const bool withRuby = (data[0] & 0x80) == 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    std::vector<MessageTextRun> runs;
    FilterMessageTextRuns(text.c_str(), player, withRuby, runs);
    for (const MessageTextRun& run : runs) {
        if (!withRuby && run.ruby) __builtin_trap();
    }
    ReplaceFamilyName(text, "\x8E\x52\x93\x63", "\x8E\x52\x93\x63\x8E\x52");
    return 0;
}
