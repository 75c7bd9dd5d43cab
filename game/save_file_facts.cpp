/*
 * Turns the records of the save file enumerators into plain AvgSaveFileFacts. Every route goes
 * through ShellFactsOf, so validity and dates are read alike everywhere. The visitors receive a
 * temporary record and must copy what they want to keep.
 */
#include "game/save_file_facts.h"

#include "platform/files/file_facts.h"
#include "scenario/save_file_enum.h"

AvgSaveFileFacts ShellFactsOf(AVGSaveFileInfo& save) {
    AvgSaveFileFacts facts;
    facts.valid = save.IsValid();
    facts.path = save.GetPath();
    // An invalid record keeps its path, while date, time and name stay at zero or empty.
    if (!facts.valid) return facts;
    const platform::LocalDateTime& date = save.GetFileDate().Calendar();
    facts.date = {date.year, date.month, date.day, date.hour, date.minute, date.second};
    facts.fileTime = platform::GetFileFacts(facts.path).lastWriteTime;
    facts.gameName = save.GetGameName();
    return facts;
}

void ForEachNormalSave(const AvgSaveFileVisitor& visit) {
    AVGNormalSaveFileEnum files;
    files.ForEach([&visit](AVGSaveFileInfo& save) { visit(ShellFactsOf(save)); });
}

void ForEachQuickSave(const AvgSaveFileVisitor& visit) {
    AVGQuickSaveFileEnum files;
    files.ForEach([&visit](AVGSaveFileInfo& save) { visit(ShellFactsOf(save)); });
}

void ForEachAutoSave(const char* kind, const AvgSaveFileVisitor& visit) {
    AVGAutoSaveFileEnum files(kind && *kind ? kind : nullptr);
    files.ForEach([&visit](AVGSaveFileInfo& save) { visit(ShellFactsOf(save)); });
}

AvgSaveFileFacts GetSaveFileFacts(const char* path) {
    AVGSaveFileInfo save(path ? path : "");
    return ShellFactsOf(save);
}

AvgSaveFileFacts FindFirstAutoSave(const char* kind) {
    AvgSaveFileFacts first;
    bool found = false;
    ForEachAutoSave(kind, [&](const AvgSaveFileFacts& facts) {
        // The visitor returns nothing and so cannot end the enumeration; once a valid save is
        // found, the remaining ones are passed over.
        if (found || !facts.valid) return;
        first = facts;
        found = true;
    });
    return first;
}
