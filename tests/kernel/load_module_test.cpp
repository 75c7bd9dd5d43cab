/*
 * Loads a real module file from the folder of the test program into the interface manager, by full
 * path and by pattern, and then asks the manager for the module's factory to see whether it was
 * registered. Each test starts with a fresh manager, so no module is registered beforehand.
 */
#include <gtest/gtest.h>

#include <string>

#include "kernel/interface_mng.h"
#include "platform/desktop/process.h"
#include "tests/kernel/kernel_test_support.h"
#include "tests/kernel/module_fixture/module_test_object.h"

namespace {

std::string ModulePath() { return platform::ExecutableFolder() + TEST_MODULE_FACTORY_FILE; }

using LoadModuleTest = InterfaceMngTest;

TEST_F(LoadModuleTest, AModuleRegistersItsFactoriesOnce) {
    ASSERT_EQ(mng->LoadModule(ModulePath().c_str()), S_OK);
    {
        ref_ptr<IKModuleTestObject> object;
        ASSERT_EQ(mng->CreateInstance(CLSID_ModuleTestObject, object.GetOutAddress()), S_OK);
        EXPECT_EQ(object->Answer(), kModuleTestAnswer);
    }  // gone before the manager unloads the module's code
    IKFactory* const factory = mng->GetFactory(CLSID_ModuleTestObject);

    // A repeated load answers with a code of its own and leaves the first factory in place.
    EXPECT_EQ(mng->LoadModule(ModulePath().c_str()), KLIB_S_MODULE_ALREADY_LOADED);
    EXPECT_EQ(mng->GetFactory(CLSID_ModuleTestObject), factory);
}

TEST_F(LoadModuleTest, FilesThatCannotBeLoadedAreRefused) {
    const std::string refused[] = {
        platform::ExecutableFolder() + "no_such_module.so",
        TEST_MODULE_FACTORY_FILE,  // relative
    };
    for (const std::string& path : refused) {
        EXPECT_EQ(mng->LoadModule(path.c_str()), KLIB_E_MODULE_LOAD) << path;
    }
    EXPECT_EQ(mng->GetFactory(CLSID_ModuleTestObject), nullptr);
}

TEST_F(LoadModuleTest, LoadingByPatternLoadsTheMatches) {
    // A pattern that matches no file counts as a failure, not as an empty success.
    EXPECT_EQ(LoadModulesByPattern(platform::ExecutableFolder() + "no_such_module*.so"), E_FAIL);
    EXPECT_EQ(LoadModulesByPattern(platform::ExecutableFolder() + "test_module_fact?ry*"), S_OK);
    EXPECT_NE(mng->GetFactory(CLSID_ModuleTestObject), nullptr);
}

}  // namespace
