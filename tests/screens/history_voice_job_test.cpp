// The history voice replay over a recording voice manager: how voice and
// speaker texts become steps, when each step is handed over, and when the
// job leaves and rejoins the tree.
#include "screens/history_voice_job.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "director/engine/sc_director.h"
#include "kernel/root_job.h"
#include "tests/screens/interface_scope.h"
#include "tests/ui/ui_frame_fixture.h"

namespace {

// Records every call; a voice sounds from its Start until the test ends it.
class RecordingVoices final : public HistoryVoiceOutput {
public:
    void Play(const char* files, const char* speakers, std::int32_t volume, std::int32_t channel) override {
        calls.push_back("Play " + std::string(files) + " / " + speakers + " " + std::to_string(volume) + " " +
                        std::to_string(channel));
        loaded = *files != '\0';  // an empty step has nothing to sound
    }
    // Sounds only what the Play before it loaded and uses that up, so a second Start without a
    // Play leaves the output silent.
    void Start(std::int32_t channel) override {
        calls.push_back("Start " + std::to_string(channel));
        playing = loaded;
        loaded = false;
    }
    void Stop(std::int32_t channel, std::uint32_t fadeMs) override {
        calls.push_back("Stop " + std::to_string(channel) + " " + std::to_string(fadeMs));
        playing = false;
    }
    bool IsPlaying(std::int32_t) override { return playing; }

    std::vector<std::string> calls;
    bool loaded = false;
    bool playing = false;
};

// The recording manager stands in for the director's while the link to
// the director stands.
class RecordingVoiceJob final : public HistoryVoiceJob {
public:
    RecordingVoiceJob(KLibScDirector* director, RecordingVoices* voices) : HistoryVoiceJob(director), m_voices(voices) {}
    bool reachable = true;

protected:
    // Null has two separate causes: `reachable` switched off means that no manager can be had
    // although the link stands, and IsLinked() turns false once ClearDirector has cut the link.
    HistoryVoiceOutput* GetVoiceOutput() override { return reachable && IsLinked() ? m_voices : nullptr; }

private:
    RecordingVoices* m_voices;
};

std::vector<std::string> StepTexts(const HistoryVoiceJob& job) {
    std::vector<std::string> texts;
    for (const HistoryVoiceJob::Step& step : job.GetSteps())
        texts.push_back(step.files + "/" + step.speakers + "/" + std::to_string(step.volume));
    return texts;
}

TEST(HistoryVoiceSteps, SpeakerStepsPairWithVoiceStepsAndTheLastServesTheRest) {
    struct Case {
        const char* files;
        const char* speakers;
        std::vector<std::string> steps;
    };
    // "|" parts the steps, while "＠" stays inside one step. In the first case c has no third
    // speaker and takes y; in the fifth, y and z have no voice and are dropped. An empty voice
    // text still makes one step.
    const Case cases[] = {
        {"a|b|c", "x|y", {"a/x/80", "b/y/80", "c/y/80"}},
        {"a||b", "", {"a//80", "//80", "b//80"}},
        {"", "", {"//80"}},
        {"a＠b|c", "x＠y|z", {"a＠b/x＠y/80", "c/z/80"}},
        {"a", "x|y|z", {"a/x/80"}},
        {"a|", "|", {"a//80", "//80"}},
    };
    RecordingVoices voices;
    for (const Case& c : cases) {
        ref_ptr<RecordingVoiceJob> job = ref_ptr<RecordingVoiceJob>::New(nullptr, &voices);
        job->SetVoices(c.files, c.speakers, 80);
        EXPECT_EQ(StepTexts(*job), c.steps) << c.files << " | " << c.speakers;
    }
}

// Two separators give three fields and none gives one, even from empty text. The full-width sign
// takes several bytes in UTF-8, so the separator is a string and is matched whole.
TEST(HistoryVoiceSteps, SplitKeepsEveryEmptyField) {
    EXPECT_EQ(SplitHistoryList("", "|"), std::vector<std::string>{""});
    EXPECT_EQ(SplitHistoryList("|", "|"), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(SplitHistoryList("a＠＠b", "＠"), (std::vector<std::string>{"a", "", "b"}));
}

class HistoryVoiceJobTest : private InterfaceScope, public UiFrameFixture {
protected:
    // The job as the screen job starts a replay: under the screen with key 0,
    // every voice stopped, the queue replaced.
    void Request(const char* files, const char* speakers, std::int32_t volume = 0) {
        // A job still in the tree from an earlier request keeps its place; only one without a
        // parent is added.
        if (!job->HasParent()) screen->AddChild(job.Get(), 0);
        job->Stop();
        job->SetVoices(files, speakers, volume);
    }

    // Declared first and so destroyed last: the job holds a plain pointer to it.
    RecordingVoices voices;
    ref_ptr<KLibScDirector> director = ref_ptr<KLibScDirector>::New();
    ref_ptr<KLibJob> screen = ref_ptr<KLibJob>::New();
    ref_ptr<RecordingVoiceJob> job = ref_ptr<RecordingVoiceJob>::New(director.Get(), &voices);

    void SetUp() override {
        root->AddChild(screen.Get(), 0);
        Frame();
    }
    // The job goes before the director it points at.
    void TearDown() override {
        root->Clear();
        job.Reset();
        screen.Reset();
    }
};

TEST_F(HistoryVoiceJobTest, StepsFollowOneAnotherAndTheJobLeavesAfterTheLast) {
    Request("a＠b|c", "x＠y|z", 5);
    EXPECT_EQ(voices.calls, (std::vector<std::string>{"Stop -1 0", "Stop -1 0"}));
    voices.calls.clear();
    Frame();  // the job joins the tree
    Frame();
    EXPECT_EQ(voices.calls, (std::vector<std::string>{"Play a＠b / x＠y 5 -1", "Start -1"}));
    voices.calls.clear();
    Frame();
    Frame();
    EXPECT_TRUE(voices.calls.empty()) << "the next step waits while a voice sounds";
    voices.playing = false;
    Frame();
    EXPECT_EQ(voices.calls, (std::vector<std::string>{"Play c / z 5 -1", "Start -1"}));
    // A step leaves the queue when it is handed over, not when its voice ends, so an empty queue
    // alone does not mean that the replay is over.
    EXPECT_TRUE(job->GetSteps().empty());
    Frame();
    EXPECT_TRUE(job->HasParent()) << "the last step still sounds";
    voices.playing = false;
    Frame();
    Frame();
    EXPECT_FALSE(job->HasParent());

    // The same job can be used again after leaving: Request finds no parent and hangs it under the
    // screen, and the parent is set before any frame runs.
    Request("d", "w");
    EXPECT_EQ(job->GetParent(), screen.Get());
    EXPECT_EQ(job->GetKey(), 0);
}

TEST_F(HistoryVoiceJobTest, ANewRequestStopsAtOnceAndStartsItsFirstStepNext) {
    Request("a|b|c", "");
    Frame();
    Frame();
    voices.playing = false;
    Frame();  // "b" plays
    ASSERT_TRUE(voices.playing);
    voices.calls.clear();
    // "c" is still queued here and must vanish with the old list; "s" serves both new steps.
    Request("x|y", "s");
    EXPECT_FALSE(voices.playing);
    EXPECT_EQ(StepTexts(*job), (std::vector<std::string>{"x/s/0", "y/s/0"}));
    // One frame is enough, since the job is still in the tree.
    Frame();
    EXPECT_EQ(voices.calls, (std::vector<std::string>{"Stop -1 0", "Stop -1 0", "Play x / s 0 -1", "Start -1"}));
}

TEST_F(HistoryVoiceJobTest, AnEmptyStepIsHandedOverAndTheJobLeavesInThatSameRun) {
    // Empty texts make one empty step. Play loads nothing, Start therefore leaves the output
    // silent, and with no steps left the job has no voice to wait for.
    Request("", "");
    Frame();
    Frame();
    EXPECT_EQ(voices.calls.back(), "Start -1");
    Frame();
    Frame();
    EXPECT_FALSE(job->HasParent());
}

TEST_F(HistoryVoiceJobTest, AVoiceSoundingBeforeTheReplayHoldsTheFirstStepBack) {
    voices.playing = true;
    screen->AddChild(job.Get(), 0);
    job->SetVoices("a", "", 0);  // the screen's replay always stops first; this one does not
    // Raised again in case SetVoices stopped the output; otherwise the first step could go at once
    // and the wait would not be tested.
    voices.playing = true;
    voices.calls.clear();
    Frame();
    Frame();
    EXPECT_TRUE(voices.calls.empty());
    voices.playing = false;
    Frame();
    EXPECT_EQ(voices.calls.front(), "Play a /  0 -1");
}

TEST_F(HistoryVoiceJobTest, WithoutAReachableManagerNothingStartsAndAnEmptyQueueLeaves) {
    // Switched off before Request, so its stops reach no output either and the record stays empty.
    job->reachable = false;
    Request("a|b", "");
    Frame();
    Frame();
    Frame();
    EXPECT_TRUE(voices.calls.empty());
    EXPECT_EQ(job->GetSteps().size(), 2u) << "the queue waits for a manager";
    EXPECT_TRUE(job->HasParent());

    // One step only: the single frame with a manager hands it over and leaves the queue empty for
    // the check below.
    job->SetVoices("a", "", 0);
    job->reachable = true;
    Frame();
    voices.playing = false;
    job->reachable = false;
    Frame();
    Frame();
    EXPECT_FALSE(job->HasParent()) << "an empty queue without a manager counts as nothing playing";
}

TEST_F(HistoryVoiceJobTest, ACutLinkStartsAndStopsNothing) {
    Request("a|b", "");
    // From here GetVoiceOutput gives null although `reachable` is still true, so running, stopping
    // and refilling the queue reach no output.
    job->ClearDirector();
    voices.calls.clear();
    Frame();
    Frame();
    job->Stop();
    job->SetVoices("c", "", 0);
    EXPECT_TRUE(voices.calls.empty());
    job.Reset();
    EXPECT_TRUE(voices.calls.empty()) << "the destructor stops nothing";
}

}  // namespace
