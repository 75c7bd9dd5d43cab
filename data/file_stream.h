// A stream over a buffered file on disk.
#pragma once

#include <memory>
#include <string>

#include "data/stream.h"
#include "kernel/unknown.h"
#include "platform/files/file.h"

class KLibFileStream : public KLibCounted<IKStream> {
public:
    KLibFileStream() = default;
    // Opens at once; IsOpen tells whether it worked.
    KLibFileStream(const char* path, const char* mode);
    ~KLibFileStream() override;

    std::uint32_t Read(void* destination, std::uint32_t n) override;
    std::uint32_t Write(const void* source, std::uint32_t n) override;
    // The position read back afterwards; 0 without a file.
    std::uint32_t Seek(std::uint32_t position) override;
    // The end position; the current position is kept.
    std::uint32_t GetSize() override;
    std::uint32_t Tell() override;

    // Closes any open file first, also when the new one fails to open. The
    // engine opens with "rb" and "wb"; "rb" opens as OpenRegular does.
    virtual bool Open(const char* path, const char* mode);
    // Opens an existing regular file for reading, never waiting on what the
    // path names: a FIFO, a device or a folder does not open. Closes any
    // open file first.
    bool OpenRegular(const char* path);
    // The same for a path the caller made canonical (in the OS's form) and
    // checked: that very file opens, nothing put in its place since
    // (platform::File::OpenCheckedRegularForReading). The stream's path is
    // `path`, as the caller named the file.
    bool OpenCheckedRegular(const std::string& canonicalOsPath, const char* path);
    virtual void Close();
    virtual bool IsOpen();
    virtual const std::string& GetPath();
    // Without a file, flushes every open file of the process.
    virtual void Flush();

    // Writes the buffered data through to the disk and closes the file; true
    // only when every write since opening reached it.
    bool CommitAndClose();

private:
    std::string m_path;
    std::unique_ptr<platform::File> m_file;
};
