// The rows of the quick-slot menu: one button per quick slot with the slot's
// number, the save's name and its date laid over the row picture, and the
// last row that opens the full save or load screen. Both take their looks
// from "parts/save/qsavesel.png"; its layers "%num", "%title" and "%date"
// place the three texts inside a row, and a missing layer leaves its text
// out.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/ref_ptr.h"
#include "ui/pt_button.h"

class AVGSaveFileInfo;
class KLibTextSprite;

namespace quick_slot {

inline constexpr const char kRowPicture[] = "parts/save/qsavesel.png";
inline constexpr std::int32_t kPictureFlags = 5;

}  // namespace quick_slot

// One quick slot. An empty or damaged slot shows "no data" and, in load
// mode, cannot be chosen.
class QSaveDataSelectSprite : public AVGPtButton {
public:
    // mode 0 save, 1 load; index 0 to 9.
    QSaveDataSelectSprite(std::int32_t index, AVGSaveFileInfo& info, std::int32_t mode);
    ~QSaveDataSelectSprite() override;

    std::int32_t GetIndex() const { return m_index; }
    // The texts; null where the picture lacks the layer.
    KLibTextSprite* GetNumberText() const;
    KLibTextSprite* GetTitleText() const;
    KLibTextSprite* GetDateText() const;

private:
    std::uint8_t m_mode;
    ref_ptr<KLibTextSprite> m_number;
    ref_ptr<KLibTextSprite> m_title;
    ref_ptr<KLibTextSprite> m_date;
    std::int32_t m_index;
};

// The last row: one text that grows to fit, centred over the row's text
// columns.
class QSaveTextSprite : public AVGPtButton {
public:
    explicit QSaveTextSprite(const std::string& text);
    ~QSaveTextSprite() override;

    KLibTextSprite* GetText() const;

private:
    ref_ptr<KLibTextSprite> m_text;
};

// The menu's text style: the interface's default description in the common
// font set.
ref_ptr<KLibTextSprite> NewQuickSlotText();
