// The history screen's voice replay: a page's voice as a queue of steps that
// sound one after another. Steps are separated by "|" in the voice text; the
// files of one step (joined by "＠") start together. Once per frame, as soon
// as no voice of the director's voice manager sounds, the next step is handed
// to it; when the queue is empty and everything has ended the job takes
// itself out of the tree. The screen job hangs it in only while it plays.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "kernel/job.h"

class KLibScDirector;
class KLibScVoiceMng;

// What the replay asks of a voice manager; the director's manager by
// default, a recording fake in tests.
class HistoryVoiceOutput {
public:
    virtual ~HistoryVoiceOutput() = default;
    virtual void Play(const char* files, const char* speakers, std::int32_t volume, std::int32_t channel) = 0;
    virtual void Start(std::int32_t channel) = 0;
    virtual void Stop(std::int32_t channel, std::uint32_t fadeMs) = 0;
    virtual bool IsPlaying(std::int32_t channel) = 0;
};

class HistoryVoiceJob : public KLibJob {
public:
    struct Step {
        std::string files;
        std::string speakers;
        std::int32_t volume = 0;
    };

    // The director is borrowed; it reaches the voice manager.
    explicit HistoryVoiceJob(KLibScDirector* director);
    // Stops every voice (while the link stands) and empties the queue.
    ~HistoryVoiceJob() override;

    // Every voice of the manager stops at once; the queue stays.
    void Stop();
    // Stops every voice and replaces the queue with the steps of the texts:
    // speaker step k goes with voice step k, the last speaker step with the
    // voice steps beyond it.
    void SetVoices(const std::string& files, const std::string& speakers, std::int32_t volume);
    // The link to the director is cut: no step starts any more, and Stop
    // stops nothing.
    void ClearDirector();

    void OnActivate() override {}
    void Exec() override;
    void KillThread() override {}

    const std::deque<Step>& GetSteps() const { return m_steps; }
    bool IsLinked() const { return m_director != nullptr; }

protected:
    // The manager the replay talks to; null while the link is cut or the
    // director has none.
    virtual HistoryVoiceOutput* GetVoiceOutput();

private:
    // The director's voice manager behind the replay's calls.
    class ManagerOutput final : public HistoryVoiceOutput {
    public:
        void Play(const char* files, const char* speakers, std::int32_t volume, std::int32_t channel) override;
        void Start(std::int32_t channel) override;
        void Stop(std::int32_t channel, std::uint32_t fadeMs) override;
        bool IsPlaying(std::int32_t channel) override;
        KLibScVoiceMng* manager = nullptr;
    };

    std::deque<Step> m_steps;
    KLibScDirector* m_director;
    ManagerOutput m_managerOutput;
};

// The text split at every separator: empty fields kept, at least one element.
std::vector<std::string> SplitHistoryList(const std::string& text, const std::string& separator);
