/*
 * Exercises a tracker that is told of ids being created and released, and checks what it shows in
 * recorded message boxes. Parameterized cases drive the tracker through IKIfDebug callbacks, while
 * the tests read its counts and lists from the concrete KLibIfDebug. The report on leftovers comes
 * when the tracker dies, so those tests close an inner scope before reading the boxes. Misuse is
 * reported at once and is read while the tracker still lives.
 */
#include "kernel/if_debug.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kernel/ref_ptr.h"
#include "platform/message_boxes/message_box.h"

namespace {

class IfDebugTest : public ::testing::Test {
protected:
    // The record of boxes outlives the tracker and the test, so it is emptied on both sides; a box
    // left by one test would spoil the box count of the next.
    void SetUp() override { platform::ClearRecordedMessageBoxes(); }
    void TearDown() override { platform::ClearRecordedMessageBoxes(); }
};

struct QuietCase {
    const char* name;
    std::function<void(IKIfDebug&)> report;
};

void PrintTo(const QuietCase& c, std::ostream* os) { *os << c.name; }

class IfDebugQuietTest : public IfDebugTest, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(IfDebugQuietTest, AtMostOneLiveResourceReportsNothing) {
    {
        auto tracker = ref_ptr<KLibIfDebug>::New();
        GetParam().report(*tracker);
        EXPECT_LE(tracker->LiveCount(), 1);
    }
    // A single leftover is tolerated: OneLive ends with 7 still live and OneOfTwoReleased with 8,
    // and neither may raise a box.
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IfDebugQuietTest,
    ::testing::Values(QuietCase{"Nothing", [](IKIfDebug&) {}},
                      QuietCase{"OneLive", [](IKIfDebug& t) { t.OnCreate(7); }},
                      QuietCase{"OneOfTwoReleased",
                                [](IKIfDebug& t) {
                                    t.OnCreate(7);
                                    t.OnCreate(8);
                                    t.OnRelease(7);
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IfDebugTest, TwoLiveResourcesAreReportedWithTheirCount) {
    {
        auto tracker = ref_ptr<KLibIfDebug>::New();
        tracker->OnCreate(1);
        tracker->OnCreate(2);
    }
    const auto boxes = platform::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "異常");
    EXPECT_EQ(boxes[0].text, "InterfaceResource Left:( 2 )");
    EXPECT_EQ(boxes[0].buttons, platform::MessageBoxButtons::Ok);
}

TEST_F(IfDebugTest, TheLiveListIsAscendingTenToALine) {
    auto tracker = ref_ptr<KLibIfDebug>::New();
    EXPECT_EQ(tracker->LiveListText(), "");
    // Ids go in from 12 down to 1, so the ascending output cannot come from insertion order. With
    // 5 released eleven remain: ten fill the first line and 12 starts the second, followed by the
    // closing 0.
    for (DWORD id = 12; id >= 1; --id) tracker->OnCreate(id);
    tracker->OnRelease(5);
    EXPECT_EQ(tracker->LiveListText(),
              "DWORD breakpoint[]={\n"
              "0x00000001,0x00000002,0x00000003,0x00000004,0x00000006,0x00000007,0x00000008,0x00000009,"
              "0x0000000a,0x0000000b,\n"
              "0x0000000c,0 };\n");
    // Releasing the rest keeps the tracker from reporting leftovers when it dies. The id 5 is
    // skipped because a second release would itself raise a box.
    for (DWORD id = 1; id <= 12; ++id) {
        if (id != 5) tracker->OnRelease(id);
    }
}

struct MisuseCase {
    const char* name;
    std::function<void(IKIfDebug&)> misuse;
    const char* text;
};

void PrintTo(const MisuseCase& c, std::ostream* os) { *os << c.name; }

class IfDebugMisuseTest : public IfDebugTest, public ::testing::WithParamInterface<MisuseCase> {};

TEST_P(IfDebugMisuseTest, ShowsAnErrorBoxAndStillCounts) {
    auto tracker = ref_ptr<KLibIfDebug>::New();
    GetParam().misuse(*tracker);
    const auto boxes = platform::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "エラー");
    EXPECT_EQ(boxes[0].text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IfDebugMisuseTest,
    ::testing::Values(MisuseCase{"CreatedTwice",
                                 [](IKIfDebug& t) {
                                     t.OnCreate(3);
                                     t.OnCreate(3);
                                     // This single release must pass without a box of its own, so
                                     // that only the one from the repeated create is recorded.
                                     t.OnRelease(3);
                                 },
                                 "リソース取り扱い異常（生成時）"},
                      MisuseCase{"ReleasedUnknown", [](IKIfDebug& t) { t.OnRelease(3); }, "リソース取り扱い異常（開放時）"},
                      MisuseCase{"ReleasedTwice",
                                 [](IKIfDebug& t) {
                                     t.OnCreate(3);
                                     t.OnRelease(3);
                                     t.OnRelease(3);
                                 },
                                 "リソース取り扱い異常（開放時）"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KLibIfDebug, TheBreakListEndsAtZero) {
    auto tracker = ref_ptr<KLibIfDebug>::New();
    // The 0 ends the list, so the 11 behind it is not taken in.
    const DWORD ids[] = {4, 9, 0, 11};
    tracker->SetBreakList(ids);
    EXPECT_EQ(tracker->BreakList(), (std::set<DWORD>{4, 9}));
    const DWORD none[] = {0};
    // Setting a list replaces the former one, so a lone terminator clears it.
    tracker->SetBreakList(none);
    EXPECT_TRUE(tracker->BreakList().empty());
}

}  // namespace
