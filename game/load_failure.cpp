#include "game/load_failure.h"

#include <cstdint>
#include <string>

#include "data/cdb_node.h"
#include "kernel/ref_ptr.h"
#include "scenario/save_image.h"
#include "scenario/sc_player.h"
#include "ui/common_msg_box.h"

namespace {

constexpr std::int32_t kMessageTimeLimitMs = 3000;
constexpr std::int32_t kMessageKey = 300;

// Every frame of the saved call stack names a place the scripts still hold,
// as the load seeks them ("sequence/0", "sequence/1", … up to the first gap;
// a bounded number of them, checked first).
bool PositionsFound(IKScPlayer& player, IKCDBNode& tree) {
    for (std::int32_t i = 0;; ++i) {
        IKCDBNode* position = tree.FindNode(("sequence/" + std::to_string(i)).c_str());
        if (!position) return true;
        const char* label = position->GetString("label");
        if (!player.HasScriptLine(label ? label : "", position->GetLong("lineno"))) return false;
    }
}

}  // namespace

HRESULT ReadWholeSave(IKScPlayer& player, IKStream& stream) {
    std::uint8_t header[kScSaveHeaderSize];
    stream.Seek(0);
    HRESULT result = S_OK;
    if (FAILED(player.CheckSaveStream(&stream))) {
        result = klib_scenario::kScLoadBadHeader;
    } else {
        // The state tree is read and unpacked as the load does; the running
        // game keeps its own.
        stream.Seek(0);
        ref_ptr<IKCDBNode> tree;
        if (FAILED(player.ReadSaveTree(&stream, header, reinterpret_cast<IKCDBNode**>(tree.GetOutAddress()))) ||
            !tree || !klib_scenario::HasBoundedCallStack(*tree)) {
            result = klib_scenario::kScLoadBadBody;
        } else if (!PositionsFound(player, *tree)) {
            result = klib_scenario::kScLoadNoPosition;
        }
    }
    stream.Seek(0);
    return result;
}

const char* LoadFailureMessage(HRESULT result) {
    switch (result) {
    case klib_scenario::kScLoadBadHeader: return "ロードに失敗しました。：ヘッダーエラー";
    case klib_scenario::kScLoadBadBody: return "ロードに失敗しました。：データーエラー";
    case klib_scenario::kScLoadNoPosition:
        return "セーブ時の状態に復帰できません。セーブ地点がゲーム内に見つかりませんでした。";
    default: return "ロードに失敗しました。\nセーブデータが壊れている可能性があります";
    }
}

void ShowLoadFailure(HRESULT result) {
    ShowMessageAndWait(LoadFailureMessage(result), 0, kMessageTimeLimitMs, kMessageKey);
}
