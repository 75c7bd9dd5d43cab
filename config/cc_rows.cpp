/*
 * Ties check boxes, drop-down lists and track bars to their setting key, tip and stored values,
 * and answers lookups by control id. One constant table per kind is searched by a shared template,
 * and separate id lists say what each page's reset button covers. The id is the only link to the
 * control classes, so it has to match the template arguments used in config_controls.cpp.
 * Everything has static storage, so the row pointers and spans handed out stay valid.
 */
#include "config/cc_rows.h"

#include <array>

namespace {

// Numeric rows use the two numbers and leave the texts null; the others use the texts and leave
// the numbers 0. The three bypass_conf rows run backwards: the tip speaks of turning a
// confirmation on while the key speaks of bypassing it, so checked stores 0 and unchecked 1. Rows
// 1402 and 1412 store 1 for checked.
constexpr std::array kCheckBoxes{
    CheckBoxRow{1200, "control/message_skip",
                "チェックを入れると一度読んだ文章のみスキップ可能な設定になります。最初から全ての文章をスキップしたい場合にはこのチェックを外して下さい。",
                false, "readonly", "all", 0, 0},
    CheckBoxRow{1202, "control/screen_replay", "ログ表示中、CGや立ちキャラなどの画面表示も過去の状態を再現するか設定します。",
                false, "enable", "disable", 0, 0},
    CheckBoxRow{1203, "control/voice_auto_replay",
                "ログ表示中、自動で音声を再生するか設定します。オフにしている場合でも音声再生ボタンを押すことで音声は再生可能です。",
                false, "enable", "disable", 0, 0},
    CheckBoxRow{1206, "control/bypass_conf_abort",
                "新規ゲームを開始したり、タイトル画面へ戻る際の確認画面を有効にします。\r\nチェックを外すと確認なしにゲームを中断してしまいますのでご注意ください。\r\nただ、プレイ中のゲームは「中断したゲーム」として自動でセーブされていますので上部メニュー「ロード(&L)」内よりロードが可能です。",
                true, nullptr, nullptr, 0, 1},
    CheckBoxRow{1207, "control/bypass_conf_save",
                "既存のセーブデータを上書きする際の確認画面を有効にします。\r\nチェックを外すと確認なしに上書きセーブしてしまいますのでご注意ください。",
                true, nullptr, nullptr, 0, 1},
    CheckBoxRow{1208, "control/bypass_conf_load",
                "ロードを行う際の確認画面を有効にします。\r\nチェックを外すと確認なしにロードしてしまいますのでご注意ください。",
                true, nullptr, nullptr, 0, 1},
    CheckBoxRow{1300, "control/mouse_move",
                "デフォルトで選択されているボタンや、キーボードでの操作で選択が変更された場合に自動的にマウスカーソルを移動します。",
                false, "enable", "disable", 0, 0},
    CheckBoxRow{1402, "system/save_use_trashbox",
                "セーブ画面やロード画面でセーブデータの削除を行った場合に、ファイルの削除のかわりにWindowsのごみ箱へファイルを移動します。\r\nごみ箱にファイルが多くなるとディスク容量を圧迫する可能性もありますのでご注意ください。",
                true, nullptr, nullptr, 1, 0},
    CheckBoxRow{1412, "system/printscreen_enable",
                "スクリーンキャプチャー機能を有効にします。スクリーンキャプチャーを行うには「入力」タブで設定したキーを押すか、上部メニュー「ゲーム(&G)」内の「スクリーンキャプチャー(&P)」を選択します。",
                true, nullptr, nullptr, 1, 0},
    CheckBoxRow{1520, "sound/stop_voice_pageend",
                "次のページへ進む際に再生中の音声を停止するかどうかを設定できます。オフになっている場合でも新たな音声再生が開始されると前の音声は停止されます。",
                false, "enable", "disable", 0, 0},
};

// The last two fields of a choice are the stored text and the stored number. Lists stored as text
// carry the number -1, the default of the combo box's Item.
constexpr ComboChoice kScreenModes[] = {{"ウィンドウ表示", "window", -1}, {"フルスクリーン表示", "full32", -1}};
constexpr ComboChoice kScreenEffects[] = {{"高速", "high", -1}, {"通常", "normal", -1}, {"なし", "none", -1}};
// Used by the numeric row 1204, so the text stays empty. The figure in a label is plain text and
// must be changed together with the third field.
constexpr ComboChoice kHistoryNumbers[] = {
    {"省メモリ(20)", "", 20}, {"通常(100)", "", 100}, {"多い(200)", "", 200}, {"とても多い(500)", "", 500}};
constexpr ComboChoice kHistoryModes[] = {{"単ページモード", "single", -1}, {"複ページモード", "multi", -1}};
constexpr ComboChoice kMouseHide[] = {
    {"2秒", "2sec", -1}, {"5秒", "5sec", -1}, {"10秒", "10sec", -1}, {"消去しない", "disable", -1}};
// Rows 1302 and 1303 share this array, so a change reaches both the right-button and the
// middle-button list.
constexpr ComboChoice kMouseButtons[] = {
    {"高速進行", "message_skip", -1},       {"システムメニュー", "system_menu", -1},
    {"テキストウィンドウ消去", "window_hide", -1}, {"スキップ開始", "skip_to_menu", -1},
    {"オートプレイ開始", "autoplay", -1},   {"ミュート", "mute_switch", -1}};
constexpr ComboChoice kCpuShares[] = {{"低い", "-2", -1}, {"低め", "-1", -1}, {"通常", "0", -1},
                                      {"高め", "1", -1},  {"高い", "2", -1},  {"MAX", "max", -1}};
constexpr ComboChoice kResumeOnBoot[] = {{"無効", "non", -1}, {"ロードする", "auto", -1}, {"確認する", "confirm", -1}};
constexpr ComboChoice kJpegQualities[] = {{"エコノミー", "economy", -1},
                                          {"スタンダード", "standard", -1},
                                          {"ファイン", "fine", -1},
                                          {"スーパーファイン", "s.fine", -1}};
constexpr ComboChoice kMusicOverVoice[] = {
    {"大きく下げる", "down_more", -1}, {"下げる", "down", -1}, {"下げない", "disable", -1}};

// A choices span only points at an array above and copies nothing, so those arrays must keep
// static storage. Row 1104 has an empty span because its choices are the fonts installed on the
// machine.
constexpr std::array kComboBoxes{
    ComboRow{1100, "view/screen",
             "画面をウィンドウ表示にするか全画面にするかを設定します。OKボタンまたは適用ボタンをクリックすると表示が切り替わります。",
             false, kScreenModes, ComboExtra::ScreenMode},
    ComboRow{1101, "view/screen_effect", "画面切り替えエフェクトの挙動を設定します。", false, kScreenEffects,
             ComboExtra::None},
    ComboRow{1104, "view/textfont",
             "コンピューターにインストールされているフォントの中からテキスト表示に使用するフォントを選択します。\r\nフォントによって横幅が異なりますので、選択したフォントによってはテキストウィンドウから文字がはみ出す場合があります。\r\nまた、フォントによって収録されている文字数が異なりますので意図しない表示になる可能性もあります。",
             false, {}, ComboExtra::FontList},
    ComboRow{1204, "control/history_num",
             "何ページ前までをテキストログとして表示するか設定します。\r\n多くするほど表示ログ数が増えますが、より多くのメモリを消費します。",
             true, kHistoryNumbers, ComboExtra::None},
    ComboRow{1205, "control/history_mode",
             "単ページモード：１画面に１ページ分のテキストのみを再現します。\r\n複ページモード：複数のページをリスト表示します。スクロールで素早く過去のテキストを見るのに適します。",
             false, kHistoryModes, ComboExtra::None},
    ComboRow{1301, "control/mouse_hide", "設定された時間以上マウスカーソルが動かなかった場合にマウスカーソルを非表示にします。",
             false, kMouseHide, ComboExtra::None},
    ComboRow{1302, "control/right_button", "マウスの右クリックに割り当てる機能を選択します。", false, kMouseButtons,
             ComboExtra::None},
    ComboRow{1303, "control/middle_button",
             "マウスの中クリック（ホイールクリック）に割り当てる機能を選択します。\r\nマウスの種類や設定によっては中ボタンやホイールボタンが別の機能に割り当てられている場合があります。中クリックに設定されている場合にのみこの機能を利用可能です。",
             false, kMouseButtons, ComboExtra::None},
    ComboRow{1400, "system/cpu_share",
             "通常のままお使いください。設定を変更するとコンピューター全体における本アプリでのCPU占有率が変化します。", false,
             kCpuShares, ComboExtra::None},
    ComboRow{1403, "system/resume_on_boot",
             "ゲーム終了時に自動保存されたデータを、ゲーム起動時に自動的にロードすることができます。\r\nロードする：ゲームを起動するとすぐに前回終了した地点から再開することができます。\r\n確認する：ロードを行うかどうかの確認画面が出ます。",
             false, kResumeOnBoot, ComboExtra::None},
    ComboRow{1410, "system/jpeg_quality",
             "スクリーンキャプチャーで作成されるJPEGファイルの品質を設定します。品質を上げるとファイルサイズも増えますのでご注意ください。",
             false, kJpegQualities, ComboExtra::None},
    ComboRow{1504, "sound/music_over_voice",
             "音声が再生されるときにBGMの音量を一時的に下げることで音声を聞き取りやすくできます。", false, kMusicOverVoice,
             ComboExtra::None},
};

// The numbers are minimum, maximum, line step, page step and scale. Row 1105 runs from -5 to 5
// with scale 2, so position 3 stores 6 and the reachable values are the even ones from -10 to 10;
// the other rows store the position itself. Changing a scale changes which position an already
// saved value stands for. The keys of 1511 to 1514 end in the speaker names used in cc_voice.cpp.
constexpr std::array kTrackBars{
    TrackBarRow{1102, "view/text_speed", "テキスト描画の速度を設定します。スライダーを左に動かすほど高速に表示されます。",
                0, 20, 1, 1, 1, false, TrackExtra::None},
    TrackBarRow{1103, "view/textwindow_alpha",
                "テキストウィンドウの透明度を設定します。スライダーを左に動かすほど透明になります。", 0, 255, 16, 16, 1,
                false, TrackExtra::ViewNotice},
    TrackBarRow{1105, "view/textsize_adj",
                "テキストの文字サイズを微調整します。スライダーを右に動かすほど大きくなりますが、テキストウィンドウから文字がはみ出す場合があります。",
                -5, 5, 1, 1, 2, true, TrackExtra::ViewNotice},
    TrackBarRow{1201, "control/autoplay_speed",
                "オートプレイ中、ページ表示が終わってから自動で次のページへ進むまでのウェイトを設定します。スライダーを左に動かすほどオートプレイが高速になります。",
                -5, 5, 1, 1, 1, false, TrackExtra::None},
    TrackBarRow{1500, "sound/master",
                "全体の音量を決定します。個々のボリュームはマスターボリュームで設定した範囲内で働きます。", -10, 0, 1, 1, 1,
                false, TrackExtra::MasterVolume},
    TrackBarRow{1501, "sound/bgm", "BGMの音量です。", -10, 0, 1, 1, 1, false, TrackExtra::SoundNotice},
    TrackBarRow{1502, "sound/se", "効果音のボリュームです。", -10, 0, 1, 1, 1, false, TrackExtra::None},
    TrackBarRow{1503, "sound/voice", "音声のボリュームです。キャラ別のボリュームはここで設定した範囲内で働きます。", -10,
                0, 1, 1, 1, false, TrackExtra::None},
    TrackBarRow{1511, "sound/name/レヴァ", nullptr, -10, 0, 1, 1, 1, false, TrackExtra::None},
    TrackBarRow{1512, "sound/name/ソラネ", nullptr, -10, 0, 1, 1, 1, false, TrackExtra::None},
    TrackBarRow{1513, "sound/name/ヒズリ", nullptr, -10, 0, 1, 1, 1, false, TrackExtra::None},
    TrackBarRow{1514, "sound/name/その他", nullptr, -10, 0, 1, 1, 1, false, TrackExtra::None},
};

// The reset lists leave out the reset button itself. A control added to a page must be added here
// too, or the button passes it over.
constexpr std::int32_t kViewResets[] = {1100, 1101, 1102, 1103, 1104, 1105};
constexpr std::int32_t kControlResets[] = {1200, 1201, 1202, 1203, 1204, 1205, 1206, 1207, 1208};
// 1310 to 1322 and 1330 to 1342 are the two runs of key lists made by AddKeyLists. They have no
// row in the tables above.
constexpr std::int32_t kInputResets[] = {1300, 1301, 1302, 1303, 1310, 1311, 1312, 1313, 1314, 1315,
                                         1316, 1317, 1318, 1319, 1320, 1321, 1322, 1330, 1331, 1332,
                                         1333, 1334, 1335, 1336, 1337, 1338, 1339, 1340, 1341, 1342};
// 1401, 1413 and 1414 are on this page but not listed, since they have no key to reset.
constexpr std::int32_t kSystemResets[] = {1400, 1402, 1403, 1412, 1410};
constexpr std::int32_t kSoundResets[] = {1500, 1501, 1502, 1503, 1504, 1520, 1511, 1512, 1513, 1514};

template <class Row, std::size_t N>
const Row* FindRow(const std::array<Row, N>& rows, std::int32_t id) {
    // Bound by reference because the row's address is returned; a copy would leave a dangling
    // pointer. The first match wins, so a repeated id would hide the later row.
    for (const Row& row : rows)
        if (row.id == id) return &row;
    // Also reached for an id of another kind: 1100 is a drop-down list, so FindCheckBoxRow(1100)
    // gives null.
    return nullptr;
}

}  // namespace

const CheckBoxRow* FindCheckBoxRow(std::int32_t id) { return FindRow(kCheckBoxes, id); }
const ComboRow* FindComboRow(std::int32_t id) { return FindRow(kComboBoxes, id); }
const TrackBarRow* FindTrackBarRow(std::int32_t id) { return FindRow(kTrackBars, id); }

// An id that is no reset button gives an empty span, so a loop over the result does nothing.
std::span<const std::int32_t> ResetIdsOf(std::int32_t buttonId) {
    switch (buttonId) {
    case 1199: return kViewResets;
    case 1299: return kControlResets;
    case 1399: return kInputResets;
    case 1499: return kSystemResets;
    case 1599: return kSoundResets;
    default: return {};
    }
}
