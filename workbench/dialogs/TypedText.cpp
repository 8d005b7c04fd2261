// Refusals of typed names and descriptions that an effect file cannot keep.
#include "workbench/dialogs/TypedText.h"

#include "engine/EffectFile.h"
#include "services/Messages.h"

namespace
{

constexpr const char* kEndOfDescription = "[EOD]";

bool refuse(const char* message)
{
    showMessage(message, kTypedTextTitle, true);
    return false;
}

} // namespace

bool isStorableName(const std::string& name)
{
    return name.find_first_of("|\r\n") == std::string::npos;
}

bool isStorableFileName(const std::string& fileName)
{
    return fileName.find_first_of("\r\n") == std::string::npos;
}

bool isStorableDescription(const std::string& text)
{
    // Split exactly as the reader will split it: long lines are cut, a CR
    // before the LF and anything after a NUL byte are dropped.
    EffectTextLines lines(text);
    std::string line;
    while (lines.next(line))
        if (line == kEndOfDescription)
            return false;
    return true;
}

bool checkTypedName(const std::string& name)
{
    return isStorableName(name) || refuse(kBadNameMessage);
}

bool checkTypedFileName(const std::string& fileName)
{
    return isStorableFileName(fileName) || refuse(kBadFileNameMessage);
}

bool checkTypedDescription(const std::string& text)
{
    return isStorableDescription(text) || refuse(kBadDescriptionMessage);
}
