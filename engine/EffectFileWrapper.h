// ObFileWrapper and DiskImageStore: how effect files are read.
//
// A wrapper reads one file line by line or block by block, either from disk
// or from a memory image of it (the plug-in may be handed an effect that was
// never a file of its own). Wrappers come from the single DiskImageStore,
// which also keeps the memory images by name: a name with an image opens the
// image, any other name opens the disk file of that path.
//
// GUI thread or the plug-in's loading thread; never the audio thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class ObFileWrapper
{
  public:
    // A disk file: opened once for binary reading to take its length, then
    // closed again. Only regular files count as opened (a folder or a pipe
    // cannot hang or confuse a reader).
    explicit ObFileWrapper(std::string path);
    // A memory image: a copy of size bytes; always opened.
    ObFileWrapper(std::string name, const void* data, std::size_t size);
    virtual ~ObFileWrapper(); // closes the file when open
    ObFileWrapper(const ObFileWrapper&) = delete;
    ObFileWrapper& operator=(const ObFileWrapper&) = delete;

    const std::string& getPath() const { return mPath; }
    // The length in bytes taken when the wrapper was made (0 when it could
    // not be opened; saturated at 2^32 - 1).
    uint32_t getSize() const { return mSize; }
    bool isOpened() const { return mOpened; }
    bool isMemory() const { return mMemory; }

    // Opens the file with the C mode ("rb") when it is not open; a memory
    // image goes back to its start.
    void rewind(const char* mode = "rb");
    // Reads at most capacity - 1 bytes, stopping after an LF, into buffer
    // followed by a NUL (the LF and any CR are kept). Null when nothing
    // could be read (end of file, nothing open, no room).
    char* readLine(char* buffer, int capacity);
    // Memory: copies size x count bytes, at most what remains, and answers
    // the bytes copied. Disk: fread's answer (whole items). Nothing open: -1.
    int readBlock(void* buffer, std::size_t size, std::size_t count);
    // Nonzero once the end has been reached; -1 when nothing is open.
    int eof() const;
    void close();

  private:
    std::string mPath;
    uint32_t mSize = 0;
    bool mOpened = false;
    bool mMemory = false;
    // Disk mode.
    std::FILE* mFile = nullptr;
    // Memory mode.
    std::string mImage;
    std::size_t mPos = 0;
    bool mImageOpen = false;
    bool mImageEnd = false;
};

class DiskImageStore
{
  public:
    // The process-wide store, made on first use, never deleted.
    static DiskImageStore* instance();
    virtual ~DiskImageStore() = default;

    // A new wrapper on path (never null): the memory image of that name when
    // one is kept, otherwise the disk file.
    std::unique_ptr<ObFileWrapper> open(const std::string& path);
    // A wrapper over a copy of the bytes, whatever is kept.
    std::unique_ptr<ObFileWrapper> openMemory(const std::string& name, const void* data, std::size_t size);

    // Keeps (or replaces) a memory image under a name; open(name) reads it.
    void addImage(const std::string& name, std::string bytes);
    void removeImage(const std::string& name);
    void clearImages();

  private:
    DiskImageStore() = default;
    std::mutex mMutex;
    std::map<std::string, std::string> mImages;
};
