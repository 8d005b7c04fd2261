// The module drag payload's bytes, read and written without a display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workbench/shell/LibraryDragObject.h"

TEST(DragPayload, WritesNameZeroPaddedAndTypeLittleEndian)
{
    // The record is 504 bytes: a 500-byte name field, then a 4-byte type. Type 2 becomes bytes 2,
    // 0, 0, 0.
    const auto record = encodeModuleSpec({"Mono Volume", 2});
    ASSERT_EQ(record.size(), 504u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data()), 11), "Mono Volume");
    for (std::size_t i = 11; i < 500; ++i)
        ASSERT_EQ(record[i], 0) << "byte " << i;
    EXPECT_EQ(record[500], 2);
    EXPECT_EQ(record[501], 0);
    EXPECT_EQ(record[502], 0);
    EXPECT_EQ(record[503], 0);

    // Two's complement: -2 writes 0xFE first and 0xFF in the top byte.
    const auto negative = encodeModuleSpec({"x", -2});
    EXPECT_EQ(negative[500], 0xFE);
    EXPECT_EQ(negative[503], 0xFF);
}

TEST(DragPayload, RoundTripsAndCutsLongNames)
{
    struct Case
    {
        std::string name;
        int typeId;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"Stereo Delay", 20, "Stereo Delay"},
        {"/home/me/User Effects/Wide.pub", 20002, "/home/me/User Effects/Wide.pub"},
        {"Signal routing", 20003, "Signal routing"},
        {"", 20003, ""},
        {std::string(499, 'a'), 7, std::string(499, 'a')},
        {std::string(600, 'b'), 7, std::string(499, 'b')},
    };
    for (const auto& c : cases)
    {
        const auto record = encodeModuleSpec({c.name, c.typeId});
        EXPECT_EQ(record[499], 0) << "the record always keeps its terminating zero";
        const auto spec = decodeModuleSpec(record.data(), record.size());
        ASSERT_TRUE(spec.has_value());
        EXPECT_EQ(spec->name, c.expected);
        EXPECT_EQ(spec->typeId, c.typeId);
    }
}

TEST(DragPayload, RefusesPayloadsOfAnotherSizeAndStopsAtTheNameField)
{
    // Only exactly 504 bytes decode. 100 and 505 bytes are both refused, and so is a null pointer.
    std::vector<std::uint8_t> shortPayload(100, 'x');
    EXPECT_FALSE(decodeModuleSpec(shortPayload.data(), shortPayload.size()).has_value());
    std::vector<std::uint8_t> longPayload(505, 'x');
    EXPECT_FALSE(decodeModuleSpec(longPayload.data(), longPayload.size()).has_value());
    EXPECT_FALSE(decodeModuleSpec(nullptr, 504).has_value());

    // A record without any zero byte in its name field: the name stops at 499 characters.
    std::vector<std::uint8_t> unterminated(504, 'y');
    // Even with no zero anywhere, the name never runs into the type bytes.
    const auto spec = decodeModuleSpec(unterminated.data(), unterminated.size());
    ASSERT_TRUE(spec.has_value());
    EXPECT_EQ(spec->name, std::string(499, 'y'));
}
