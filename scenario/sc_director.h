// The director: what the scenario player drives to show a scenario. The
// player hands it every page, asks it to run choice menus and to check pages,
// and calls the named-request handlers the director registers with it.
//
// The operations are listed in the order of the director's interface; the
// engine director (director/sc_director.h) fills every one of them.
#pragma once

#include <cstdint>
#include <string>

#include "data/cdb_node.h"
#include "kernel/ref_ptr.h"
#include "kernel/unknown.h"
#include "platform/system/wintypes.h"
#include "scenario/sc_constant.h"
#include "scenario/sc_player.h"

class KLibScEffect;
class KLibScLayer;
class KLibScMenuWindow;
class KLibScTextWindow;
class KLibSprite;
class KLibSpriteBg;

// Change bits of two pages' planes.
inline constexpr std::uint32_t kPlaneCg = 0x01;
inline constexpr std::uint32_t kPlaneBg = 0x02;
inline constexpr std::uint32_t kPlaneStand = 0x04;
inline constexpr std::uint32_t kPlaneWindow = 0x08;
inline constexpr std::uint32_t kPlaneOverlay = 0x10;

struct IKScDirector : IUnknown {
    // Hangs the scene sprite and the system-key job and creates the planes. 0.
    virtual HRESULT Start() = 0;
    // Takes them down again. 0.
    virtual HRESULT Stop() = 0;
    virtual bool IsStarted() = 0;
    // Borrowed; null before Start.
    virtual KLibSprite* GetSceneSprite() = 0;
    // Registers the director's request handlers with the player and binds the
    // two for a run. 0.
    virtual HRESULT Attach(IKScPlayer* player) = 0;
    virtual HRESULT Detach() = 0;
    // The save writer's information node of the save being written. 0.
    virtual HRESULT FillSaveInfo(IKCDBNode* info) = 0;
    // Presents the player's current page; 2 asks the run to end.
    virtual KLIB_SC_SEQ_RESULT PresentPage() = 0;
    // The run reached the label of that full name. 0.
    virtual HRESULT SetChapter(const char* chapter) = 0;
    // A choice menu; 2 asks the run to end.
    virtual KLIB_SC_SEQ_RESULT RunMenu(IKCDBNode* menu) = 0;
    // Check mode of one page. 0.
    virtual HRESULT PageCheck(IKScPlayer* player, IKCDBNode* page, IKCDBNode* report) = 0;
    // A sequence command the director handles itself; with query it only
    // tells whether it would.
    virtual KLIB_SC_SEQ_RESULT ExecCommand(IKCDBNode* command, bool query) = 0;
    // The history screen over the running page, on the request tree the
    // player built (records, resume states); the screen writes its outcome
    // under the tree's "result". The second argument is unused (0). 0.
    virtual HRESULT ShowHistory(IKCDBNode* request, std::int32_t reserved) = 0;
    // Builds a page's planes at once, without a previous page; the change
    // bits of what was rebuilt.
    virtual std::uint32_t ShowPagePlanes(IKCDBNode* page) = 0;
    // The message window and the choice window (borrowed); null while there
    // is none.
    virtual KLibScTextWindow* GetTextWindow() = 0;
    virtual KLibScMenuWindow* GetMenuWindow() = 0;
    // Named display planes under the scene sprite. The returned layers are
    // borrowed; null when there is none.
    virtual KLibScLayer* CreateLayer(const char* name, std::int32_t key) = 0;
    virtual HRESULT RemoveLayer(const char* name) = 0;
    virtual KLibScLayer* GetLayer(const char* name) = 0;
    virtual std::int32_t GetLayerCount() = 0;
    // The i-th name and layer in byte order of the names; null out of range.
    virtual const char* GetLayerName(std::int32_t index) = 0;
    virtual KLibScLayer* GetLayerAt(std::int32_t index) = 0;
    // Constants of the scripts, kept in the per-game state. 0, or 1 without
    // a player.
    virtual HRESULT SetConstant(const char* name, const char* value) = 0;
    virtual IKScConstant GetConstant(const char* name) = 0;
    // The configuration changed: the current page's flags are read again. 0.
    virtual HRESULT RefreshPageFlags() = 0;
    virtual HRESULT ApplyConfigGroup(const std::string& group) = 0;
    // Ends the running page wait at its next pass.
    virtual void RequestStop() = 0;
    virtual HRESULT SetupFonts() = 0;
    // The page's scene transition for the change bits of its planes.
    virtual std::int32_t SceneFade(IKCDBNode* page, std::uint32_t changes) = 0;
    // One effect-line command; with check only its parameters are checked.
    virtual HRESULT EffectLine(IKCDBNode* line, IKCDBNode* page, bool check) = 0;
    virtual std::int32_t UpdateContinualEffects(IKCDBNode* page) = 0;
    virtual ref_ptr<KLibScEffect> MakeContinualEffect(IKCDBNode* node) = 0;
    // Picture sprites of background and event picture numbers, fitted to the
    // screen; always a sprite, without a picture when there is none.
    virtual ref_ptr<KLibSpriteBg> BlurBackground(std::int32_t number, std::int32_t level) = 0;
    virtual ref_ptr<KLibSpriteBg> CreateCgSprite(std::int32_t number, bool markSeen, const char* suffix) = 0;
    // The standing picture of a character in a cloth and a face, into `out`
    // (empty when its file does not open); returns `out`.
    virtual ref_ptr<KLibSprite>& LoadStandDefs(ref_ptr<KLibSprite>& out, const char* name, const char* cloth,
                                               std::int32_t face, std::int32_t tint) = 0;
    // The planes "bg", "cg" and "ov". 0.
    virtual HRESULT CreatePlanes() = 0;
    virtual HRESULT RemovePlanes() = 0;
    // Writes the default constants unless the state already has constants. 0.
    virtual HRESULT SetDefaults() = 0;
};
