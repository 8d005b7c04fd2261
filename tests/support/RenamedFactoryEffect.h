// A factory effect as an effect file edited elsewhere leaves it: one of its
// parameters renamed wherever the file names it (its module's row, its place
// on the panel, its presets), in whatever bytes the other program wrote.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace sdxtest
{

// The text of the staged factory effect (a path below "Factory Effects")
// with the parameter named from renamed to, holding the effect under the
// name given (a file holds the effect of its own name). The description's
// words stay.
inline std::string factoryEffectWithParamRenamed(const std::string& effect, const std::string& effectName,
                                                 const std::string& from, const std::string& to)
{
    std::ifstream in(std::filesystem::path(SDX_DATA_STAGE_DIR) / "Factory Effects" / effect,
                     std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    std::istringstream lines(whole.str());
    std::string text;
    int number = 0;
    for (std::string line; std::getline(lines, line); ++number)
    {
        // The effect's own name, on the line after the version.
        if (number == 1 && line.rfind("N|", 0) == 0)
            line = "N|" + effectName;
        // A field of its own: between bars, or first on a preset's line.
        const std::string field = "|" + from + "|";
        for (size_t at = line.find(field); at != std::string::npos; at = line.find(field, at + to.size() + 1))
            line.replace(at + 1, from.size(), to);
        if (line.rfind(from + "|", 0) == 0)
            line.replace(0, from.size(), to);
        text += line + "\n";
    }
    return text;
}

// How many fields of an effect's text read exactly the given text: a
// parameter's name stands on its module's row, on the panel and on each
// preset's line.
inline int fieldsReading(const std::string& effectText, const std::string& field)
{
    std::istringstream lines(effectText);
    int count = 0;
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream fields(line);
        for (std::string f; std::getline(fields, f, '|');)
            count += f == field ? 1 : 0;
    }
    return count;
}

} // namespace sdxtest
