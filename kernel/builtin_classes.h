// The engine's built-in classes: a factory for each, registered into the
// interface manager at its set-up and again by KLibInterfaceInitProc. The
// manager keeps the first factory of a class, so running the registration
// again changes nothing.
#pragma once

#include <span>
#include <vector>

#include "kernel/factory.h"
#include "kernel/unknown.h"

struct IKInterfaceMng;

// One class: its identifier and the maker of its factory.
struct BuiltinClassRow {
    const CLSID* clsid;
    IKFactory* (*makeFactory)();
};

template <class T>
IKFactory* MakeBuiltinFactory() {
    return new KLibFactory<T>();
}

// Registers every built-in class, in the table's order, into the
// process-wide manager. 0; E_FAIL without a manager.
HRESULT RegisterBuiltinClasses();

// Registers the rows in order into mng. A factory the manager does not keep
// (its class has one already) is let go again.
void RegisterBuiltinClassRows(IKInterfaceMng& mng, std::span<const BuiltinClassRow> rows);

// Every row of the built-in table, in registration order.
std::vector<BuiltinClassRow> BuiltinClassRows();
