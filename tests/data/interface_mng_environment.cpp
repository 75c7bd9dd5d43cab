// The data tests run with a process-wide interface manager holding the
// kernel's and the data library's built-in classes, as the engine does:
// buffers are made through it by class identifier.
#include <gtest/gtest.h>

#include <memory>

#include "kernel/builtin_classes.h"
#include "kernel/interface_mng.h"
#include "tests/fixtures/data_class_rows.h"
#include "tests/fixtures/kernel_class_rows.h"

namespace {

constexpr auto kRows = JoinClassRows(kKernelClassRows, kDataClassRows);
const BuiltinClassTable kDataTable{kRows, nullptr, {}};

class InterfaceMngEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        SetBuiltinClassTable(&kDataTable);
        m_scope = std::make_unique<KLibInterfaceMng>();
    }
    void TearDown() override { m_scope.reset(); }

private:
    std::unique_ptr<KLibInterfaceMng> m_scope;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new InterfaceMngEnvironment);

}  // namespace
