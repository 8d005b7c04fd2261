// Panel bitmaps and the filmstrip cache.
#include "panel/PanelBitmaps.h"

#include "panel/BmpReader.h"
#include "services/HtmlPage.h"
#include "services/Installation.h"
#include "services/Messages.h"

#include <cstdio>
#include <map>

namespace
{
// Every control graphic read so far, by the name it was asked for. Lives as
// long as the process (as long as the loaded library, in the plug-in).
std::map<std::string, std::shared_ptr<CBitmapEx>>& filmstripCache()
{
    // A function-local static, built on first use, so it does not depend on the order in which
    // statics are initialised.
    static std::map<std::string, std::shared_ptr<CBitmapEx>> cache;
    return cache;
}

// Position of the three frame-count characters counted from the name's end.
constexpr size_t kCountFromEnd = 7;
constexpr size_t kCountDigits = 3;
} // namespace

bool CBitmapEx::loadFromFile(const std::string& path)
{
    // Any ".png" in the path, directory names included, goes to the base class reader.
    if (path.find(".png") != std::string::npos)
        return CBitmap::loadFromFile(path);
    // Cleared before reading, so a failed read leaves neither the old picture nor loadedFromFile
    // set.
    loadedFromFile = false;
    clear();
    std::vector<uint8_t> buffer;
    if (!readWholeFile(path, buffer))
        return false;
    KitImage image;
    if (!decodeBmp(buffer.data(), buffer.size(), image))
        return false;
    setImage(std::move(image));
    setOpaque(true);
    setTransparentColor(kBlackCColor);
    loadedFromFile = true;
    return true;
}

int filmstripFrameCount(const std::string& name)
{
    if (name.size() < kCountFromEnd)
        return 0;
    // "knob-060.bmp" has 12 characters, so the three from index 5, "060", are read.
    std::string digits = name.substr(name.size() - kCountFromEnd, kCountDigits);
    int count = 0;
    // sscanf stops at the first non-digit, so "6x0" gives 6, and it fails on text with no leading
    // number.
    if (std::sscanf(digits.c_str(), "%d", &count) != 1 || count <= 0)
        return 0;
    return count;
}

std::shared_ptr<CBitmapEx> getFilmstripBitmap(const std::string& name, int& frames, int& frameWidth,
                                              int& height)
{
    auto& cache = filmstripCache();
    auto it = cache.find(name);
    if (it != cache.end())
    {
        const auto& bmp = it->second;
        frames = bmp->frames;
        frameWidth = bmp->getWidth() / bmp->frames;
        height = bmp->getHeight();
        return bmp;
    }

    int count = filmstripFrameCount(name);
    if (count <= 0)
    {
        showMessageModeless("Could not extract image count from graphics file\n[" + escapeHtml(name) +
                                "]\nPlease refer to the Sonadrix user manual for correct naming convention.",
                            "Error");
        return nullptr;
    }
    auto bmp = std::make_shared<CBitmapEx>();
    std::string path = findGraphicFile(name);
    // A failed read is not cached, so the file is searched for again on the next call with that
    // name.
    if (path.empty() || !bmp->loadFromFile(path))
        return nullptr;
    // Cache hits read the count back from frames, which is set only here.
    bmp->frames = count;
    bmp->setTransparentColor(kBlackCColor);
    frames = count;
    // Integer division: 2400 pixels over 60 frames gives 40, and any remainder is dropped.
    frameWidth = bmp->getWidth() / count;
    height = bmp->getHeight();
    cache.emplace(name, bmp);
    return bmp;
}

size_t filmstripCacheSize()
{
    return filmstripCache().size();
}
