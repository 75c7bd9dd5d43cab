/*
 * Moves the player's stacks into the object on construction, leaving the player empty ones, and
 * copies its page state and read marks; destruction puts them back over whatever ran meanwhile.
 */
#include "scenario/authoring_scope.h"

KLibScenario::AuthoringScope::AuthoringScope(KLibScenario& player)
    : m_player(player), m_pageState(player.m_pageState), m_director(player.m_director) {
    m_stack.swap(player.m_stack);
    m_scopeStack.swap(player.m_scopeStack);
    if (IKCDBNode* marks = player.m_globalData ? player.m_globalData->FindNode("labels") : nullptr) {
        m_readMarks = klib_scenario::NewSettingsNode();
        if (m_readMarks) m_readMarks->Copy(marks);
    }
    player.m_pageState.Reset();
}

KLibScenario::AuthoringScope::~AuthoringScope() {
    m_player.m_pageState = m_pageState;
    m_player.m_stack.swap(m_stack);
    m_player.m_scopeStack.swap(m_scopeStack);
    m_player.m_director = m_director;
    m_player.SetScriptLog(nullptr, true);
    if (IKCDBNode* global = m_player.m_globalData.Get()) {
        // Removed first, so labels marked meanwhile are gone even when there is no copy to
        // restore.
        global->RemoveNode("labels");
        if (m_readMarks) {
            if (IKCDBNode* marks = global->GetOrCreateNode("labels")) marks->Copy(m_readMarks.Get());
        }
    }
}
