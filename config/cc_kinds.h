// The kinds of setting-bound controls: the page reset button, check boxes,
// drop-down lists with their item table, and track bars. Each kind is a
// class template over the control id, so every control is a class of its
// own; the bodies they share take the id and read the id's row.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "config/cc_base.h"
#include "config/cc_rows.h"

// The page reset button: posts a reset of every control of its page.
class AVGCCButtonBody : public AVGCCBase {
public:
    explicit AVGCCButtonBody(std::int32_t id) : AVGCCBase(id) {}
    void Init(void* page) override;
    bool Store(void* page) override;
};

class AVGCCCheckBoxBody : public AVGCCBase {
public:
    explicit AVGCCCheckBoxBody(std::int32_t id);
    void SetKey() override;
    void Init(void* page) override;
    bool Store(void* page) override;
    void Reset(void* page) override;

private:
    const CheckBoxRow* m_row;
};

class AVGCCComboBoxBody : public AVGCCBase {
public:
    struct Item {
        std::string text;
        std::int32_t number = -1;
    };

    explicit AVGCCComboBoxBody(std::int32_t id);
    void SetKey() override;
    void Init(void* page) override;
    bool Store(void* page) override;
    void Reset(void* page) override;
    bool Apply(void* page) override;

    // Inserts the label at the position (-1 the end) with its text value;
    // the item's index, or -1 when the page has no such control.
    std::int32_t AddItem(const char* label, const std::string& text, std::int32_t position);
    // The same with a number value.
    std::int32_t AddNumberItem(const char* label, std::int32_t number, std::int32_t position);
    // The item's values; an index without entry gets one with the defaults.
    std::string GetItemString(std::int32_t index);
    std::int32_t GetItemNumber(std::int32_t index);
    // The smallest index whose value equals the argument; -1 when none.
    std::int32_t FindIndexByLong(std::int32_t number) const;
    std::int32_t FindIndexByString(const std::string& text) const;
    std::int32_t GetSelection() const;
    void Select(std::int32_t index);

protected:
    // Appends the control's choices.
    virtual void FillItems();
    // Selects the smallest item whose value equals the stored one.
    virtual void SelectStored();

private:
    void FillFontList();
    void NoticeView();

    const ComboRow* m_row;
    std::map<std::int32_t, Item> m_items;
};

class AVGCCTrackBarBody : public AVGCCBase {
public:
    explicit AVGCCTrackBarBody(std::int32_t id);
    void SetKey() override;
    void Init(void* page) override;
    bool Store(void* page) override;
    void Reset(void* page) override;

protected:
    const TrackBarRow* Row() const { return m_row; }

private:
    const TrackBarRow* m_row;
};

template <std::int32_t Id>
class AVGCCButton final : public AVGCCButtonBody {
public:
    AVGCCButton() : AVGCCButtonBody(Id) {}
};

template <std::int32_t Id>
class AVGCCCheckBox final : public AVGCCCheckBoxBody {
public:
    AVGCCCheckBox() : AVGCCCheckBoxBody(Id) {}
};

template <std::int32_t Id>
class AVGCCComboBox : public AVGCCComboBoxBody {
public:
    AVGCCComboBox() : AVGCCComboBoxBody(Id) {}
};

template <std::int32_t Id>
class AVGCCTrackBar : public AVGCCTrackBarBody {
public:
    AVGCCTrackBar() : AVGCCTrackBarBody(Id) {}
};
