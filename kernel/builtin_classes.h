// The engine's built-in classes: a factory for each, registered into the
// interface manager at its set-up and again by KLibInterfaceInitProc. The
// manager keeps the first factory of a class, so running the registration
// again changes nothing.
//
// Which classes there are, and their order, is data that only the top of the
// engine can know (it names classes of every library); it installs its table
// here before the first interface manager is made. The kernel only walks it.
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

// The built-in classes in registration order, split where the pixel
// library's blend tables are built.
struct BuiltinClassTable {
    std::span<const BuiltinClassRow> beforeBlendTables;
    // Runs between the two halves; may be null.
    void (*buildBlendTables)() = nullptr;
    std::span<const BuiltinClassRow> afterBlendTables;
};

// Installs the table the registration walks (null: none; the table must
// outlive every registration).
void SetBuiltinClassTable(const BuiltinClassTable* table);
const BuiltinClassTable* GetBuiltinClassTable();

// Registers every row of the installed table, in order, into the
// process-wide manager, running the blend-table step between the halves.
// 0 (also with no table installed); E_FAIL without a manager.
HRESULT RegisterBuiltinClasses();

// Registers the rows in order into mng. A factory the manager does not keep
// (its class has one already) is let go again.
void RegisterBuiltinClassRows(IKInterfaceMng& mng, std::span<const BuiltinClassRow> rows);

// Every row of the installed table, in registration order.
std::vector<BuiltinClassRow> BuiltinClassRows();
