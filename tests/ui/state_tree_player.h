// A scenario player over settings trees the test fills: the local state (the
// protagonist's names) and the system tree, with nothing loaded or running.
#pragma once

#include <string>

#include "data/cdb_node.h"
#include "kernel/ref_ptr.h"
#include "scenario/scenario.h"

class StateTreePlayer final : public KLibScenario {
public:
    StateTreePlayer() {
        m_local = ref_ptr<KLibCDBNode>::New();
        m_systemRoot = ref_ptr<KLibCDBNode>::New();
    }

    // "namemod/enable" 1 with the default and the chosen names.
    void SetNames(const std::string& defaultFamily, const std::string& defaultGiven, const std::string& currentFamily,
                  const std::string& currentGiven) {
        m_local->SetLong("namemod/enable", 1);
        m_local->SetString("namemod/default/last", defaultFamily);
        m_local->SetString("namemod/default/first", defaultGiven);
        m_local->SetString("namemod/current/last", currentFamily);
        m_local->SetString("namemod/current/first", currentGiven);
    }
};
