// What the designer may type into names and descriptions. An effect file
// keeps one record a line with its fields separated by "|", and ends a
// description at a line that reads "[EOD]": a name holding "|" or a line
// break, or such a description line, would come back damaged from the
// file. The dialogs refuse them with a clear message before anything is
// written.
#pragma once

#include <string>

// The messages (titled kTypedTextTitle) and their title.
constexpr const char* kTypedTextTitle = "Oops";
constexpr const char* kBadNameMessage = "A name cannot contain \"|\" or a line break.\n"
                                        "Please enter a different name";
constexpr const char* kBadFileNameMessage = "A file name cannot contain a line break.\n"
                                            "Please choose a different file";
constexpr const char* kBadDescriptionMessage =
    "A line of the description cannot read \"[EOD]\": in the effect file that line ends the description.\n"
    "Please change that line";

// No "|", CR or LF.
bool isStorableName(const std::string& name);
// No CR or LF (a file name is the last field of its line, so "|" is fine).
bool isStorableFileName(const std::string& fileName);
// No line, as an effect file reader splits it, that reads "[EOD]".
bool isStorableDescription(const std::string& text);

// The checks above, showing their message (centred, "Oops") when they fail.
bool checkTypedName(const std::string& name);
bool checkTypedFileName(const std::string& fileName);
bool checkTypedDescription(const std::string& text);
