/*
 * Tries the abort save and, only when the player object reports it as not written, picks the
 * question for the way of leaving and asks it. The answer comes back as one bool.
 */
#include "game/abort_save.h"

#include <cstdint>
#include <string>

#include "game/app_class.h"
#include "platform/message_boxes/message_box.h"
#include "scenario/save_image.h"
#include "scenario/sc_player.h"
#include "ui/common_yes_no.h"

namespace {

constexpr std::int32_t kQuestionKey = 100000;

const char* QuestionOf(AbortLeaving leaving) {
    switch (leaving) {
    case AbortLeaving::kQuit:
        return "中断セーブに失敗しました。\n終了すると、最後にセーブしてからの進行状況は失われます。\n"
               "終了してもよろしいですか？";
    case AbortLeaving::kToTitle:
        return "中断セーブに失敗しました。\nタイトル画面へ戻ると、最後にセーブしてからの進行状況は失われます。\n"
               "よろしいですか？";
    // Goes to the text below the switch, which a value outside the enumeration would get too, so
    // the result is never null.
    case AbortLeaving::kNewGame:
        break;
    }
    return "中断セーブに失敗しました。\n新たにゲームを開始すると、最後にセーブしてからの進行状況は失われます。\n"
           "よろしいですか？";
}

// A box nobody can answer lets the quit go on: the player asked for it.
bool AskInSystemBox(const char* question) {
    // Without an application the box is still requested, with a null owner and an empty caption.
    AppClass* app = GetAppClass();
    const std::string caption = app ? app->GetDescription().title : std::string();
    return platform::ShowMessageBox(app ? app->GetWindowHandle() : nullptr, caption, question,
                                    platform::MessageBoxButtons::YesNo,
                                    platform::MessageBoxResult::Yes) == platform::MessageBoxResult::Yes;
}

}  // namespace

bool SaveAbortOrAskToLeave(IKScPlayer& player, AbortLeaving leaving) {
    // Every result but this one lets the leaving go on unasked.
    if (player.SaveAbort() != klib_scenario::kScSaveNotWritten) return true;
    const char* question = QuestionOf(leaving);
    if (leaving == AbortLeaving::kQuit) return AskInSystemBox(question);
    return AskYesNo(question, 0, kQuestionKey, nullptr);
}
