// Marked-up text: plain runs go to AddText, tags to the owner's tag callback
// first and then to the built-in colour and ruby tags.
#include <cstdarg>
#include <string>

#include "kernel/error_reporter.h"
#include "kernel/string_util.h"
#include "sprite/text/text_markup.h"
#include "sprite/text/text_sprite.h"

// Turns the parser's runs and tags into calls on the sprite. Each is applied as it arrives, so a
// colour tag reaches only characters appended after it.
class KLibTextSprite::MarkupSink final : public KLibTextMarkupSink {
public:
    explicit MarkupSink(KLibTextSprite& sprite) : m_sprite(sprite) {}

    void AppendPlain(const std::string& text) override { m_sprite.AddText(text.c_str()); }

    void Tag(const std::string& tag) override {
        // Held through the call: the callback may replace itself.
        const ref_ptr<KLibTextTagCallback> callback = m_sprite.m_tagCallback;
        if (callback && callback->Invoke(&m_sprite, tag.c_str())) return;
        m_sprite.HandleTag(tag.c_str());
    }

private:
    KLibTextSprite& m_sprite;
};

HRESULT KLibTextSprite::SetText(const char* text) {
    MarkupSink sink(*this);
    // Pieces are appended while parsing goes on, so text ahead of an unclosed tag may already be
    // in the sprite when this fails.
    if (ParseTextMarkup(text, sink)) return S_OK;
    g_errorReporter.Show("%s", "タグの閉じ忘れです");
    return E_FAIL;
}

HRESULT KLibTextSprite::SetTextF(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The arguments are filled in before the markup is read, so tags and "\" inside a "%s"
    // argument act as markup too.
    const std::string text = FormatStringV(format, args);
    va_end(args);
    return SetText(text.c_str());
}

void KLibTextSprite::HandleTag(const char* tag) {
    const std::string text = tag ? tag : "";
    std::uint32_t color = 0;
    switch (ReadTextColorTag(text, color)) {
        case TextColorTag::Color: SetColor(color); return;
        // Recognised as a colour tag without effect; it must not fall through to the ruby reading,
        // which would show an error box.
        case TextColorTag::Ignored: return;
        case TextColorTag::NotColor: break;
    }
    std::string base;
    std::string ruby;
    if (!SplitTextRubyTag(text, base, ruby)) {
        g_errorReporter.Show("%s", "ルビ指定が異常です");
        return;
    }
    AddText(base.c_str(), ruby.c_str());
}
