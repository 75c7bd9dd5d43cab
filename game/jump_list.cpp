/*
 * Holds the jump list as an in-memory model, a map from category to items beside a separate list
 * of category names in order of first use, and turns it into groups for the platform backend only
 * in Commit. Prepare makes that backend and empties the model, so it has to come before the items
 * are added and before Commit. The edits in between touch the model alone. The same object owns
 * the receiving end of the command channel, which the constructor opens and which does not depend
 * on Prepare. Before Windows 7 m_available stays false, and edits, command reads and commits do
 * nothing.
 */
#include "game/jump_list.h"

#include <algorithm>

#include "game/app_class.h"
#include "kernel/app_entry.h"
#include "kernel/os_version.h"
#include "kernel/startup_tables.h"
#include "platform/desktop/command_channel.h"
#include "platform/text/cp932.h"
#include "platform/files/file_copy.h"
#include "platform/desktop/jump_list.h"

namespace {

// Category names and titles fit the shell's buffers of 256 UTF-16 units.
constexpr std::size_t kLongestTitle = 255;
// Commit passes on only whether an item's iconFile is empty, not this name.
constexpr char kStockIconFile[] = "shell32.dll";

// Each UTF-16 unit from 0x80 up becomes one '_', so a surrogate pair gives two. The constructor's
// window class and Prepare's appId both come through here and therefore stay identical.
std::string AsciiOf(const std::u16string& text) {
    std::string ascii;
    for (char16_t c : text) ascii += c < 0x80 ? static_cast<char>(c) : '_';
    return ascii;
}

}  // namespace

AvgJumpList::AvgJumpList(const std::u16string& appId)
    : m_available(OSVersionInfo().IsWindows7OrLater()), m_appId(appId) {
    if (!m_available) return;
    platform::SetApplicationWindowClass(AsciiOf(m_appId));
    // Only the instance that holds the lock may take the channel over from
    // one that ended; an unguarded instance serves none.
    if (HoldsInstanceLock()) {
        m_channel = std::make_unique<platform::CommandChannelServer>();
        // A channel that cannot listen is dropped, so the null checks in HasCommand and
        // ReadCommand cover this case too.
        if (!m_channel->Listen(kCommandMailslot)) m_channel.reset();
    }
}

// Defined here because the header only forward-declares the types its unique_ptr members delete.
AvgJumpList::~AvgJumpList() = default;

void AvgJumpList::SetLauncher(const std::string& name, std::vector<platform::JumpListIcon> icons) {
    m_launcherName = name;
    m_icons = std::move(icons);
}

void AvgJumpList::Prepare() {
    if (!m_available) return;
    m_programPath = platform::ProgramFilePath();
    // Leaves before the backend is made and before the model is cleared; if no earlier Prepare
    // made a backend, Commit then answers E_FAIL.
    if (m_programPath.empty()) return;
    m_workingFolder = platform::CurrentFolder();
    m_backend = platform::MakeJumpListBackend();
    if (m_backend) {
        platform::JumpListLauncher launcher;
        launcher.appId = AsciiOf(m_appId);
        launcher.name = m_launcherName;
        launcher.programPath = m_programPath;
        launcher.workingFolder = m_workingFolder;
        launcher.icons = m_icons;
        m_backend->Prepare(launcher);
    }
    m_categories.clear();
    m_order.clear();
}

bool AvgJumpList::IsServingCommands() const { return m_channel && m_channel->IsListening(); }

bool AvgJumpList::HasCommand() { return m_available && m_channel && m_channel->HasMessage(); }

std::string AvgJumpList::ReadCommand() {
    if (!m_available || !m_channel) return {};
    const std::optional<platform::CommandChannelServer::Received> received = m_channel->Read();
    // A message too long for the read is refused whole, as a failed read.
    if (!received || received->longer) return {};
    return received->text;
}

void AvgJumpList::AddItem(const char* category, const char* title, const char* arguments, std::int32_t iconIndex,
                          std::uint32_t flags) {
    if (!m_available || !category || !title) return;
    // Both texts are converted before the model is touched, so a failure leaves no empty category
    // behind.
    const std::optional<std::u16string> categoryW = platform::Cp932ToUtf16Exact(category, kLongestTitle);
    const std::optional<std::u16string> titleW = platform::Cp932ToUtf16Exact(title, kLongestTitle);
    if (!categoryW || !titleW) return;
    AddItemW(*categoryW, *titleW, arguments, iconIndex, flags);
}

void AvgJumpList::AddItemW(const std::u16string& category, const std::u16string& title, const char* arguments,
                           std::int32_t iconIndex, std::uint32_t flags) {
    if (!m_available) return;
    Item item{title, arguments ? arguments : "", iconIndex, (flags & kJumpListStockIcon) ? kStockIconFile : ""};
    std::vector<Item>& items = m_categories[category];
    const auto sameTitle = [&title](const Item& existing) { return existing.title == title; };
    const bool present = std::any_of(items.begin(), items.end(), sameTitle);
    // Keep is tested first and wins when Replace is set as well.
    if (present && (flags & kJumpListKeep)) return;
    // Every item with the title goes, and the new one does not inherit the old position: replacing
    // A in A, B, C gives B, C, A, or A, B, C with kJumpListFront.
    if (present && (flags & kJumpListReplace)) items.erase(std::remove_if(items.begin(), items.end(), sameTitle), items.end());
    if (flags & kJumpListFront)
        items.insert(items.begin(), std::move(item));
    else
        items.push_back(std::move(item));
    // A category that was removed and is used again is still listed here, so it returns to its old
    // place.
    if (std::find(m_order.begin(), m_order.end(), category) == m_order.end()) m_order.push_back(category);
}

std::int32_t AvgJumpList::RemoveItem(const char* arguments) {
    if (!m_available || !arguments) return 1;
    bool removed = false;
    for (auto& [name, items] : m_categories) {
        const auto before = items.size();
        // Compares the text, not the pointer. A category emptied this way stays in the map and in
        // the order.
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [arguments](const Item& item) { return item.arguments == arguments; }),
                    items.end());
        removed = removed || items.size() != before;
    }
    return removed ? 0 : 1;
}

// Takes out only the first match; AddItemW without Keep or Replace can store the same title twice,
// and the later one then remains.
void AvgJumpList::RemoveItemByTitle(const std::u16string& category, const std::u16string& title) {
    if (!m_available) return;
    const auto found = m_categories.find(category);
    if (found == m_categories.end()) return;
    std::vector<Item>& items = found->second;
    const auto item = std::find_if(items.begin(), items.end(), [&title](const Item& i) { return i.title == title; });
    if (item != items.end()) items.erase(item);
}

void AvgJumpList::RemoveCategory(const char* name) {
    if (!m_available || !name) return;
    if (const std::optional<std::u16string> nameW = platform::Cp932ToUtf16Exact(name, kLongestTitle))
        m_categories.erase(*nameW);
}

bool AvgJumpList::HasItem(const char* category, const char* title) const {
    if (!m_available || !category || !title) return false;
    const std::optional<std::u16string> categoryW = platform::Cp932ToUtf16Exact(category, kLongestTitle);
    const std::optional<std::u16string> titleW = platform::Cp932ToUtf16Exact(title, kLongestTitle);
    if (!categoryW || !titleW) return false;
    // Looks up with find, since operator[] would create the category and cannot be used in a const
    // method.
    const auto found = m_categories.find(*categoryW);
    if (found == m_categories.end()) return false;
    return std::any_of(found->second.begin(), found->second.end(),
                       [&titleW](const Item& item) { return item.title == *titleW; });
}

std::vector<AvgJumpList::Item> AvgJumpList::GetItems(const std::u16string& category) const {
    const auto found = m_categories.find(category);
    return found == m_categories.end() ? std::vector<Item>() : found->second;
}

HRESULT AvgJumpList::Commit() {
    if (!m_available || !m_backend) return E_FAIL;
    std::vector<std::u16string> removed;
    // Has to precede the loop, which leaves out the titles returned in removed.
    m_backend->BeginList(removed);
    std::vector<platform::JumpListGroup> groups;
    for (const std::u16string& name : m_order) {
        platform::JumpListGroup group;
        group.name = name;
        group.userTasks = name == kJumpListTasksW;
        const auto found = m_categories.find(name);
        if (found != m_categories.end()) {
            for (const Item& item : found->second) {
                // Matches by title alone, whatever the category. The item is skipped in this
                // commit but stays in the model.
                if (std::find(removed.begin(), removed.end(), item.title) != removed.end()) continue;
                group.links.push_back({item.title, item.arguments, item.iconIndex, !item.iconFile.empty()});
            }
        }
        // Added even without links, as for a category that RemoveCategory erased but m_order still
        // names.
        groups.push_back(std::move(group));
    }
    if (m_backend->CommitList(groups)) return S_OK;
    LogCommitFailure();
    return E_FAIL;
}

HRESULT AvgJumpList::FinishCommits() {
    // Without a backend nothing was ever committed, so this counts as success, whereas Commit
    // fails in the same state.
    if (!m_available || !m_backend) return S_OK;
    if (m_backend->FinishCommits()) return S_OK;
    LogCommitFailure();
    return E_FAIL;
}

void AvgJumpList::LogCommitFailure() { SystemLog().Printf("×ジャンプリストを保存できませんでした"); }

AvgJumpList* GetJumpList() {
    AppClass* app = GetAppClass();
    return app ? app->GetJumpList() : nullptr;
}
