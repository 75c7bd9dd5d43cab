// A new file written below a folder without following any symbolic link on
// the way: for unpacking outside data into a folder, where a link left there
// (by someone else, or by an earlier unpack) must never redirect a write to a
// file outside it. The folder named as the root is taken as given.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class FileBeneath {
public:
    enum class Status {
        Created,
        // A component below the root is a symbolic link (or the file is not
        // a regular file): nothing was written.
        Refused,
        // The OS refused; `detail` holds its reason.
        Failed,
    };
    struct Outcome {
        std::unique_ptr<FileBeneath> file;  // set when Created
        Status status = Status::Failed;
        // Refused: the components up to the one in the way, "/"-joined (CP932).
        // Failed: the OS's reason (UTF-8).
        std::string detail;
    };

    // Opens root/components[0]/…/components[n-1] for writing, made empty,
    // creating the missing folders below the root. The components are CP932
    // names without separators; the root (CP932) must be a folder.
    static Outcome Create(std::string_view cp932Root, const std::vector<std::string>& cp932Components);

    ~FileBeneath();
    FileBeneath(const FileBeneath&) = delete;
    FileBeneath& operator=(const FileBeneath&) = delete;

    // False when not every byte was written.
    bool Write(const void* source, std::size_t n);
    // Waits until the data has reached the disk and closes; false when that,
    // or any write before it, failed.
    bool Close();

private:
    explicit FileBeneath(int descriptor) : m_descriptor(descriptor) {}

    int m_descriptor;
    bool m_failed = false;
};

}  // namespace platform
