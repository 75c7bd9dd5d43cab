// The base of the continual effects: the jobs that a page's effect line
// starts and that live on across pages (sounds, automatic muting, shakes,
// the wave distortion). The director makes one per id of the page's
// "effect/continual" list, hands it the id's node on every page and tells
// it to end with a null node; each class ends in its own way.
//
// The director pointer is not counted: effects run under the director's
// scene sprite, which leaves the tree before the director goes. An effect
// that runs on after the director dropped it reaches the page node through
// (director, player, page node) and touches nothing when one is missing.
#pragma once

#include <cstdint>
#include <string>

#include "director/effects/effect_table.h"
#include "kernel/job.h"

struct IKCDBNode;
class KLibScDirector;

class KLibScEffect : public KLibJob {
public:
    using EffectEntry = KLibScEffectEntry;

    KLibScEffect() = default;
    KLibScEffect(const KLibScEffect&) = delete;
    KLibScEffect& operator=(const KLibScEffect&) = delete;

    // Stores the command word the effect was made for and its director. 0.
    virtual std::int32_t Init(const char* command, KLibScDirector* director);
    // With a node the effect takes (or takes again) its settings from its
    // continual-effect node; page is the page node being presented (may be
    // null). A null node tells the effect to end.
    virtual void Configure(IKCDBNode* node, IKCDBNode* page) = 0;

    // The director is going: the effect reaches no director from now on.
    void ForgetDirector() { m_director = nullptr; }

    const std::string& GetCommand() const { return m_command; }
    KLibScDirector* GetDirector() const { return m_director; }

protected:
    // The player's page node through the director; null when the director,
    // its player or the page is missing.
    IKCDBNode* GetPageNode() const;

private:
    std::string m_command;
    KLibScDirector* m_director = nullptr;
};
