// Effect file text helpers: lines, header, names, scrambling, controllers.
#include "engine/EffectFile.h"

#include "engine/NumberFormat.h"
#include "services/ProcessRole.h"

// ---------------------------------------------------------------- lines

bool EffectTextLines::next(std::string& line)
{
    if (mPos >= mText.size())
        return false;
    const std::size_t start = mPos;
    std::size_t end = start;
    // A line is cut at kMaxEffectLine bytes; the rest comes back from the next call, as the cursor
    // stops at the cut without skipping an LF.
    while (end < mText.size() && mText[end] != '\n' && end - start < kMaxEffectLine)
        ++end;
    std::string_view content = mText.substr(start, end - start);
    mPos = end;
    if (mPos < mText.size() && mText[mPos] == '\n')
        ++mPos; // the LF belongs to this line
    if (!content.empty() && content.back() == '\r')
        content.remove_suffix(1);
    // Read as a C string: a NUL byte ends the line's text.
    const std::size_t nul = content.find('\0');
    if (nul != std::string_view::npos)
        content = content.substr(0, nul);
    line.assign(content);
    return true;
}

bool readEffectHeader(std::string_view text, int& version)
{
    EffectTextLines lines(text);
    std::string first;
    if (!lines.next(first))
        return false;
    FieldScanner s(first);
    std::string tag;
    int v = 0;
    // The chain stops at the first failing field; with two or more conversions and the tag "V", a
    // first line "V|3" sets version to 3, and version is untouched on failure.
    s.text(tag) && s.literal('|') && s.integer(v);
    if (s.converted() < 2 || tag != "V")
        return false;
    version = v;
    return true;
}

std::string firstSectionName(std::string_view text)
{
    EffectTextLines lines(text);
    std::string line;
    while (lines.next(line))
        if (line.rfind("N|", 0) == 0)
            return line.substr(2);
    return {};
}

// ---------------------------------------------------------------- names

std::string effectBaseName(const std::string& path)
{
    // The last four characters are dropped as the extension, then the folder part: "fx/warm.enc"
    // gives "warm"; four characters or fewer give an empty name.
    std::string rest = path.size() > 4 ? path.substr(0, path.size() - 4) : std::string();
    const std::size_t slash = rest.find_last_of("/\\");
    return slash == std::string::npos ? rest : rest.substr(slash + 1);
}

bool isEncryptedEffectPath(const std::string& path)
{
    constexpr std::string_view ext = ".enc";
    if (path.size() <= ext.size() || path.compare(path.size() - ext.size(), ext.size(), ext) != 0)
        return false;
    // The extension of the file itself, not a folder's name ending in ".enc/".
    const char before = path[path.size() - ext.size() - 1];
    // So "a.enc" counts, while ".enc" alone and "fx/.enc" do not.
    return before != '/' && before != '\\';
}

std::string toCrLf(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text)
    {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// ---------------------------------------------------------------- scrambling

std::string scrambleEffectText(std::string_view text, std::string_view key)
{
    std::string out(text.size(), '\0');
    if (key.empty())
        key = kDefaultScrambleKey;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // Each byte is the complement of text byte plus repeating key byte, modulo 256: text 0x41
        // with key 0x10 sums to 0x51 and is stored as 0xAE.
        const unsigned sum =
            static_cast<unsigned char>(text[i]) + static_cast<unsigned char>(key[i % key.size()]);
        out[i] = static_cast<char>(~sum & 0xFFu);
    }
    return out;
}

std::string unscrambleEffectText(std::string_view bytes, std::string_view key)
{
    std::string out(bytes.size(), '\0');
    if (key.empty())
        key = kDefaultScrambleKey;
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        // Complementing restores the sum, and subtracting the same key byte modulo 256 gives the
        // text back: 0xAE, then 0x51, then 0x41.
        const unsigned b = ~static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) & 0xFFu;
        out[i] = static_cast<char>((b - static_cast<unsigned char>(key[i % key.size()])) & 0xFFu);
    }
    return out;
}

bool encryptedEffectsReadable()
{
    return processRole() == ProcessRole::Plugin;
}

// ---------------------------------------------------------------- preset controllers

void appendControllerField(std::string& out, int controller)
{
    // The controller is kept as one byte, so -1 becomes 255; NUL, LF and CR would break the line,
    // so they go out as a tilde and the decimal value, e.g. "~10".
    const auto byte = static_cast<unsigned char>(static_cast<signed char>(controller));
    if (byte == 0 || byte == '\n' || byte == '\r')
    {
        out += '~';
        appendInt(out, byte);
        return;
    }
    out += static_cast<char>(byte);
}

signed char parseControllerField(std::string_view field)
{
    if (field.empty())
        return -1;
    // Longer fields: "~10" gives 10, escapes outside 0 to 127 such as "~200" give -1, and anything
    // else yields its first byte.
    if (field.size() == 1)
        return static_cast<signed char>(field[0]);
    if (field[0] == '~')
    {
        FieldScanner s(field.substr(1));
        int n = 0;
        if (s.integer(n) && s.atEnd())
            return static_cast<signed char>(n >= 0 && n <= 127 ? n : -1);
    }
    return static_cast<signed char>(field[0]);
}
