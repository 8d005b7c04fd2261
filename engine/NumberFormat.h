// Numbers as effect files, chunks and snapshots hold them, independent of
// the process locale: a host may run the plug-in with a decimal comma, and
// the file written there must read the same everywhere.
//
// Formatting follows the C conventions the files were defined with ("%f",
// "%g", "%d"); FieldScanner reads a line field by field the way "%d|%f|..."
// conversions do, counting the fields it converted.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// "%f": fixed notation with six decimals ("0.500000", "-12.000000").
std::string formatFixed(double value);
void appendFixed(std::string& out, double value);
// "%g" with six significant digits ("0.5", "-12", "1e+06").
std::string formatGeneral(double value);
// "%d".
void appendInt(std::string& out, long long value);

// Reads one line from left to right; every step either converts a field and
// moves on, or fails and leaves the position where it was. Conversions stop
// at the first failure, exactly as a scanf format would, and converted()
// counts the successful value fields (literals are not counted).
//
//   FieldScanner s(line);
//   int x = 0, y = 0;
//   s.integer(x) && s.literal('|') && s.integer(y);
//   if (s.converted() >= 2) ...
class FieldScanner
{
  public:
    explicit FieldScanner(std::string_view line) : mText(line) {}

    // "%d": optional white space, an optional sign and at least one digit.
    // Values beyond the int range saturate.
    bool integer(int& out);
    // "%f": optional white space, then a decimal or exponent number,
    // "inf" or "nan" (any case). Out-of-range values become infinity or 0.
    bool real(float& out);
    // A text field: every character up to the next "|" or line end. An
    // empty field converts to "" (so the fields after it keep their places).
    bool text(std::string& out);
    // "%c": the next character, whatever it is.
    bool character(char& out);
    // The next character must be c (not counted).
    bool literal(char c);
    // The rest of the line, possibly empty (counted as one field).
    bool rest(std::string& out);

    int converted() const { return mConverted; }
    bool atEnd() const { return mPos >= mText.size(); }

  private:
    void skipSpace();
    std::string_view mText;
    std::size_t mPos = 0;
    int mConverted = 0;
};
