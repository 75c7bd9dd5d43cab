// The picture tests run with a process-wide interface manager holding the
// kernel's, the data library's and the picture library's built-in classes,
// with the blend tables built between the picture and its codecs, as the
// engine registers them.
#include <gtest/gtest.h>

#include <memory>

#include "image/blend_tables.h"
#include "kernel/builtin_classes.h"
#include "kernel/interface_mng.h"
#include "tests/fixtures/data_class_rows.h"
#include "tests/fixtures/image_class_rows.h"
#include "tests/fixtures/kernel_class_rows.h"

namespace {

constexpr auto kRows = JoinClassRows(JoinClassRows(kKernelClassRows, kDataClassRows), kImageClassRows);
const BuiltinClassTable kImageTable{kRows, &InitBlendTables, kImageCodecClassRows};

class InterfaceMngEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        SetBuiltinClassTable(&kImageTable);
        m_scope = std::make_unique<KLibInterfaceMng>();
    }
    void TearDown() override { m_scope.reset(); }

private:
    std::unique_ptr<KLibInterfaceMng> m_scope;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new InterfaceMngEnvironment);

}  // namespace
