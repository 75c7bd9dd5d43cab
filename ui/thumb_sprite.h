// The small picture of a saved page: the screen capture stored with it,
// with two corrections drawn on top when it is shown. When the page showed
// an event picture that the scenario marks with a cover ("cg/<n>/conceal"),
// the cover is stretched over the whole thumbnail; and every stand that the
// stored thumbnail information lists is composed again from its stand file
// and drawn, scaled, at its stored place, so the thumbnail shows the stands
// as they are composed now.
//
// An owning list item runs the four steps once each: Setup and
// CreatePicture on the main thread (its Realize), LoadFromStream on its
// worker (RealizeInBackground), Compose back on the main thread
// (OnRealizeFinished). LoadFromStream touches only this sprite's own
// pictures and stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/bg.h"
#include "kernel/ref_ptr.h"
#include "sprite/sprite.h"

class KLibSpriteBg;
class KLibStxFile;
struct IKCDBNode;
struct IKStream;

class AvgThumbSprite : public KLibSprite {
public:
    // One stand of the stored page, from a child of "history/thumbnail/stand".
    struct StandRecord {
        std::string name;
        std::string cloth;
        std::int32_t face = 0;
        // The stand picture's place in logical screen coordinates.
        std::int32_t x = 0;
        std::int32_t y = 0;
    };

    AvgThumbSprite();
    ~AvgThumbSprite() override;

    // Keeps the size and the stream (when given); with an information node
    // also the event picture number ("plane/cg/no", made 0 when absent) and
    // one record per named child of "history/thumbnail/stand".
    virtual void Setup(std::int32_t width, std::int32_t height, IKStream* stream, IKCDBNode* info);
    // A new empty picture of the size, without alpha.
    virtual void CreatePicture();
    // Decodes the stream's JPEG and Lanczos-resizes it into the picture; a
    // capture that does not decode leaves the picture as created.
    virtual void LoadFromStream();
    // Draws the cover and the stands onto the picture and shows it.
    virtual void Compose();

    // The JPEG in the stream as a new picture: E_FAIL without a stream, a
    // loader, or a stream the loader refuses or cannot load.
    static HRESULT DecodeStream(IKStream* stream, ref_ptr<IKBg>& out);
    // Whether the cloth composes with any face of the stand's face map in
    // the scenario tree (the faces tried in ascending order); the answer is
    // kept in the stand check table.
    static bool CheckStandCloth(KLibStxFile& file, IKCDBNode& scenario, const std::string& stand,
                                const std::string& cloth);

    IKBg* GetPicture() const { return m_picture.Get(); }
    KLibSpriteBg* GetDisplaySprite() const;
    std::int32_t GetEventPicture() const { return m_eventPicture; }
    const std::vector<StandRecord>& GetStands() const { return m_stands; }

protected:
    void SetPicture(IKBg* picture) { m_picture.ResetCom(picture); }
    // Shows the picture in the display sprite.
    void ShowPicture();

private:
    void DrawCover(IKCDBNode& scenario);
    void DrawStand(IKCDBNode& scenario, const StandRecord& stand, double scale);
    void ReadStands(IKCDBNode& info);

    ref_ptr<KLibSpriteBg> m_display;
    ref_ptr<IKBg> m_picture;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    ref_ptr<IKStream> m_stream;
    std::int32_t m_eventPicture = 0;
    std::vector<StandRecord> m_stands;
};
