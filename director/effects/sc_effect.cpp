/*
 * Keeps an effect's command word and director, and walks from the director to the page node,
 * checking each step for null.
 */
#include "director/effects/sc_effect.h"

#include "director/engine/sc_director.h"

std::int32_t KLibScEffect::Init(const char* command, KLibScDirector* director) {
    m_command = command ? command : "";
    m_director = director;
    return 0;
}

IKCDBNode* KLibScEffect::GetPageNode() const {
    if (!m_director) return nullptr;
    IKScPlayer* player = m_director->GetPlayer();
    return player ? player->GetPageNode() : nullptr;
}
