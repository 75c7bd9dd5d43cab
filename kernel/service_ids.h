// Identifiers of the engine's built-in classes and of its published services.
//
// A class identifier (CLSID_) names what IKInterfaceMng::CreateInstance makes;
// a service identifier (IID_) is the key under which a long-lived object is
// published with IKInterfaceMng::RegisterInstance and found again with
// IKInterfaceMng::QueryInstance or KLibIfSingleton::Get. The instance
// manager, the resource tracker and the stream manager use one identifier
// for both.
#pragma once

#include "kernel/guid.h"

// Built-in classes, in the order the start-up registers their factories.
inline constexpr CLSID CLSID_KLibBuffer = ParseGuid("{27DEA9DA-50D9-40E4-AE7C-212DD5A4CBD8}");
inline constexpr CLSID CLSID_KLibWindow = ParseGuid("{16678C6F-6371-411C-90DB-2C1E8E68DDA2}");
inline constexpr CLSID CLSID_KLibBgMng = ParseGuid("{32011AE3-E50D-4617-A762-88D67FFD39C4}");
inline constexpr CLSID CLSID_KLibIfCash = ParseGuid("{C4DC0E44-FD25-42C3-BD6C-ACC5311F02F5}");
inline constexpr CLSID CLSID_KLibIfCash2 = ParseGuid("{A43E20F6-ACB4-4541-81A8-73C505A164A0}");
inline constexpr CLSID CLSID_KLibIfCash3 = ParseGuid("{0D6BE235-65D8-4506-A1EB-21F83FD27FCF}");
inline constexpr CLSID CLSID_KLibCounter = ParseGuid("{C11E5FEE-FF3B-4F17-AD66-CC3D2B45AB5A}");
inline constexpr CLSID CLSID_KLibRootJob = ParseGuid("{6D0C70E4-81EE-44A4-9BE0-E7FB5EBD5EBB}");
inline constexpr CLSID CLSID_KLibMouse = ParseGuid("{76325993-C73A-4076-947D-749677A573A9}");
inline constexpr CLSID CLSID_KLibInput = ParseGuid("{4A9DE709-7E6C-40C8-92AA-F0871A0BA6C7}");
inline constexpr CLSID CLSID_KLibFont = ParseGuid("{07543150-28E5-42B1-AD29-6E73E43449C5}");
inline constexpr CLSID CLSID_KLibFontMaker = ParseGuid("{AC731F82-E109-4020-8ABF-F843600011BF}");
inline constexpr CLSID CLSID_KLibImageEffector = ParseGuid("{AB2AF5E2-0979-40AC-B9D3-FAAE37C2AA7F}");
inline constexpr CLSID CLSID_KLibCDBNode = ParseGuid("{8CE43E8D-0EB8-4AEB-8F04-F0654A681543}");
inline constexpr CLSID CLSID_KLibArchive = ParseGuid("{9125B0FF-5004-40DE-8449-D3E52E0C6F95}");
inline constexpr CLSID CLSID_KLibArchiveCreator110 = ParseGuid("{DF568595-8B8A-4A10-8F82-6126D117433F}");
inline constexpr CLSID CLSID_KLibArchiveCreator120 = ParseGuid("{23329EC4-770D-47B6-9641-F0AEA7192EE8}");
inline constexpr CLSID CLSID_KLibStreamMng = ParseGuid("{5125D981-20C2-4829-BD37-A2CAAD185A35}");
inline constexpr CLSID CLSID_KLibAlphaMap = ParseGuid("{5026B60E-1FDD-4B70-8AD7-68D99820DBCD}");
inline constexpr CLSID CLSID_KLibDisplayDx9 = ParseGuid("{AAA10809-83AD-441A-8FF1-768D13CF1892}");
inline constexpr CLSID CLSID_KLibDrawTarget2D = ParseGuid("{752A5A53-14DC-485E-8329-A54DA2996B38}");
inline constexpr CLSID CLSID_KLibSpriteBg = ParseGuid("{9C5D811E-9F7C-409D-9ED8-A71D0DE83490}");
inline constexpr CLSID CLSID_KLibSpriteBox = ParseGuid("{5BFEBB9A-BB39-4E28-8C10-664025DBD011}");
inline constexpr CLSID CLSID_KLibSpriteEffector = ParseGuid("{22E6AACA-B550-4176-ACD1-83E96D948E4F}");
inline constexpr CLSID CLSID_KLibPcmDecorder = ParseGuid("{8962BA1F-A7DF-42C0-84AC-88A60A449EC9}");
inline constexpr CLSID CLSID_KLibPcmDecorderOgg = ParseGuid("{70928966-9680-43B0-B013-60B370465DBA}");
inline constexpr CLSID CLSID_KLibPcmDevice = ParseGuid("{0DE4B913-D369-4DA6-B07C-69B41739E3DB}");
inline constexpr CLSID CLSID_KLibMusicMng = ParseGuid("{713A7C21-FE77-43BF-931F-8514DE9D8C54}");
inline constexpr CLSID CLSID_KLibSeMng = ParseGuid("{193FF264-D198-4E2E-93D1-6B350536E2F9}");
inline constexpr CLSID CLSID_KLibBg = ParseGuid("{DC8228A3-C240-4778-849F-A60ABF55ED48}");
inline constexpr CLSID CLSID_KLibBMPLoader = ParseGuid("{74B886BF-3E71-40FC-B3D5-4EE90B7AA019}");
inline constexpr CLSID CLSID_KLibJPEGLoader = ParseGuid("{CD5FE492-F2AB-44CD-A07C-6BE10171BDB0}");
inline constexpr CLSID CLSID_KLibJPEGSaver = ParseGuid("{D79AF1A0-4C1C-42A4-A9B7-8BAFF64D07B8}");
inline constexpr CLSID CLSID_KLibPNGLoader = ParseGuid("{4018AD2A-55E8-4264-A67E-1DC29BE65D9E}");
inline constexpr CLSID CLSID_KLibPNGSaver = ParseGuid("{55764A4E-C517-426E-A571-AE2CB9AEB590}");
inline constexpr CLSID CLSID_KLibJGXSaver = ParseGuid("{BFBE3A25-CFBA-47DE-B6EF-6853E362B4FF}");

// Classes whose factories are registered apart from the run above: the two
// by the interface manager's own set-up, the scenario player by the program
// entry.
inline constexpr CLSID CLSID_KLibIfDebug = ParseGuid("{0E40FCAF-C5E0-491E-ADA3-8169C3E0C735}");
inline constexpr CLSID CLSID_KLibInstanceMng = ParseGuid("{466C2E43-D97D-47C5-8071-125E458654EF}");
inline constexpr CLSID CLSID_KLibScenario = ParseGuid("{BB825D36-6D6A-4215-8F91-79C10906A4BB}");

// Published services.
inline constexpr IID IID_IKInstanceMng = CLSID_KLibInstanceMng;
inline constexpr IID IID_IKIfDebug = CLSID_KLibIfDebug;
inline constexpr IID IID_IKCounter = ParseGuid("{379E9049-F8A7-44D8-A265-4D3ED0CE4A09}");
inline constexpr IID IID_IKWindow = ParseGuid("{D1712FFB-899A-4F81-B79D-257A38683011}");
inline constexpr IID IID_IKBgMng = ParseGuid("{8FE71A95-25C2-4810-A986-3E00912EB867}");
inline constexpr IID IID_IKDisplay = ParseGuid("{A5FB230E-D82E-4269-B2B7-790E8934B9B5}");
inline constexpr IID IID_KLibRootJob = ParseGuid("{312BFAEB-A0C9-4EFB-A898-CD0993E56A3D}");
inline constexpr IID IID_IKInput = ParseGuid("{6F821835-6A1B-4256-9CAA-422DAB6C12E5}");
inline constexpr IID IID_IKMouse = ParseGuid("{DEE4E51C-DB54-4636-8C8E-34990A473373}");
inline constexpr IID IID_IKPcmDevice = ParseGuid("{6206EF30-C6BC-49D2-BFE8-AB1FE37E202D}");
inline constexpr IID IID_IKMusicMng = ParseGuid("{EDD4E1D5-35A5-44C1-A26D-129525B3340D}");
inline constexpr IID IID_IKSeMng = ParseGuid("{1D455386-2F56-4E0F-B880-EC1B9E943DB1}");
inline constexpr IID IID_IKFontMaker = ParseGuid("{69367612-58C6-4AB5-995C-E982939723BF}");
// The same font maker under a second key, the one the text sprites look up.
inline constexpr IID IID_IKFontMakerForText = ParseGuid("{87CE150D-FBE8-49F6-B8FF-631B2A815D28}");
inline constexpr IID IID_IKStreamMng = CLSID_KLibStreamMng;
inline constexpr IID IID_IKAppManager = ParseGuid("{6AB09AE0-DE07-4B5D-B257-575987E7CFE3}");
inline constexpr IID IID_IKIfCash1 = ParseGuid("{CBF77AC3-BF0C-44CA-9F93-5812BA3C7552}");
inline constexpr IID IID_AvgPopupMng2 = ParseGuid("{635FD1BF-9638-49BD-A3F7-FF293AA06AAB}");
inline constexpr IID IID_KLibMenubarMng = ParseGuid("{397D10B5-D197-4B1E-82D1-3B47F1E7D7FF}");

// Withdrawn at application termination but never published: the keyboard
// reads the clock the application seats as the IKCounter singleton.
inline constexpr IID IID_FrameClock = ParseGuid("{E0B35BE0-8B7A-454A-96F1-47126EE7FCB4}");
inline constexpr IID IID_UnpublishedService = ParseGuid("{F44C6C35-8D9E-4701-B66A-5C21C9428EAA}");
