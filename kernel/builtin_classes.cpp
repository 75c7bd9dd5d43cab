/*
 * Walks the installed table of built-in classes and hands a factory for each row to the interface
 * manager. The table is reached through one shared pointer, so it has to be installed before
 * RegisterBuiltinClasses runs; without it the registration succeeds and registers nothing.
 */
#include "kernel/builtin_classes.h"

#include <atomic>

#include "kernel/interface_mng.h"
#include "kernel/ref_ptr.h"

namespace {

std::atomic<const BuiltinClassTable*> g_table{nullptr};

}  // namespace

void SetBuiltinClassTable(const BuiltinClassTable* table) { g_table.store(table); }

const BuiltinClassTable* GetBuiltinClassTable() { return g_table.load(); }

void RegisterBuiltinClassRows(IKInterfaceMng& mng, std::span<const BuiltinClassRow> rows) {
    for (const BuiltinClassRow& row : rows) {
        ref_ptr<IKFactory> factory;
        // The local reference keeps the new factory alive during the registration and is dropped
        // at the end of each turn.
        factory.ResetCom(row.makeFactory());
        mng.RegisterFactory(*row.clsid, factory.Get());
    }
}

HRESULT RegisterBuiltinClasses() {
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng) return E_FAIL;
    const BuiltinClassTable* table = GetBuiltinClassTable();
    if (!table) return S_OK;
    RegisterBuiltinClassRows(*mng, table->beforeBlendTables);
    if (table->buildBlendTables) table->buildBlendTables();
    RegisterBuiltinClassRows(*mng, table->afterBlendTables);
    return S_OK;
}

std::vector<BuiltinClassRow> BuiltinClassRows() {
    std::vector<BuiltinClassRow> rows;
    const BuiltinClassTable* table = GetBuiltinClassTable();
    if (!table) return rows;
    // The rows are copied, but their clsid pointers still point to the identifiers the table
    // names.
    rows.assign(table->beforeBlendTables.begin(), table->beforeBlendTables.end());
    rows.insert(rows.end(), table->afterBlendTables.begin(), table->afterBlendTables.end());
    return rows;
}
