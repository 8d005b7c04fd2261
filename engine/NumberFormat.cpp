// Locale-independent number formatting and field scanning.
#include "engine/NumberFormat.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace
{

bool isSpace(char c)
{
    // The same six characters C's isspace accepts in the "C" locale, tested directly so that the
    // process locale cannot change which characters count as white space.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

char lower(char c)
{
    // ASCII-only lowercasing, used to find the exponent letter in either case without consulting
    // the locale.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Infinity and NaN as the C library prints them.
bool appendSpecial(std::string& out, double value)
{
    if (std::isnan(value))
    {
        // The sign of a NaN is kept, so a negative NaN prints as "-nan", as the C library prints
        // it.
        out += std::signbit(value) ? "-nan" : "nan";
        return true;
    }
    if (std::isinf(value))
    {
        out += value < 0 ? "-inf" : "inf";
        return true;
    }
    return false;
}

} // namespace

void appendFixed(std::string& out, double value)
{
    if (appendSpecial(out, value))
        return;
    // The largest double has 309 integer digits.
    char buf[400];
    // Six fixed decimals reproduce "%f": 0.5 gives "0.500000". The largest double needs 309 digits
    // plus a sign, a point and six decimals, which fits in 400 characters.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    if (res.ec != std::errc())
    {
        out += "0.000000";
        return;
    }
    out.append(buf, res.ptr);
}

std::string formatFixed(double value)
{
    std::string s;
    appendFixed(s, value);
    return s;
}

std::string formatGeneral(double value)
{
    std::string s;
    if (appendSpecial(s, value))
        return s;
    char buf[64];
    // Six significant digits in general notation reproduce "%g": 1000000 gives "1e+06" and 0.5
    // gives "0.5".
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    if (res.ec != std::errc())
        return "0";
    return std::string(buf, res.ptr);
}

void appendInt(std::string& out, long long value)
{
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    // Any long long takes at most 20 characters including its sign, so 32 always suffice and the
    // result is not checked.
    out.append(buf, res.ptr);
}

// ---------------------------------------------------------------- FieldScanner

void FieldScanner::skipSpace()
{
    while (mPos < mText.size() && isSpace(mText[mPos]))
        ++mPos;
}

bool FieldScanner::integer(int& out)
{
    // The scan works on a local cursor and stores it in mPos only on success, so a failed field
    // leaves the position unchanged.
    std::size_t p = mPos;
    while (p < mText.size() && isSpace(mText[p]))
        ++p;
    bool negative = false;
    if (p < mText.size() && (mText[p] == '+' || mText[p] == '-'))
        negative = mText[p++] == '-';
    if (p >= mText.size() || !isDigit(mText[p]))
        return false;
    long long v = 0;
    // Accumulation stops once v exceeds INT_MAX + 1 (2147483648), so long long cannot overflow,
    // but the remaining digits are still consumed. Example: "-2147483648" gives v = 2147483648,
    // which is negated to exactly INT_MIN with no clamping; "99999999999" clamps to INT_MAX.
    constexpr long long kLimit = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
    for (; p < mText.size() && isDigit(mText[p]); ++p)
        if (v <= kLimit)
            v = v * 10 + (mText[p] - '0');
    if (negative)
        v = -v;
    if (v > std::numeric_limits<int>::max())
        v = std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        v = std::numeric_limits<int>::min();
    out = static_cast<int>(v);
    mPos = p;
    ++mConverted;
    return true;
}

bool FieldScanner::real(float& out)
{
    // skipSpace moves mPos before success is known, so the starting position is saved in order to
    // restore it on every failure.
    const std::size_t start = mPos;
    skipSpace();
    std::size_t p = mPos;
    bool negative = false;
    if (p < mText.size() && (mText[p] == '+' || mText[p] == '-'))
        negative = mText[p++] == '-';
    const char* first = mText.data() + p;
    const char* last = mText.data() + mText.size();
    // A sign followed by another sign is not a number.
    if (first < last && (*first == '+' || *first == '-'))
    {
        mPos = start;
        return false;
    }
    double v = 0.0;
    auto res = std::from_chars(first, last, v, std::chars_format::general);
    if (res.ec == std::errc::invalid_argument)
    {
        mPos = start;
        return false;
    }
    // from_chars leaves v untouched here, but res.ptr still marks the end of the number. Example:
    // "1e-400" finds "e-" and becomes 0, while "1e400" becomes infinity.
    if (res.ec == std::errc::result_out_of_range)
    {
        // As the C library does: overflow to infinity, underflow to zero.
        // Find the exponent's sign to tell them apart.
        bool tiny = false;
        for (const char* c = first; c < res.ptr; ++c)
            if (lower(*c) == 'e')
            {
                tiny = c + 1 < res.ptr && c[1] == '-';
                break;
            }
        v = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    if (negative)
        v = -v;
    // Single precision, with overflow to infinity as strtof gives.
    if (std::isfinite(v) && std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max()))
        out = v < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    else
        out = static_cast<float>(v);
    mPos = static_cast<std::size_t>(res.ptr - mText.data());
    ++mConverted;
    return true;
}

bool FieldScanner::text(std::string& out)
{
    std::size_t p = mPos;
    // The delimiter is left in place for literal() to consume, and an empty field still counts as
    // converted.
    while (p < mText.size() && mText[p] != '|' && mText[p] != '\n')
        ++p;
    out.assign(mText.substr(mPos, p - mPos));
    mPos = p;
    ++mConverted;
    return true;
}

bool FieldScanner::character(char& out)
{
    // Unlike integer() and real(), no white space is skipped: a blank is returned as the
    // character.
    if (mPos >= mText.size())
        return false;
    out = mText[mPos++];
    ++mConverted;
    return true;
}

bool FieldScanner::literal(char c)
{
    if (mPos >= mText.size() || mText[mPos] != c)
        return false;
    ++mPos;
    return true;
}

bool FieldScanner::rest(std::string& out)
{
    // A start past the end yields an empty rest instead of letting substr throw.
    out.assign(mText.substr(mPos < mText.size() ? mPos : mText.size()));
    mPos = mText.size();
    ++mConverted;
    return true;
}
