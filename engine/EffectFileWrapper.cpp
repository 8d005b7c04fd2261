// Line and block reading of effect files, from disk or from memory.
#include "engine/EffectFileWrapper.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <sys/stat.h>

namespace
{

uint32_t saturate32(unsigned long long n)
{
    // Lengths above 32 bits are clamped, so a 5 GiB file reports 4294967295 rather than a wrapped
    // value.
    return n > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                    : static_cast<uint32_t>(n);
}

bool isRegularFile(const std::string& path)
{
    struct stat st
    {
    };
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

// ---------------------------------------------------------------- ObFileWrapper

ObFileWrapper::ObFileWrapper(std::string path) : mPath(std::move(path))
{
    // Unless the path is a regular file that fopen can open, mOpened stays false and the size 0;
    // the file is closed right away and rewind reopens it.
    if (!isRegularFile(mPath))
        return;
    std::FILE* f = std::fopen(mPath.c_str(), "rb");
    if (!f)
        return;
    mOpened = true;
    struct stat st
    {
    };
    // Past the last byte no line is left, so a text ending in LF yields no empty final line.
    if (::fstat(fileno(f), &st) == 0 && st.st_size > 0)
        mSize = saturate32(static_cast<unsigned long long>(st.st_size));
    std::fclose(f);
}

ObFileWrapper::ObFileWrapper(std::string name, const void* data, std::size_t size)
    : mPath(std::move(name)), mOpened(true), mMemory(true)
{
    // Null data or zero size gives an empty image that still counts as opened.
    if (data && size)
        mImage.assign(static_cast<const char*>(data), size);
    mSize = saturate32(mImage.size());
    mImageOpen = true;
}

ObFileWrapper::~ObFileWrapper()
{
    close();
}

void ObFileWrapper::rewind(const char* mode)
{
    if (mMemory)
    {
        mImageOpen = true;
        mPos = 0;
        mImageEnd = false;
        return;
    }
    // A disk file is opened only when it was openable at construction and is not open already; the
    // path is checked as a regular file again first.
    if (mFile || !mOpened)
        return;
    if (!isRegularFile(mPath))
        return;
    mFile = std::fopen(mPath.c_str(), mode ? mode : "rb");
}

char* ObFileWrapper::readLine(char* buffer, int capacity)
{
    if (!buffer || capacity < 2)
        return nullptr;
    if (mMemory)
    {
        if (!mImageOpen || mPos >= mImage.size())
        {
            // Running out of data marks the end only while the image is open.
            mImageEnd = mImageOpen;
            return nullptr;
        }
        const std::size_t room = static_cast<std::size_t>(capacity - 1);
        std::size_t n = 0;
        // Copies until capacity - 1 bytes or an LF, keeping the LF: with capacity 4 and image
        // "ab\ncd" the calls give "ab\n", then "cd" with the end reached.
        while (n < room && mPos < mImage.size())
        {
            const char c = mImage[mPos++];
            buffer[n++] = c;
            if (c == '\n')
                break;
        }
        buffer[n] = '\0';
        if (mPos >= mImage.size())
            mImageEnd = true;
        return buffer;
    }
    if (!mFile)
        return nullptr;
    return std::fgets(buffer, capacity, mFile);
}

int ObFileWrapper::readBlock(void* buffer, std::size_t size, std::size_t count)
{
    if (mMemory)
    {
        if (!mImageOpen)
            return -1;
        if (!buffer || size == 0 || count == 0)
            return 0;
        const std::size_t remaining = mImage.size() - std::min(mPos, mImage.size());
        // Comparing count with remaining / size avoids overflowing size * count: with 10 bytes
        // left, size 4 and count 3, 3 > 2 so all 10 bytes are copied, including part of an item.
        std::size_t want = count > remaining / size ? remaining : size * count;
        want = std::min({want, remaining, static_cast<std::size_t>(std::numeric_limits<int>::max())});
        std::memcpy(buffer, mImage.data() + mPos, want);
        mPos += want;
        if (mPos >= mImage.size())
            mImageEnd = true;
        return static_cast<int>(want);
    }
    if (!mFile)
        return -1;
    if (!buffer || size == 0 || count == 0)
        return 0;
    const std::size_t n = std::fread(buffer, size, count, mFile);
    // Disk mode answers whole items as fread counts them, unlike memory mode's bytes.
    return static_cast<int>(std::min(n, static_cast<std::size_t>(std::numeric_limits<int>::max())));
}

int ObFileWrapper::eof() const
{
    if (mMemory)
    {
        if (!mImageOpen)
            return -1;
        return (mImageEnd || mPos >= mImage.size()) ? 1 : 0;
    }
    if (!mFile)
        return -1;
    return std::feof(mFile) ? 1 : 0;
}

void ObFileWrapper::close()
{
    if (mMemory)
    {
        // Closing an image only marks it closed; the bytes stay, and rewind reopens it at the
        // start.
        mImageOpen = false;
        return;
    }
    if (mFile)
    {
        std::fclose(mFile);
        mFile = nullptr;
    }
}

// ---------------------------------------------------------------- DiskImageStore

DiskImageStore* DiskImageStore::instance()
{
    // Made on first use and kept for the life of the process.
    static DiskImageStore store;
    // A function-local static is built once even under concurrent first calls.
    return &store;
}

std::unique_ptr<ObFileWrapper> DiskImageStore::open(const std::string& path)
{
    {
        // The lock covers only the lookup; the wrapper copies the image, so later removal or
        // replacement does not affect it.
        std::lock_guard<std::mutex> lock(mMutex);
        auto it = mImages.find(path);
        if (it != mImages.end())
            return std::make_unique<ObFileWrapper>(path, it->second.data(), it->second.size());
    }
    return std::make_unique<ObFileWrapper>(path);
}

std::unique_ptr<ObFileWrapper> DiskImageStore::openMemory(const std::string& name, const void* data,
                                                          std::size_t size)
{
    return std::make_unique<ObFileWrapper>(name, data, size);
}

void DiskImageStore::addImage(const std::string& name, std::string bytes)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Adding under an existing name replaces its bytes; wrappers already made keep their copy.
    mImages[name] = std::move(bytes);
}

void DiskImageStore::removeImage(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mImages.erase(name);
}

void DiskImageStore::clearImages()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mImages.clear();
}
