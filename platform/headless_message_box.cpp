/*
 * Answers message boxes without showing any: the caption and text go to stderr, and the default
 * button is returned at once. Each call is also kept in one process-wide list, guarded by a mutex,
 * that can be copied out or cleared.
 */
#include "platform/headless_message_box.h"

#include "platform/cp932.h"

#include <cstdio>
#include <mutex>

namespace platform {
namespace {

struct Record {
    std::mutex mutex;
    std::vector<MessageBoxCall> calls;
};

Record& TheRecord() {
    static Record record;
    return record;
}

}  // namespace

MessageBoxResult HeadlessMessageBoxBackend::Show(void*, const std::string& caption, const std::string& text,
                                                 MessageBoxButtons buttons, MessageBoxResult defaultButton) {
    const std::string line = "[" + Cp932ToUtf8(caption) + "] " + Cp932ToUtf8(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    Record& record = TheRecord();
    std::lock_guard lock(record.mutex);
    // The strings are kept in their CP932 bytes; only the printed line is converted.
    record.calls.push_back({caption, text, buttons, defaultButton});
    return defaultButton;
}

std::vector<MessageBoxCall> RecordedMessageBoxes() {
    Record& record = TheRecord();
    std::lock_guard lock(record.mutex);
    return record.calls;
}

void ClearRecordedMessageBoxes() {
    Record& record = TheRecord();
    std::lock_guard lock(record.mutex);
    record.calls.clear();
}

}  // namespace platform
