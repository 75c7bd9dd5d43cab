// The records the scenario player keeps: a label and a position in a script
// table, a frame of the execution stack, a loaded script table, the page
// state, the snapshot a save writes and a named-request entry.
//
// The player names them as its own (KLibScenario::ExecPos, ...); the frame
// record is ScExecPtr.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>

#include "data/cdb_node.h"
#include "data/csv_read.h"
#include "data/mem_stream.h"
#include "image/bg.h"
#include "kernel/ref_ptr.h"
#include "kernel/unknown.h"
#include "platform/system/wintypes.h"
#include "scenario/sc_player.h"

namespace klib_scenario {

// The fields a script table's header row can name, in the order of their
// column indexes in the file record.
enum ScriptColumn : std::int32_t {
    kColumnLine,
    kColumnSeq,
    kColumnEffect,
    kColumnMusic,
    kColumnVoice,
    kColumnCg,
    kColumnBg,
    kColumnOv,
    kColumnStandName0,                            // ten standing-picture names
    kColumnStandFace0 = kColumnStandName0 + 10,   // ten faces
    kColumnStandPos0 = kColumnStandFace0 + 10,    // ten positions
    kColumnTime = kColumnStandPos0 + 10,
    kColumnLayer,
    kColumnTrueName,
    kColumnName,
    kColumnPageFlag,
    kColumnText,
    kColumnComment,
    kColumnCount  // 45
};
inline constexpr std::int32_t kStandSlotCount = 10;
inline constexpr std::int32_t kNoColumn = -1;

// Label kinds.
inline constexpr std::int32_t kLabelMajor = 1;     // "@", or a table's implicit label
inline constexpr std::int32_t kLabelMinor = 2;     // "*" under an "@" label
inline constexpr std::int32_t kLabelSub = 3;       // "&"
inline constexpr std::int32_t kLabelSubMinor = 4;  // "*" under an "&" label

// A label and its place: the value type of the label table and the label part
// of every frame. Copied whole.
struct ExecPos {
    std::string majorLabel;  // the "@" or "&" label the position belongs to
    std::string subLabel;    // the "*" label's name; empty for "@" and "&"
    std::string labelKey;    // the key in the label table (the full name)
    std::int32_t row = 0;    // the label row's index; the header row is 0
    std::int32_t lineNo = 0;
    std::int32_t fileIndex = 0;
    std::int32_t kind = 0;
};

// One loaded script table. Copies share the table.
struct ScriptFile {
    ScriptFile() { columns.fill(kNoColumn); }

    std::string name;
    std::int32_t fileIndex = 0;
    ref_ptr<KLibCsvRead> table;
    // Column of each field, kNoColumn when the header does not name it.
    std::array<std::int32_t, kColumnCount> columns;

    std::int32_t RowCount() const;
    // The cell of a field in a row; empty (0, "") when the column is absent
    // or the cell lies outside the table.
    std::string CellText(ScriptColumn column, std::int32_t row) const;
    std::int32_t CellInt(ScriptColumn column, std::int32_t row) const;
    std::int32_t CellType(ScriptColumn column, std::int32_t row) const;
};

// The current page, the page before it and the defaults merged into each new
// page's "page_setting".
class PageState {
public:
    // Three new nodes with the initial page values; the old ones go.
    HRESULT Reset();
    // Run before a page row is built: the previous page becomes a copy of the
    // page, and the page keeps only what carries over.
    void PrepareNextPage();

    ref_ptr<IKCDBNode> page;
    ref_ptr<IKCDBNode> previousPage;
    ref_ptr<IKCDBNode> pageDefaults;
};

// The state at the last capture point, which a save writes. Copies share the
// trees, the stream and the picture.
struct Snapshot {
    // The thumbnail is a new empty picture made through the interface
    // manager; it stays empty while no picture class is registered.
    Snapshot();

    ref_ptr<IKCDBNode> page;
    ref_ptr<IKCDBNode> sequence;
    std::deque<ref_ptr<IKCDBNode>> history;
    ref_ptr<KLibMemStream> local;  // the local variables as a tree image
    std::int32_t historyLimit = 10;
    ref_ptr<IKBg> thumbnail;
    std::string thumbnailOptions = "<jpeg quality=50 baseline=enable method=fast>";
    ref_ptr<IKCDBNode> extra;  // made on first use
};

struct RequestEntry {
    ref_ptr<KLibScRequestHandler> handler;
    bool disabled = false;
};

// A new empty settings node made through the interface manager; empty when
// none can be made.
ref_ptr<IKCDBNode> NewSettingsNode();
// A new empty picture made through the interface manager by the picture
// class's identifier; empty when none can be made.
ref_ptr<IKBg> NewPicture();

}  // namespace klib_scenario

// One frame of the execution stack. A fresh frame has no table, row -1, line
// number 0 and an empty label. The frame shares its table, which so outlives
// its removal from the player.
struct ScExecPtr {
    ref_ptr<klib_scenario::ScriptFile> file;
    std::int32_t row = -1;
    std::int32_t lineNo = 0;
    klib_scenario::ExecPos pos;
};
