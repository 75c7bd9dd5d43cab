// The director's reconciliation of its running effects with the page's
// continual-effect list: what is made, continued, replaced and ended in one
// update, in which order, and how the table and the effect-line pass behave.
// A probe effect logs what the director asks of it; a director stand-in
// carries out effect-line commands through the player's list operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "director/effects/effect_se.h"
#include "director/effects/effect_shake_layer.h"
#include "director/effects/se_auto_fader.h"
#include "sprite/sprite.h"
#include "tests/director/continual_effects_fixture.h"

namespace {

using Log = std::vector<std::string>;

// Writes a line to the director's log for each Configure call. A null node is the director's way
// of ending an effect, and the probe then leaves the job tree by itself.
class ProbeEffect final : public KLibScEffect {
public:
    explicit ProbeEffect(Log& log) : m_log(log) {}
    void Configure(IKCDBNode* node, IKCDBNode*) override {
        if (!node) {
            // The ending call brings no node, so the name comes from the last Configure that had
            // one.
            m_log.push_back("end " + m_id);
            Detach();
            return;
        }
        m_id = node->GetName();
        // The lifetime tells a new registration from a continued one in the log: "configure a 0"
        // on the first page, "configure a 1" on the next.
        m_log.push_back("configure " + m_id + " " + std::to_string(node->GetLong("sys/lifetime")));
    }

private:
    // Refers to the log inside the ProbeDirector that made the probe, so a probe must not be
    // configured or ended after that director is gone.
    Log& m_log;
    std::string m_id;
};

// Makes probes for "probe"; the effect line registers a line's node under
// its "param/id", or removes that id for "stop".
class ProbeDirector final : public KLibScDirector {
public:
    ref_ptr<KLibScEffect> MakeContinualEffect(IKCDBNode* node) override {
        const std::string command = node ? node->GetString("command") : "";
        // Logged before the command is looked at, so an attempt that yields no effect still leaves
        // its "make" line.
        log.push_back("make " + std::string(node ? node->GetName() : ""));
        if (command == "probe") return ref_ptr<ProbeEffect>::New(log);
        // Any other command goes to the real factory, which gives no effect for a word it does not
        // know.
        return KLibScDirector::MakeContinualEffect(node);
    }
    HRESULT EffectLine(IKCDBNode* line, IKCDBNode* page, bool) override {
        lines.emplace_back(line->GetName());
        pages.push_back(page);
        const std::string id = line->GetString("param/id");
        if (std::string(line->GetString("command")) == "stop") return GetPlayer()->RemoveContinualEffect(id.c_str());
        // The line's own node is registered, so its command and its lifetime of 0 are what the
        // list entry starts from.
        return GetPlayer()->AddContinualEffect(id.c_str(), line);
    }

    Log log;
    std::vector<std::string> lines;
    // Kept only to compare addresses. The pages are not owned here.
    std::vector<IKCDBNode*> pages;
};

class ReconcileTest : public ContinualEffectsFixture<ProbeDirector> {
protected:
    // An effect-line command of the current page.
    void Line(const std::string& name, const std::string& command, const std::string& id) {
        // Goes through GetOrCreateNode, so a second call with the same name on one page sets the
        // same line again and adds none.
        IKCDBNode* line = Page()->GetOrCreateNode(("effect/line/" + name).c_str());
        line->SetString("command", command);
        line->SetString("param/id", id);
        line->SetLong("sys/lifetime", 0);
    }
    // Hands over the log and leaves it empty. Called without using the result, it discards the
    // lines of the setup, so that the next check sees one update alone.
    Log Taken() {
        Log taken;
        taken.swap(director->log);
        return taken;
    }
};

TEST_F(ReconcileTest, EffectLinesRunInTheTreesOrderWithThePlayersPageBeforeTheListIsRead) {
    // The names are out of order on purpose and mix digits with letters, so the order of adding,
    // of numbers and of bytes can be told apart.
    for (const char* name : {"2", "10", "1", "b", "a"}) Line(name, "probe", std::string("id") + name);
    std::vector<std::string> treeOrder;
    // The expected order is read from the tree itself, so the test holds whatever order the tree
    // keeps.
    Page()->FindNode("effect/line")->ForEachNode([&](IKCDBNode* line) { treeOrder.emplace_back(line->GetName()); });
    Update();
    EXPECT_EQ(director->lines, treeOrder);
    EXPECT_EQ(director->pages, std::vector<IKCDBNode*>(treeOrder.size(), player->GetPageNode()));
    // Every id the lines registered was made in the same update.
    EXPECT_EQ(TableIds(), (std::vector<std::string>{"id1", "id10", "id2", "ida", "idb"}));
}

TEST_F(ReconcileTest, AnIdRegisteredAndStoppedByOneLineIsNotMadeAndItsOlderEffectEnds) {
    Register("x", "probe");
    Update();
    NextPage();
    Taken();
    Line("1", "probe", "x");
    Line("2", "stop", "x");
    Update();
    // No "make x" appears: the list is read after both lines have run, and by then x is gone from
    // it. Only the effect of the previous page is left to end.
    EXPECT_EQ(Taken(), Log{"end x"});
    EXPECT_TRUE(TableIds().empty());
}

TEST_F(ReconcileTest, TheSameIdOnTwoPagesInARowEndsTheFirstAndMakesASecondInItsPlace) {
    Register("a", "probe");
    Register("z", "probe");
    Update();
    KLibScEffect* first = Effect("a");
    NextPage();
    Register("a", "probe");
    Taken();
    Update();
    // The new registration went to the end of the list.
    EXPECT_EQ(Taken(), (Log{"configure z 1", "end a", "make a", "configure a 0"}));
    EXPECT_NE(Effect("a"), first);
    EXPECT_EQ(TableIds(), (std::vector<std::string>{"a", "z"}));
}

TEST_F(ReconcileTest, AnEffectRunsOnItsPageAndEndsInTheUpdateOfThePageThatStopsIt) {
    Register("a", "probe");
    Update();
    NextPageUpdate();
    // The second update configures the same effect again with the raised lifetime and makes
    // nothing.
    EXPECT_EQ(Taken(), (Log{"make a", "configure a 0", "configure a 1"}));
    NextPage();
    Line("1", "stop", "a");
    Update();
    EXPECT_EQ(Taken(), Log{"end a"});
    EXPECT_EQ(Effect("a"), nullptr);
}

TEST_F(ReconcileTest, StoppedAndRegisteredAgainByOneLineTheRunningEffectIsEndedAndMadeFresh) {
    Register("a", "probe");
    Update();
    NextPageUpdate();
    NextPage();
    Taken();
    Line("1", "stop", "a");
    Line("2", "probe", "a");
    Update();
    // The list holds a again when it is read, but with lifetime 0. That alone marks it as new, so
    // the running effect is not carried on.
    EXPECT_EQ(Taken(), (Log{"end a", "make a", "configure a 0"}));
}

TEST_F(ReconcileTest, EffectsEndedInOneUpdateEndInByteOrderOfTheirIds) {
    // "\x82\xa0" (a double-byte letter) sorts after every single-byte id.
    for (const char* id : {"b", "\x82\xa0", "a", "ab", "B"}) Register(id, "probe");
    Update();
    NextPage();
    for (const char* id : {"b", "\x82\xa0", "a", "ab", "B"}) Unregister(id);
    Taken();
    Update();
    // "B" precedes "a" because capitals have lower byte values, and "a" precedes "ab" as its
    // prefix. Bytes compare as unsigned, otherwise 0x82 would be negative and come first.
    EXPECT_EQ(Taken(), (Log{"end B", "end a", "end ab", "end b", "end \x82\xa0"}));
}

struct UnknownCommandCase {
    const char* name;
    const char* command;
};

class UnknownCommandTest : public ReconcileTest, public ::testing::WithParamInterface<UnknownCommandCase> {};

TEST_P(UnknownCommandTest, GivesNoEffectNoEntryAndIsTriedAgainEveryUpdate) {
    Register("u", GetParam().command);
    Update();
    NextPageUpdate();
    NextPageUpdate();
    // A failed attempt leaves no entry in the table, so the next update finds nothing running and
    // tries again, even though the lifetime has grown past 0.
    EXPECT_EQ(Taken(), (Log{"make u", "make u", "make u"}));
    EXPECT_TRUE(TableIds().empty());
    // The registration itself stays in the player's list. Only the effect is missing.
    EXPECT_NE(Node("u"), nullptr);
}

// Command words match exactly, so "Shake" is not "shake".
INSTANTIATE_TEST_SUITE_P(Commands, UnknownCommandTest,
                         ::testing::Values(UnknownCommandCase{"Empty", ""}, UnknownCommandCase{"Capital", "Shake"},
                                           UnknownCommandCase{"Stop", "se_stop"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReconcileTest, AnEntryWhoseNewEffectCannotBeMadeLeavesTheTable) {
    Register("a", "probe");
    Update();
    NextPage();
    // The capital letter makes this a word that neither the probe director nor the real factory
    // knows.
    Register("a", "Probe");
    Taken();
    Update();
    // The old effect ends before the new one is tried, so a failure leaves nothing to fall back on
    // and the entry has to go.
    EXPECT_EQ(Taken(), (Log{"end a", "make a"}));
    EXPECT_TRUE(TableIds().empty());
}

TEST_F(ReconcileTest, AbsentLifetimeAndCommandReadAsZeroAndEmptyAndAreCreated) {
    // Put into the tree directly and not through the player, so the node has neither a command nor
    // a lifetime.
    IKCDBNode* bare = Page()->GetOrCreateNode("effect/continual/bare");
    Update();
    EXPECT_EQ(Taken(), Log{"make bare"});
    // Reading the absent command has stored an empty text in the node, so the value now exists.
    ASSERT_NE(bare->GetData("command"), nullptr);
    EXPECT_STREQ(bare->GetString("command"), "");

    // A running effect whose node lost its lifetime is registered anew.
    Register("a", "probe");
    Update();
    // A missing lifetime reads as 0, which looks the same as a new registration.
    Node("a")->RemoveData("sys/lifetime");
    Taken();
    Update();
    EXPECT_EQ(Taken(), (Log{"make bare", "end a", "make a", "configure a 0"}));
    ASSERT_NE(Node("a")->GetData("sys/lifetime"), nullptr);
}

// --- The real effects ---

using RealEffectsTest = ContinualEffectsFixture<>;

TEST_F(RealEffectsTest, TheFactoryMakesTheClassOfEachCommandWord) {
    struct Case {
        const char* command;
        bool se, shake, mute;
    };
    for (const Case& c : {Case{"se", true, false, false}, Case{"se_loop", true, false, false},
                          Case{"shake", false, true, false}, Case{"se_auto_mute", false, false, true},
                          Case{"SE", false, false, false},
                          Case{"se ", false, false, false}}) {
        ref_ptr<IKCDBNode> node = klib_scenario::NewSettingsNode();
        node->SetString("command", c.command);
        ref_ptr<KLibScEffect> effect = director->MakeContinualEffect(node.Get());
        // A cast of a null effect is null too, so a word the factory refuses fails all three
        // checks without a case of its own.
        EXPECT_EQ(dynamic_cast<Effect_Se*>(effect.Get()) != nullptr, c.se) << c.command;
        EXPECT_EQ(dynamic_cast<Effect_ShakeLayer*>(effect.Get()) != nullptr, c.shake) << c.command;
        EXPECT_EQ(dynamic_cast<SEAutoFader*>(effect.Get()) != nullptr, c.mute) << c.command;
    }
    EXPECT_FALSE(director->MakeContinualEffect(nullptr));
}

TEST_F(RealEffectsTest, AMadeEffectKnowsItsCommandAndDirectorAndHangsUnderTheSceneSprite) {
    Register("s", "shake", {{"id", "s"}, {"time", "0"}});
    Update();
    KLibScEffect* effect = Effect("s");
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetCommand(), "shake");
    EXPECT_EQ(effect->GetDirector(), director.Get());
    Frame();
    // Checked only after a frame has run, unlike the command and the director, which are set once
    // the update returns.
    EXPECT_EQ(effect->GetParent(), static_cast<KLibJob*>(director->GetSceneSprite()));
}

TEST_F(RealEffectsTest, StoppingTheDirectorEmptiesTheTableAndUnlinksItsEffects) {
    // The recording manager plays only the files listed here. Otherwise PlayFile would fail and
    // there would be no sound to stop.
    sounds->files.insert("se/rain.ogg");
    Register("rain", "se_loop", {{"file", "rain.ogg"}});
    Update();
    Frames(2);
    // The test's own reference keeps the effect alive once the table lets it go, so its director
    // link can still be read.
    ref_ptr<KLibScEffect> kept = director->GetContinualEffects().at("rain").effect;
    director->Stop();
    EXPECT_TRUE(TableIds().empty());
    EXPECT_EQ(kept->GetDirector(), nullptr);
    Frame();
    // Leaving the tree stopped the sound.
    EXPECT_EQ(sounds->stops, std::vector<std::int32_t>{0});
}

}  // namespace
