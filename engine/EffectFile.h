// Effect files: what the writer, the section readers, saving and opening
// share. The text itself is written and read by CompoundModule (serialize,
// writeSection, readEffectV3/V4/V8); these are the pieces around it.
//
// The text: one record a line, fields separated by "|", first line "V|8".
// It is built with LF line ends; a plain file stores CR LF, an encrypted
// file (".enc") the LF text scrambled byte by byte with a 20-character key.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The version written.
constexpr int kEffectFileVersion = 8;
// A reader takes at most this many characters of a line before its LF.
constexpr std::size_t kMaxEffectLine = 9999;
// The 25 dashes that close a section.
constexpr const char* kSectionSeparator = "-------------------------";
// Canvas position of every module line in an encrypted file.
constexpr int kScrambledPosition = -100;

// The lines of an effect text. Each line ends at its LF (not included) or
// after kMaxEffectLine characters (the rest is the next line); one CR at
// its end is removed, and it ends at a NUL byte as a C string would.
class EffectTextLines
{
  public:
    explicit EffectTextLines(std::string_view text) : mText(text) {}
    // The next line; false at the end of the text.
    bool next(std::string& line);
    void rewind() { mPos = 0; }
    bool atEnd() const { return mPos >= mText.size(); }
    // Where the next line starts in the text.
    std::size_t position() const { return mPos; }

  private:
    std::string_view mText;
    std::size_t mPos = 0;
};

// The first line as a header "V|<version>": false when it is not one.
bool readEffectHeader(std::string_view text, int& version);

class CompoundModule;
// Reads the effect's own section (named after it, or the section given)
// out of a whole effect text with the reader of the version: 3, 4 to 7, or
// any other (8 and up). Versions 0 to 2 read nothing and answer false with
// unsupported set.
bool readEffectText(CompoundModule& fx, const std::string& text, int version, bool& unsupported);
bool readEffectText(CompoundModule& fx, const std::string& text, const std::string& section, int version,
                    bool& unsupported);
// A version the readers take (3 and up, as an unsigned number).
bool isReadableEffectVersion(int version);
// Before an effect replaces the open one: false, with a message naming the
// file, when the file can be read but is no effect file (its first line is
// no header) or holds no effect of the name its file name gives. Files that
// cannot be opened, encrypted ones and old versions answer true: opening
// them tells the user as it always does.
bool checkEffectFileToOpen(const std::string& path);
// The name of the text's first section: the effect's own in any text the
// writer made. Empty when the text has no section line.
std::string firstSectionName(std::string_view text);
// True when the text holds a section of that name; otherwise the user is
// told, as the section reader tells it.
bool checkEffectSection(const std::string& text, const std::string& section);

// The effect name a path gives: the path without its last 4 characters
// (the extension with its dot), after the last "/" or "\\".
std::string effectBaseName(const std::string& path);
// An encrypted effect file: the path's extension is ".enc".
bool isEncryptedEffectPath(const std::string& path);
// Every LF becomes CR LF (the form of a plain effect file).
std::string toCrLf(std::string_view text);

// ---------------------------------------------------------------- scrambling

// The key shipped with the system, used when the setting holds none.
constexpr const char* kDefaultScrambleKey = "Orbenic#Sonadrix2!Zq";
constexpr std::size_t kScrambleKeyLength = 20;
// The machine setting that holds the key both programs scramble with.
constexpr const char* kScrambleKeySetting = "EffectScrambleKey";

// The key in use: the setting's text when it has exactly 20 characters,
// else the shipped key.
std::string effectScrambleKey();
// Byte i becomes NOT((byte + key[i mod 20]) mod 256), and back.
std::string scrambleEffectText(std::string_view text, std::string_view key);
std::string unscrambleEffectText(std::string_view bytes, std::string_view key);
// Encrypted files open in the plug-in only; the workbench refuses them.
bool encryptedEffectsReadable();

// ---------------------------------------------------------------- preset controllers

// A preset entry's MIDI controller as the one-character field of effect
// files and chunks: the raw byte (255 for none), except for the bytes that
// would break the line (0, LF, CR), which are written "~" and the number.
void appendControllerField(std::string& out, int controller);
// Reads such a field: one character is the raw byte; "~" and digits the
// number; anything else its first byte; empty is none (-1).
signed char parseControllerField(std::string_view field);

// ---------------------------------------------------------------- writing files

enum class FileWriteResult
{
    Ok,
    CannotCreate, // no temporary file could be made beside the target
    CannotWrite,  // a write, the flush or the close failed (disk full, quota)
    CannotRename, // the finished file could not replace the target
};

// Writes bytes to a temporary file beside path and renames it over path.
// Every write and the close are checked; on failure the temporary file is
// removed and whatever was at path is left as it was.
FileWriteResult writeFileReplacing(const std::string& path, std::string_view bytes);

// The backup name of an effect file: every ".pub", then every ".pri",
// becomes ".bak".
std::string backupPathFor(const std::string& path);
// Copies the file to its backup name (replacing an older backup). Nothing
// is copied when the backup name is the file's own name, or the file cannot
// be read. True when the copy was made.
bool makeBackupCopy(const std::string& path);
