/*
 * Builds the pages of the configuration sheet in code, as lists of control records in dialog
 * units, and hands them to the platform under their page ids. Small helpers turn one kind of
 * control into a record with its style, the page functions string these records together, and Page
 * wraps the list in a common frame. ConfigPageTemplate picks the page function for an id, and
 * RegisterConfigPageTemplates runs it for the whole id list. The control ids are the link to the
 * running dialog, whose procedure looks up setting-bound controls by them, so an id has to change
 * on both sides together.
 */
#include "config/config_page_templates.h"

#include <string>
#include <vector>

namespace {

using platform::DialogControlKind;
using platform::DialogControlTemplate;

// Window styles as the templates carry them (visible child controls).
constexpr DWORD kPageStyle = 0x80C800C8;
constexpr DWORD kGroupBoxStyle = 0x50000007;
constexpr DWORD kTextStyle = 0x50020000;
constexpr DWORD kDropDownStyle = 0x50210003;
constexpr DWORD kTrackBarStyle = 0x50010018;   // ticks on both sides, none drawn
// The low bits of a style are read by the control's own class, so this value matching the push
// button and link styles does not make them interchangeable. The character size slider 1105 is the
// one track bar that asks for it.
constexpr DWORD kTickedTrackBarStyle = 0x50010000;
constexpr DWORD kCheckBoxStyle = 0x50010003;
constexpr DWORD kPushButtonStyle = 0x50010000;
constexpr DWORD kLinkStyle = 0x50010000;

// Marks static controls that nothing needs to look up. The disk usage text 1401 is the one label
// that carries a real id.
constexpr int kNoId = -1;

DialogControlTemplate Group(const char* text, int x, int y, int w, int h) {
    return {DialogControlKind::GroupBox, kNoId, text, x, y, w, h, kGroupBoxStyle};
}
DialogControlTemplate Text(const char* text, int x, int y, int w, int h, int id = kNoId) {
    return {DialogControlKind::Static, id, text, x, y, w, h, kTextStyle};
}
// The list starts without entries, as a template has no place for them here. In a Win32 dialog the
// height of a drop-down list includes its opened part, which is why the usual 60 units may reach
// over the rows below: 1100 at y 28 extends to 88, past the group that begins at 60.
DialogControlTemplate DropDown(int id, int x, int y, int w, int h) {
    return {DialogControlKind::DropDownList, id, "", x, y, w, h, kDropDownStyle};
}
DialogControlTemplate Track(int id, int x, int y, int w, int h, DWORD style = kTrackBarStyle) {
    return {DialogControlKind::TrackBar, id, "", x, y, w, h, style};
}
DialogControlTemplate Check(int id, const char* text, int x, int y, int w, int h) {
    return {DialogControlKind::AutoCheckBox, id, text, x, y, w, h, kCheckBoxStyle};
}
DialogControlTemplate Link(int id, const char* text, int x, int y, int w, int h) {
    return {DialogControlKind::Link, id, text, x, y, w, h, kLinkStyle};
}
// Sits at the same spot on each page, ending at 370 of the 376 units of page height. The id is the
// page's hundred plus 99, such as 1199 for the page whose controls start at 1100.
DialogControlTemplate ResetButton(int id) {
    return {DialogControlKind::PushButton, id, "デフォルト", 12, 356, 62, 14, kPushButtonStyle};
}

// Gives the pages one size, so that a group box at x 12 with a width of 264 fits them all. The
// order of the list matters: a Win32 dialog creates its controls in template order, and the Tab
// key follows it.
platform::DialogTemplate Page(const char* title, std::vector<DialogControlTemplate> controls) {
    platform::DialogTemplate page;
    page.caption = title;
    page.width = 286;
    page.height = 376;
    page.style = kPageStyle;
    page.controls = std::move(controls);
    return page;
}

platform::DialogTemplate ViewPage() {
    return Page("表示", {
        Group("画面表示", 12, 12, 264, 36),
        Text("スクリーンモード:", 30, 30, 108, 8),
        DropDown(1100, 144, 28, 114, 60),
        Group("表示速度", 12, 60, 264, 60),
        Text("画面演出:", 30, 78, 108, 8),
        DropDown(1101, 144, 76, 114, 60),
        Text("文字描画:", 30, 96, 108, 8),
        Text("速い", 144, 97, 28, 8),
        Track(1102, 158, 94, 90, 15),
        Text("遅い", 248, 97, 28, 8),
        Group("テキスト / フォント", 12, 132, 264, 78),
        Text("テキストウィンドウ濃度:", 30, 150, 108, 8),
        Text("薄い", 144, 150, 28, 8),
        Track(1103, 158, 147, 90, 15),
        Text("濃い", 248, 150, 28, 8),
        Text("本文で使用するフォント:", 30, 168, 108, 8),
        DropDown(1104, 144, 166, 114, 60),
        Text("文字サイズ微調整:", 30, 186, 108, 8),
        Text("－", 144, 186, 28, 8),
        Track(1105, 158, 183, 90, 18, kTickedTrackBarStyle),
        Text("＋", 248, 186, 28, 8),
        ResetButton(1199),
    });
}

platform::DialogTemplate ControlPage() {
    return Page("操作", {
        Group("シナリオ操作", 12, 12, 264, 54),
        Check(1200, "未読のテキストはスキップしない", 30, 30, 234, 10),
        Text("オートプレイ時の改ページウェイト:", 30, 48, 114, 8),
        Text("短い", 144, 48, 28, 8),
        Track(1201, 158, 45, 90, 15),
        Text("長い", 248, 48, 28, 8),
        Group("テキストログ", 12, 78, 264, 99),
        Check(1202, "画像も再現する", 30, 96, 234, 10),
        Check(1203, "音声のあるページでは音声を自動的に再生する", 30, 114, 234, 10),
        Text("ログの記録数:", 30, 132, 108, 8),
        DropDown(1204, 144, 129, 114, 60),
        Text("表示モード:", 30, 150, 108, 8),
        DropDown(1205, 144, 147, 114, 60),
        Group("確認ダイアログの有効／無効", 12, 189, 264, 75),
        Check(1206, "ゲーム中断を確認する", 30, 207, 234, 10),
        Check(1207, "セーブを確認する", 30, 225, 234, 10),
        Check(1208, "ロードを確認する", 30, 243, 234, 10),
        ResetButton(1299),
    });
}

// The two drop-downs of a row have their own y because they are not level in every row: for 1317
// and 1337 they are 246 and 245.
struct KeyRow {
    const char* text;
    int textY;
    int firstId;
    int firstY;
    int secondId;
    int secondY;
};

// The second id is the first plus 20, as in 1310 and 1330, and label lines are 16 units apart. A
// further row would need ids clear of both runs, 1310 to 1322 and 1330 to 1342, and room above the
// group's lower edge at 350.
constexpr KeyRow kKeyRows[] = {
    {"ページ進める:", 136, 1310, 133, 1330, 133},
    {"システムメニュー:", 152, 1311, 149, 1331, 149},
    {"テキストウィンドウ消去:", 168, 1312, 165, 1332, 165},
    {"高速進行:", 184, 1313, 181, 1333, 181},
    {"スキップ開始:", 200, 1314, 197, 1334, 197},
    {"オートプレイ開始:", 216, 1315, 213, 1335, 213},
    {"直前のオートセーブへ戻る:", 232, 1316, 229, 1336, 229},
    {"ボイスリプレイ:", 248, 1317, 246, 1337, 245},
    {"スクリーンキャプチャー:", 264, 1318, 261, 1338, 261},
    {"クイックセーブ:", 280, 1319, 277, 1339, 277},
    {"クイックロード:", 296, 1320, 293, 1340, 293},
    {"新規セーブ実行:", 312, 1321, 309, 1341, 309},
    {"ボスが来た:", 328, 1322, 325, 1342, 325},
};

// The fixed controls come first and the key rows are appended from the table, so a key is added or
// moved in kKeyRows alone. With 11 fixed controls, 13 rows of three and the reset button the page
// has 51 controls.
platform::DialogTemplate InputPage() {
    std::vector<DialogControlTemplate> controls{
        Group("マウス", 12, 12, 264, 91),
        Check(1300, "フォーカスの合ったボタンにマウスカーソルを自動的に移動する", 30, 28, 228, 10),
        Text("マウスカーソルの自動消去時間:", 30, 46, 108, 8),
        DropDown(1301, 144, 43, 114, 60),
        Text("マウス右ボタンカスタマイズ:", 30, 64, 108, 8),
        DropDown(1302, 144, 62, 114, 60),
        Text("マウス中ボタンカスタマイズ:", 30, 82, 108, 8),
        DropDown(1303, 144, 80, 114, 60),
        Group("キーボード", 12, 110, 264, 240),
        Text("主キー", 150, 121, 22, 8),
        Text("副キー", 213, 121, 22, 8),
    };
    // Label, primary and secondary key go in together, which makes Tab run across a row before it
    // goes down to the next.
    for (const KeyRow& row : kKeyRows) {
        controls.push_back(Text(row.text, 30, row.textY, 108, 8));
        controls.push_back(DropDown(row.firstId, 144, row.firstY, 55, 60));
        controls.push_back(DropDown(row.secondId, 207, row.secondY, 55, 60));
    }
    controls.push_back(ResetButton(1399));
    return Page("入力", std::move(controls));
}

// The two links at the bottom need the <a> markup in their text, since a link control makes just
// the marked part clickable. Their clicks reach the page procedure as WM_NOTIFY, not as WM_COMMAND
// like those of the check boxes.
platform::DialogTemplate SystemPage() {
    return Page("システム", {
        Group("パフォーマンス", 12, 12, 264, 36),
        Text("CPU使用率:", 30, 30, 102, 8),
        DropDown(1400, 144, 28, 114, 60),
        Group("セーブ", 12, 54, 264, 111),
        Text("セーブデータのディスク使用量", 30, 72, 228, 11, 1401),
        Check(1402, "セーブデータを削除する際はごみ箱へ移動する", 30, 90, 228, 10),
        Text("起動時に前回の続きをロードする:", 30, 108, 108, 8),
        DropDown(1403, 144, 106, 114, 60),
        Group("スクリーンキャプチャー", 12, 177, 264, 61),
        Check(1412, "スクリーンキャプチャーを有効にする", 30, 195, 228, 10),
        Text("保存画像の品質:", 30, 213, 102, 8),
        DropDown(1410, 144, 211, 114, 60),
        Link(1413, "<a>セーブデータ保存先を開く</a>", 13, 247, 262, 11),
        Link(1414, "<a>スクリーンキャプチャー保存先を開く</a>", 13, 261, 262, 11),
        ResetButton(1499),
    });
}

// A volume row: its label, the two end texts on the line, the track bar
// three units above it.
void AddVolumeRow(std::vector<DialogControlTemplate>& controls, int id, const char* text, int lineY) {
    controls.push_back(Text(text, 30, lineY, 108, 8));
    controls.push_back(Text("小", 149, lineY, 20, 8));
    controls.push_back(Text("大", 250, lineY, 20, 8));
    // For a line at 30 the bar spans 27 to 42, about centred on the text at 30 to 38. Rows placed
    // 18 units apart therefore leave three units between bars.
    controls.push_back(Track(id, 158, lineY - 3, 90, 15));
}

platform::DialogTemplate SoundPage() {
    std::vector<DialogControlTemplate> controls{Group("音量調節", 12, 12, 264, 136)};
    AddVolumeRow(controls, 1500, "マスターボリューム:", 30);
    AddVolumeRow(controls, 1501, "音楽ボリューム:", 48);
    AddVolumeRow(controls, 1502, "効果音ボリューム:", 66);
    AddVolumeRow(controls, 1503, "音声ボリューム:", 84);
    controls.push_back(Text("音声再生時に音楽の音量を下げる:", 30, 106, 126, 8));
    // Starts at 156 instead of the usual 144 because the label before it is wider, 30 plus 126,
    // and ends at 258 like the other drop-downs of this width of column.
    controls.push_back(DropDown(1504, 156, 104, 102, 60));
    controls.push_back(Check(1520, "改ページ時にセリフの音声再生を停止する", 30, 124, 228, 10));
    controls.push_back(Group("キャラ別音声調節", 12, 156, 264, 96));
    AddVolumeRow(controls, 1511, "レヴァ:", 174);
    AddVolumeRow(controls, 1512, "ソラネ:", 192);
    AddVolumeRow(controls, 1513, "ヒズリ:", 210);
    AddVolumeRow(controls, 1514, "その他:", 228);
    controls.push_back(ResetButton(1599));
    return Page("サウンド", std::move(controls));
}

}  // namespace

// Builds the page anew on each call and keeps nothing, so the caller owns the result outright.
platform::DialogTemplate ConfigPageTemplate(int resourceId) {
    switch (resourceId) {
    case kConfigViewTemplate: return ViewPage();
    case kConfigControlTemplate: return ControlPage();
    case kConfigInputTemplate: return InputPage();
    case kConfigSystemTemplate: return SystemPage();
    case kConfigSoundTemplate: return SoundPage();
    default: return {};
    }
}

// A new page needs an entry in kConfigPageTemplates and a case in ConfigPageTemplate; with the
// entry alone, an empty template would be registered under its id.
void RegisterConfigPageTemplates() {
    for (int id : kConfigPageTemplates) platform::RegisterDialogTemplate(id, ConfigPageTemplate(id));
}
