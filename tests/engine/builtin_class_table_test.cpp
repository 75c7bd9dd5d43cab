// The whole engine's table of built-in classes, as the program installs it.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/builtin_class_table.h"
#include "image/blend_tables.h"
#include "kernel/builtin_classes.h"
#include "kernel/guid.h"
#include "kernel/interface_mng.h"
#include "kernel/ref_ptr.h"
#include "kernel/service_ids.h"

namespace {

// Checks the installed class table from two sides: each row must yield an object through a real
// interface manager, and the rows next to the blend table step must stand in a fixed order. The
// second test only reads the table, so it creates no manager.
TEST(EngineBuiltinClasses, AreInstalledAndEachClassIsCreatedThroughTheManager) {
    ASSERT_EQ(GetBuiltinClassTable(), &EngineBuiltinClassTable());
    ASSERT_EQ(CreateInterfaceMng(), S_OK);
    std::set<std::uint32_t> seen;
    for (const BuiltinClassRow& row : BuiltinClassRows()) {
        // The set holds hashes, so two different class ids with the same hash fail here as well.
        EXPECT_TRUE(seen.insert(GuidHash(*row.clsid)).second) << "listed twice: " << std::hex << row.clsid->Data1;
        // Declared inside the loop so that each object is let go before the manager is released.
        ref_ptr<IUnknown> object;
        EXPECT_EQ(GetInterfaceMng()->CreateInstance(*row.clsid, object.GetOutAddress()), S_OK)
            << std::hex << row.clsid->Data1;
        EXPECT_TRUE(object.IsValid());
    }
    // With no rows the loop above would pass without checking anything.
    EXPECT_FALSE(seen.empty());
    ReleaseInterfaceMng();
}

// The picture class ends the classes registered before the blend tables are
// built; the picture loaders come after them.
TEST(EngineBuiltinClasses, TheBlendTablesAreBuiltRightAfterThePictureClass) {
    const BuiltinClassTable& table = EngineBuiltinClassTable();
    ASSERT_FALSE(table.beforeBlendTables.empty());
    EXPECT_EQ(*table.beforeBlendTables.back().clsid, CLSID_KLibBg);
    EXPECT_EQ(table.buildBlendTables, &InitBlendTables);
    const std::vector<const CLSID*> codecs = {&CLSID_KLibBMPLoader, &CLSID_KLibJPEGLoader, &CLSID_KLibJPEGSaver,
                                              &CLSID_KLibPNGLoader, &CLSID_KLibPNGSaver,  &CLSID_KLibJGXSaver};
    // Keeps the indexing below in range; further rows may follow these six.
    ASSERT_GE(table.afterBlendTables.size(), codecs.size());
    for (std::size_t i = 0; i < codecs.size(); ++i) EXPECT_EQ(*table.afterBlendTables[i].clsid, *codecs[i]) << i;
}

}  // namespace
