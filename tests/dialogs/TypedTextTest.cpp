// What names and descriptions the dialogs accept: exactly what an effect
// file can hold and give back.
#include "workbench/dialogs/TypedText.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(TypedText, Names)
{
    struct Case
    {
        std::string name;
        bool storable;
    };
    const Case cases[] = {
        {"Cutoff", true},      {"", true},      {"Gain (dB) & mix", true}, {"L|R", false}, {"|", false},
        {"two\nlines", false}, {"cr\r", false}, {"Ümlaut", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isStorableName(c.name), c.storable) << c.name;
}

TEST(TypedText, FileNamesMayHoldBarsButNoLineBreaks)
{
    EXPECT_TRUE(isStorableFileName("/samples/kick|snare.wav"));
    EXPECT_FALSE(isStorableFileName("/samples/kick\n.wav"));
    EXPECT_FALSE(isStorableFileName("/samples/kick\r.wav"));
}

TEST(TypedText, DescriptionsAreSplitAsTheReaderSplitsThem)
{
    struct Case
    {
        std::string text;
        bool storable;
    };
    const Case cases[] = {
        {"", true},
        {"[EOD]", false},
        {"a\n[EOD]", false},
        {"a\r\n[EOD]\r\nb", false}, // the reader drops the CR
        {"a\n [EOD]", true},
        {"a\n[EOD] ", true},
        {"a\n[eod]", true},
        {std::string(9999, 'x') + "[EOD]", false}, // a cut long line reads "[EOD]" on its own
        {std::string(9998, 'x') + "[EOD]", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isStorableDescription(c.text), c.storable) << c.text.substr(0, 40);
    // The reader ends a line at a NUL byte.
    EXPECT_FALSE(isStorableDescription(std::string("a\n[EOD]\0tail", 12)));
}

} // namespace
