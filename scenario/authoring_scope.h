// What the authoring aids borrow from the player and give back on every way
// out, the quit exception included: the page state, the execution stack and
// the open scopes, the script log (none afterwards, boxes on), the director
// reference and the read marks of the global data, which a check would
// otherwise fill with every label it walks.
#pragma once

#include "scenario/scenario.h"

class KLibScenario::AuthoringScope {
public:
    explicit AuthoringScope(KLibScenario& player);
    ~AuthoringScope();
    AuthoringScope(const AuthoringScope&) = delete;
    AuthoringScope& operator=(const AuthoringScope&) = delete;

private:
    KLibScenario& m_player;
    PageState m_pageState;
    std::deque<ScExecPtr> m_stack;
    std::vector<std::int32_t> m_scopeStack;
    ref_ptr<IKScDirector> m_director;
    ref_ptr<IKCDBNode> m_readMarks;  // null: the global data had none
};
