/*
 * Runs a save's page text through the message filter while the running player's "namemod" node
 * holds the names of that save, then puts the node back.
 */
#include "save/save_page_text.h"

#include "data/cdb_node.h"
#include "kernel/ref_ptr.h"
#include "save/save_list_item.h"
#include "scenario/sc_player.h"
#include "ui/message_text_filter.h"
#include "ui/protagonist_names.h"

void FormatTextWithSaveNames(KLibTextSprite* out, const std::string& source, AvgSaveDataItem2& item,
                             IKScPlayer* player) {
    if (!player) return;
    IKCDBNode* local = player->GetLocalNode();
    if (!local) return;
    const std::string first = item.GetPlayerName("first");
    const std::string last = item.GetPlayerName("last");
    IKCDBNode* names = local->GetOrCreateNode("namemod");
    if (!names) return;
    const ref_ptr<IKCDBNode> saved = ref_ptr<KLibCDBNode>::New();
    // The copy has to come before the first write below, because the last line restores the node
    // from it.
    saved->Copy(names);
    names->SetLong("enable", 1);
    names->SetString("default/first", kDefaultGivenName);
    names->SetString("default/last", kDefaultFamilyName);
    names->SetString("current/first", first);
    names->SetString("current/last", last);
    FilterMessageText(out, source.c_str(), player);
    names->Copy(saved.Get());
}
