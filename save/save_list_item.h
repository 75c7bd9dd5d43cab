// The items of the save and load lists. An item is a picture button laid
// out from "btn_data.png": the save's date, its name and the protagonist's
// name, a thumbnail that fades in once decoded, five stars that rate the save
// (written into the file at once), a delete button and a pulsing "new" mark
// on the newest saves. Besides saves, a list holds the new-save slot (kind
// "new") and, in the quick tab, disabled items for damaged or missing slots
// (kind "disable").
//
// The item is prepared in three steps: Realize on the main thread (layout,
// an empty thumbnail canvas), RealizeInBackground on the list's worker (the
// stored thumbnail decoded into the canvas) and OnRealizeFinished back on the
// main thread (the cover and stands drawn, the thumbnail attached and faded
// in). Its worker starts only once Realize has run.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "kernel/ref_ptr.h"
#include "kernel/time_counter.h"
#include "platform/system/local_time.h"
#include "scenario/save_file_info.h"
#include "save/save_list_container.h"
#include "save/save_screen_panels.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/text/text_sprite.h"
#include "ui/list_parts.h"
#include "ui/pt_button.h"
#include "ui/thumb_sprite.h"

class KLibBgInfo;
struct IKCDBNode;

// The generic part of a save-list item: its data index (the number under
// which the list made it; sorting never changes it), the selected mark and
// the commands of a click, a press and a keyboard focus.
class AvgSaveMenuItem2 : public AvgListParts {
public:
    explicit AvgSaveMenuItem2(AvgUICallback callback);
    ~AvgSaveMenuItem2() override;

    // A click ("exec" with [data index]) unless locked.
    void Exec() override;
    // The keyboard focus on an item that is not the selected one: "point".
    void OnFocusGained(bool byPointer) override;
    // By the pointer "select", by the Return key "exec", with [data index].
    void OnPressStart(bool byMouse) override;
    // The three preparation steps in a row.
    void RealizeNow() override;

    virtual void SetNewness(std::int32_t newness) = 0;
    virtual std::string GetCategory() = 0;
    virtual std::string GetTitle() = 0;
    virtual std::string GetDateText(bool longForm) = 0;
    // "first", "last", anything else both (family then given).
    virtual std::string GetPlayerName(const std::string& part) = 0;
    virtual std::string GetPageText() = 0;
    virtual std::string GetSavePath() = 0;
    // The information panel's preview; true when one with a picture was made.
    virtual bool CreatePreview(ref_ptr<AvgSavePreviewThumb>& out) = 0;
    virtual bool CanRename() = 0;
    virtual bool CanDelete() = 0;
    virtual bool CanExec() = 0;
    virtual bool Rename() = 0;
    virtual bool Delete() = 0;
    // "normal", "new" or "disable" (the job's own GetKind is another thing).
    virtual std::string GetSaveKind() = 0;
    virtual void SetSelected(bool selected) { m_selected = selected; }
    virtual bool IsSelected() { return m_selected; }

    std::int32_t GetDataIndex() const { return m_dataIndex; }

protected:
    std::int32_t m_dataIndex = -1;

private:
    bool m_selected = false;
};

class AvgSaveDataItem2 : public AvgSaveMenuItem2 {
public:
    // One star: a toggle whose off and on looks show their focus looks while
    // a higher star holds the focus.
    class StarButton : public AVGPtButton {
    public:
        StarButton(IKBg* picture);
        ~StarButton() override;
        std::int32_t GetStateIndex(std::uint32_t flags) override;
        void SetHighlighted(bool highlighted);
        bool IsHighlighted() const { return m_highlighted; }

    private:
        bool m_highlighted = false;
    };

    static constexpr std::int32_t kStarCount = 5;
    static constexpr std::int32_t kFieldDate = 0;
    static constexpr std::int32_t kFieldChapter = 1;
    static constexpr std::int32_t kFieldName = 2;
    static constexpr std::uint32_t kThumbFadeMs = 140;

    // A save whose header is valid ("normal").
    AvgSaveDataItem2(std::int32_t dataIndex, const std::string& path, AvgUICallback callback, bool loadMode);
    // The new-save slot ("new"); its file name is made on first use.
    AvgSaveDataItem2(std::int32_t dataIndex, AvgUICallback callback);
    // A damaged or missing save ("disable"): disabled, no callback.
    AvgSaveDataItem2(std::int32_t dataIndex, const std::string& path, bool loadMode);
    ~AvgSaveDataItem2() override;

    void Exec() override;
    void OnPressStart(bool byMouse) override;
    // After its file was written: a "new" slot becomes "normal", the file is
    // read again and the three steps run here.
    void RealizeNow() override;
    void Realize() override;
    // Only once realized: the thumbnail the worker draws into is made there.
    bool CanStartRealize() override;
    void RealizeInBackground() override;
    void OnRealizeFinished() override;

    void SetNewness(std::int32_t newness) override { m_newness = newness; }
    std::string GetCategory() override { return "data"; }
    std::string GetTitle() override;
    std::string GetDateText(bool longForm) override;
    std::string GetPlayerName(const std::string& part) override;
    std::string GetPageText() override;
    std::string GetSavePath() override;
    // The save this row shows from now on: a new save that went under
    // another name than the row had chosen.
    void UseSavePath(const std::string& path) { m_info = AVGSaveFileInfo(path); }
    bool CreatePreview(ref_ptr<AvgSavePreviewThumb>& out) override;
    bool CanRename() override;
    bool CanDelete() override;
    bool CanExec() override;
    bool Rename() override;
    bool Delete() override;
    std::string GetSaveKind() override { return m_kind; }

    // The rating clamped to 0-5: stars 1 to n on, the others off.
    void ShowStars(std::int32_t rating);
    // Clears the field's text and adds the text as plain characters.
    void SetFieldText(std::int32_t field, const std::string& text);

    SaveSortKey GetSortKey();
    AVGSaveFileInfo& GetFileInfo() { return m_info; }
    std::int32_t GetNewness() const { return m_newness; }
    bool IsLoadMode() const { return m_loadMode; }
    KLibTextSprite* GetField(std::int32_t field) const;
    StarButton* GetStar(std::int32_t number) const;
    AVGPtButton* GetDeleteButton() const { return m_deleteButton.Get(); }
    KLibSpriteBg* GetNewMark() const { return m_newMark.Get(); }
    AvgThumbSprite* GetThumbnail() const { return m_thumbnail.Get(); }

    // The pulse of the "new" mark: its scale at t ms for a newness of 1 or
    // more (1.0 from 4 on).
    static float NewMarkScale(std::int32_t newness, std::uint32_t t);
    // The date of a save in the list's short form or the panel's long form,
    // with the tag of an automatic ("auto…") or abort ("abor…") save.
    static std::string FormatDate(const platform::LocalDateTime& date, const platform::LocalDateTime& now,
                                  const std::string& fileName, bool longForm);
    // The font height of an "%inf" option's second word, 8 to 60 (8 without one).
    static std::int32_t InfoFontHeight(const std::string& option);

private:
    void BuildFields(KLibBgInfo& info);
    void BuildThumbnail(KLibBgInfo& info);
    void BuildStars(KLibBgInfo& info);
    void BuildDeleteButton(KLibBgInfo& info);
    void BuildNewMark(KLibBgInfo& info);
    // A fresh tree with the save's "page" at its root and its "thumbaddinfo"
    // under "history/thumbnail"; null without an information tree.
    ref_ptr<IKCDBNode> BuildThumbInfoTree();
    bool HasThumbnailToDraw();
    void StepStars();
    void StepNewMark();
    void StepThumbnailFade();
    void SendExec();

    std::string m_kind;
    std::int32_t m_newness = 0;
    KLibTimeCounter m_pulse;
    std::map<std::int32_t, ref_ptr<KLibTextSprite>> m_fields;
    bool m_loadMode = false;
    KLibTimeCounter m_fade;
    std::int32_t m_eventPicture = 0;
    ref_ptr<AvgThumbSprite> m_thumbnail;
    ref_ptr<AVGPtButton> m_deleteButton;
    ref_ptr<KLibSpriteBg> m_newMark;
    std::array<ref_ptr<StarButton>, kStarCount> m_stars;
    AVGSaveFileInfo m_info;
};

// A new name or star rating written into a save's information block; when
// the file cannot take it the player is told with a short notice and the
// record keeps what the file holds (so the list shows the old name or
// stars). True when written.
bool RenameSave(AVGSaveFileInfo& save, const std::string& name);
bool RateSave(AVGSaveFileInfo& save, std::int32_t stars);
