#include "ui/sc_status_text.h"

#include "kernel/if_singleton.h"
#include "kernel/interface_mng.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "sprite/font/font_maker.h"
#include "sprite/text/text_sprite.h"
#include "ui/default_font_desc.h"

namespace {

// A text sprite cannot live without the font maker (it stops the program when
// none is published); without one the status line is simply not shown.
bool FontMakerPublished() {
    IKInterfaceMng* mng = GetInterfaceMng();
    ref_ptr<IKFontMaker> maker;
    return mng && SUCCEEDED(mng->QueryInstance(IID_IKFontMakerForText, maker.GetOutAddress())) && maker;
}

}  // namespace

KLibScStatusText::KLibScStatusText() = default;

KLibScStatusText::~KLibScStatusText() { Hide(); }

KLibTextSprite* KLibScStatusText::GetSprite() const { return m_sprite.Get(); }

HRESULT KLibScStatusText::Show(std::int32_t key, std::int32_t width, std::int32_t height, bool fit) {
    KLibRootJob* root = KLibIfSingleton<KLibRootJob>::Get(IID_KLibRootJob);
    if (!root || !FontMakerPublished()) return E_FAIL;
    Hide();
    m_sprite = ref_ptr<KLibTextSprite>::New();
    // A sprite whose default attribute names no font set would show
    // nothing; the progress must be readable.
    KLibTextFontDesc* font = m_sprite->GetFont();
    if (!font || font->fontSet == GUID{}) {
        KLibTextFontDesc readable;
        InitDefaultFontDesc(readable);
        m_sprite->SetFont(readable);
        m_sprite->StoreDefaultAttrib();
    }
    m_sprite->SetSize(width, height);
    if (fit) m_sprite->SetFitMode(true, true);
    return root->AddChild(m_sprite.Get(), key);
}

HRESULT KLibScStatusText::Append(const char* text) {
    if (!m_sprite || !text) return E_FAIL;
    return m_sprite->SetText(text);
}

HRESULT KLibScStatusText::Hide() {
    if (!m_sprite) return S_OK;
    m_sprite->Detach();
    m_sprite.Reset();
    return S_OK;
}
