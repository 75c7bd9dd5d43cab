#include "director/stand/stand_mng.h"

#include "director/layer/sc_layer.h"
#include "scenario/sc_player.h"

KLibStandMng::KLibStandMng(IKScPlayer* player) { m_player.ResetCom(player); }

KLibStandMng::~KLibStandMng() = default;

void KLibStandMng::Exec() {}
void KLibStandMng::OnStandMove(const char*) {}
void KLibStandMng::OnMoveEnd(const char*, std::int32_t) { m_waitLevel = 0; }
void KLibStandMng::ResetAll() {}
void KLibStandMng::ClearAll() {}
void KLibStandMng::SetMode(const char*) {}
void KLibStandMng::ResetMode() { m_mode = kStandModeMove; }
void KLibStandMng::CheckSceneMode(IKCDBNode*, IKCDBNode*) {}
void KLibStandMng::SetStand(KLibSprite*, std::int32_t, std::int32_t, IKCDBNode*) {}
void KLibStandMng::BeginCompare() {}
void KLibStandMng::CompareStand(std::int32_t, IKCDBNode*) {}
bool KLibStandMng::EndCompare() { return m_changed; }
void KLibStandMng::ClearTouched() {}
void KLibStandMng::MarkTouched(const char*) {}
void KLibStandMng::RetireUntouched() {}
void KLibStandMng::HideAll(bool) {}
void KLibStandMng::SetupStands() {}
KLibScLayer* KLibStandMng::GetStandLayer(std::int32_t) { return nullptr; }
void KLibStandMng::ForEachStand(const StandVisitor&) {}
std::int32_t KLibStandMng::ReadPlaneInfo(IKCDBNode* node, PlaneInfo* out) { return ::ReadPlaneInfo(node, out); }
std::int32_t KLibStandMng::GetMoveTime() { return 700; }
void KLibStandMng::FinishMoves(std::int32_t) {}
void KLibStandMng::SetMove(const std::string&, const std::string&, const std::string&, double, std::int32_t,
                           std::int32_t, const std::string&) {}
std::int32_t KLibStandMng::GetStandIndex(const char*) const { return -1; }
std::int32_t KLibStandMng::GetStandOrder(const char*) const { return -1; }
void KLibStandMng::RemoveStand(const char*) {}
void KLibStandMng::Clear(bool) {}
const KLibStandMng::Stand* KLibStandMng::FindStand(const char*) const { return nullptr; }
bool KLibStandMng::IsArriving(const char*) const { return false; }
bool KLibStandMng::IsLeaving(const char*) const { return false; }
const KLibStandMng::MoveEntry* KLibStandMng::FindMove(const char*) const { return nullptr; }
