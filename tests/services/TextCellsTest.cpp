// What a text field showing a file's text stands for, edited where the
// designer made each change, without a display: the parts left as shown
// keep their bytes, what was typed is taken as typed, what shows always
// reads back as what is kept, and Ctrl+Z takes back one step at a time while
// holding only what the edits took away.
#include "services/TextCells.h"
#include "services/VisibleText.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <utility>
#include <vector>

// Names of their own: the test files of a program are compiled together.
namespace textcellstest
{

std::u32string chars(const std::string& utf8)
{
    std::u32string out;
    for (std::size_t at = 0; at < utf8.size();)
    {
        const unsigned char b = static_cast<unsigned char>(utf8[at]);
        const std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        char32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
        for (std::size_t k = 1; k < n; ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[at + k]) & 0x3F);
        out += c;
        at += n;
    }
    return out;
}

std::string utf8(const std::u32string& text)
{
    std::string out;
    for (char32_t c : text)
    {
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0x800)
            out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        else if (c < 0x10000)
            out += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (c & 0x3F))};
        else
            out += {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                    static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    }
    return out;
}

// One thing done to the field: an edit where the toolkit says it was made,
// a change read from the whole text and the caret after it, a settle (the
// field shown again as its bytes show), a new step (a key pressed), Ctrl+Z.
struct Op
{
    enum Kind
    {
        Edit,
        Follow,
        Settle,
        Step,
        Undo
    } kind;
    std::size_t at = 0, removed = 0;
    std::string typed; // UTF-8; Follow: what the field reads after the change
    std::size_t caret = 0;
};

Op edit(std::size_t at, std::size_t removed, std::string typed)
{
    return {Op::Edit, at, removed, std::move(typed), 0};
}
Op follow(std::string now, std::size_t caret)
{
    return {Op::Follow, 0, 0, std::move(now), caret};
}
const Op kSettle{Op::Settle, 0, 0, {}, 0};
const Op kStep{Op::Step, 0, 0, {}, 0};
const Op kUndo{Op::Undo, 0, 0, {}, 0};

void run(TextCells& cells, const Op& op)
{
    std::size_t caret = op.caret;
    switch (op.kind)
    {
    case Op::Edit:
        cells.edit(op.at, op.removed, chars(op.typed));
        break;
    case Op::Follow:
        cells.follow(chars(op.typed), op.caret);
        break;
    case Op::Settle:
        cells.settle(caret);
        break;
    case Op::Step:
        cells.beginStep();
        break;
    case Op::Undo:
        EXPECT_TRUE(cells.undo(caret));
        break;
    }
}

// After each edit the field is settled, as the field does once the toolkit
// is done with the change: what shows reads back, by VisibleText's one
// reading, as what is kept.
TEST(TextCells, EditsKeepTheBytesLeftAsShownAndTakeTypedTextAsTyped)
{
    const std::string mix = "Mix \xE9\x96"; // shows "Mix \xE9\x96"
    using Form = TextCells::Form;
    struct Case
    {
        const char* what;
        std::string raw;
        std::vector<Op> ops;
        std::string shown; // settled
        std::string bytes;
        Form form = Form::Name;
    };
    const Case cases[] = {
        {"left as shown", mix, {}, "Mix \\xE9\\x96", mix},
        {"appended to", mix, {edit(12, 0, " X")}, "Mix \\xE9\\x96 X", mix + " X"},
        {"typed between two written-out bytes", mix, {edit(8, 0, "-")}, "Mix \\xE9-\\x96", "Mix \xE9-\x96"},
        {"a written-out byte deleted", mix, {edit(8, 4, "")}, "Mix \\xE9", "Mix \xE9"},
        {"a written-out byte cut into", mix, {edit(11, 1, "")}, "Mix \\xE9\\x9", "Mix \xE9\\x9"},
        {"typed into a written-out byte", mix, {edit(10, 0, "A")}, "Mix \\xE9\\\\xA96", "Mix \xE9\\xA96"},
        {"all of it typed over", mix, {edit(0, 12, "Gap")}, "Gap", "Gap"},
        {"typed over with what it showed", "Tim\xE9", {edit(0, 7, "Tim\\xE9")}, "Tim\\\\xE9", "Tim\\xE9"},
        {"a written-out byte typed after the byte",
         "Tim\xE9",
         {edit(7, 0, " \\xE9")},
         "Tim\\xE9 \\\\xE9",
         "Tim\xE9 \\xE9"},
        {"the four characters of the byte typed one at a time before it",
         "a\xE9",
         {edit(1, 0, "\\"), kSettle, edit(3, 0, "x"), kSettle, edit(3, 0, "E"), kSettle, edit(4, 0, "9")},
         "a\\\\xE9\\xE9",
         "a\\xE9\xE9"},
        // The text pasted before the byte reads, with the byte's own first
        // characters, as the byte followed by the text: the caret after the
        // paste says where it went.
        {"\\xE9 pasted just before the byte",
         "a\xE9",
         {follow("a\\xE9\\xE9", 5)},
         "a\\\\xE9\\xE9",
         "a\\xE9\xE9"},
        {"\\xE9 pasted just after the byte",
         "a\xE9",
         {follow("a\\xE9\\xE9", 9)},
         "a\\xE9\\\\xE9",
         "a\xE9\\xE9"},
        // Two backslashes, "c", a backslash, "X41": the first two show as
        // they are, the last doubled; the first three characters deleted
        // leave the doubled one, which is one backslash.
        {"the start of a name with backslashes deleted",
         "\\\\c\\X41",
         {follow("\\\\X41", 0)},
         "\\\\X41",
         "\\X41"},
        {"half of the doubled backslash after it deleted",
         "\\\\c\\X41",
         {follow("\\\\c\\X41", 3)},
         "\\\\cX41",
         "\\\\cX41"},
        {"a backslash typed before a written-out byte", "a\xE9", {edit(1, 0, "\\")}, "a\\\\\\xE9", "a\\\xE9"},
        {"and deleted again once shown doubled",
         "a\xE9",
         {edit(1, 0, "\\"), kSettle, edit(2, 1, "")},
         "a\\xE9",
         "a\xE9"},
        {"and deleted again before", "a\xE9", {edit(1, 0, "\\"), edit(1, 1, "")}, "a\\xE9", "a\xE9"},
        {"a doubled backslash left as shown", "Tim\\xE9", {edit(8, 0, " X")}, "Tim\\\\xE9 X", "Tim\\xE9 X"},
        {"the first half of a doubled backslash deleted", "Tim\\xE9", {edit(3, 1, "")}, "TimxE9", "TimxE9"},
        {"its second half deleted", "Tim\\xE9", {edit(4, 1, "")}, "TimxE9", "TimxE9"},
        {"typed between its halves", "Tim\\xE9", {edit(4, 0, "a")}, "Tim\\a\\\\xE9", "Tim\\a\\xE9"},
        {"one of two written-out bytes deleted, the caret telling nothing",
         "\xE9\xE9",
         {follow("\\xE9", 99)},
         "\\xE9",
         "\xE9"},
        {"a noncharacter typed", "a", {edit(1, 0, "\xEF\xBF\xBE")}, "a\\xEF\\xBF\\xBE", "a\xEF\xBF\xBE"},
        {"a line break typed into a name", "a", {edit(1, 0, "\n")}, "a\\x0A", "a\n"},
        {"a description appended to",
         "one\n\xE9",
         {edit(8, 0, " X")},
         "one\n\\xE9 X",
         "one\n\xE9 X",
         Form::Text},
        {"a line break typed into a description",
         "\xE9",
         {edit(4, 0, "\n")},
         "\\xE9\n",
         "\xE9\n",
         Form::Text},
        {"a number field keeps what is typed", "1", {edit(1, 0, "\\xE9")}, "1\\xE9", "1\\xE9", Form::Typed},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TextCells cells(c.form);
        cells.show(c.raw);
        EXPECT_EQ(cells.bytes(), c.raw);
        for (const Op& op : c.ops)
            run(cells, op);
        std::size_t caret = 0;
        cells.settle(caret);
        EXPECT_EQ(utf8(cells.shown()), c.shown);
        EXPECT_EQ(cells.bytes(), c.bytes);
        if (c.form != Form::Typed)
        {
            EXPECT_EQ(readVisibleText(c.shown), c.bytes);
        }
        // Opened again, the bytes show as they showed.
        TextCells again(c.form);
        again.show(cells.bytes());
        EXPECT_EQ(utf8(again.shown()), c.shown);
    }
}

// Settled, the caret stays beside the same bytes: after the text typed or
// pasted, before what followed it.
TEST(TextCells, SettlingKeepsTheCaretBesideTheSameBytes)
{
    struct Case
    {
        const char* what;
        std::string raw;
        Op op;
        std::size_t caretBefore, caretAfter;
    };
    const Case cases[] = {
        {"\\xE9 pasted before the byte", "a\xE9", follow("a\\xE9\\xE9", 5), 5, 6},
        {"a backslash typed before the byte", "a\xE9", edit(1, 0, "\\"), 2, 3},
        {"a doubled backslash's half deleted", "Tim\\xE9 X", edit(4, 1, ""), 4, 3},
        {"the caret at the end", "a\xE9", edit(1, 0, "\\"), 6, 7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TextCells cells;
        cells.show(c.raw);
        run(cells, c.op);
        std::size_t caret = c.caretBefore;
        EXPECT_TRUE(cells.settle(caret));
        EXPECT_EQ(caret, c.caretAfter);
        EXPECT_FALSE(cells.settle(caret)) << "settled twice";
    }
}

TEST(TextCells, UndoTakesBackOneStepAtATime)
{
    const std::string mix = "Mix \xE9\x96";
    struct Case
    {
        const char* what;
        std::string raw;
        std::vector<Op> ops; // each state shown after a step is checked on the way back
    };
    const Case cases[] = {
        {"a written-out byte cut into", mix, {kStep, edit(11, 1, "")}},
        {"typed one key at a time", mix, {kStep, edit(12, 0, " "), kStep, edit(13, 0, "x")}},
        {"a selection typed over: taken away, then put in, one step",
         mix,
         {kStep, edit(4, 8, ""), edit(4, 0, "Q")}},
        {"a backslash typed before the byte, shown doubled", "a\xE9", {kStep, edit(1, 0, "\\"), kSettle}},
        {"\\xE9 pasted before the byte, then more typed",
         "a\xE9",
         {kStep, follow("a\\xE9\\xE9", 5), kSettle, kStep, edit(10, 0, "!")}},
        {"a doubled backslash deleted, settled after the next key",
         "Tim\\xE9",
         {kStep, edit(3, 1, ""), kStep, edit(0, 0, "Q"), kSettle}},
        {"typed, undone, typed again",
         mix,
         {kStep, edit(12, 0, "x"), kUndo, kStep, edit(12, 0, "y"), kStep, edit(0, 3, "")}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TextCells cells;
        cells.keepHistory(true);
        cells.show(c.raw);
        // What shows and what is kept at the end of each step.
        std::vector<std::pair<std::u32string, std::string>> states{{cells.shown(), cells.bytes()}};
        for (const Op& op : c.ops)
        {
            run(cells, op);
            if (op.kind == Op::Undo)
            {
                states.pop_back();
                EXPECT_EQ(cells.bytes(), states.back().second);
            }
            else if (cells.steps() + 1 > states.size())
                states.push_back({cells.shown(), cells.bytes()});
            else
                states.back() = {cells.shown(), cells.bytes()};
        }
        ASSERT_EQ(cells.steps() + 1, states.size());
        for (std::size_t k = states.size() - 1; k-- > 0;)
        {
            std::size_t caret = 0;
            ASSERT_TRUE(cells.undo(caret));
            EXPECT_EQ(utf8(cells.shown()), utf8(states[k].first)) << "step " << k;
            EXPECT_EQ(cells.bytes(), states[k].second) << "step " << k;
            EXPECT_LE(caret, cells.size());
        }
        std::size_t caret = 0;
        EXPECT_FALSE(cells.undo(caret));
        EXPECT_EQ(cells.bytes(), c.raw);
        EXPECT_EQ(cells.heldCells(), 0u);
    }
}

// The history holds what the edits took away, whatever the length of the
// text: typing a thousand characters into a long description holds nothing
// but the thousand records; a field without Ctrl+Z holds nothing at all.
TEST(TextCells, TheHistoryGrowsWithTheEditsNotWithTheText)
{
    for (const std::size_t length : {40u, 4000u})
        for (const bool history : {false, true})
        {
            SCOPED_TRACE(std::to_string(length) + (history ? " with Ctrl+Z" : " without"));
            std::string raw;
            for (std::size_t k = 0; raw.size() < length; ++k)
                raw += k % 10 == 0 ? "\xE9" : "a";
            TextCells cells(TextCells::Form::Text);
            cells.keepHistory(history);
            cells.show(raw);
            for (std::size_t k = 0; k < 1000; ++k)
            {
                cells.beginStep();
                cells.edit(cells.size(), 0, U"b");
            }
            EXPECT_EQ(cells.heldCells(), 0u);
            EXPECT_EQ(cells.steps(), history ? 1000u : 0u);
            for (std::size_t k = 0; k < 10; ++k)
            {
                cells.beginStep();
                cells.edit(cells.size() - 1, 1, U"");
            }
            EXPECT_EQ(cells.heldCells(), history ? 10u : 0u);
            cells.beginStep();
            cells.edit(0, 8, U"c"); // the first written-out byte and four letters typed over
            EXPECT_EQ(cells.heldCells(), history ? 18u : 0u);
        }
}

// Many random edits of every kind, anywhere (inside written-out bytes and
// doubled backslashes too), settled at once or only after the next one:
// what shows always reads back as what is kept, and Ctrl+Z walks back
// through every state.
TEST(TextCells, WhatShowsAlwaysReadsBackAsWhatIsKept)
{
    std::mt19937 random(78);
    const std::u32string typeable = U"\\\\\\xXE9a0\u00E9\n\uFFFE";
    const std::string bytes = "\\xE9a\xE9\x96\xC3\n\x01";
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n)(random); };
    for (const auto form : {TextCells::Form::Name, TextCells::Form::Text})
        for (int round = 0; round < 40; ++round)
        {
            std::string raw;
            for (std::size_t n = pick(12); n > 0; --n)
                raw += bytes[pick(bytes.size() - 1)];
            TextCells cells(form);
            cells.keepHistory(true);
            cells.show(raw);
            std::vector<std::pair<std::u32string, std::string>> states{{cells.shown(), cells.bytes()}};
            for (int step = 0; step < 60; ++step)
            {
                SCOPED_TRACE(::testing::Message() << "round " << round << ", step " << step << ", showing "
                                                  << utf8(cells.shown()));
                cells.beginStep();
                const std::size_t at = pick(cells.size());
                const std::size_t removed = pick(std::min<std::size_t>(3, cells.size() - at));
                std::u32string typed;
                for (std::size_t n = pick(4); n > 0; --n)
                    typed += typeable[pick(typeable.size() - 1)];
                if (removed == 0 && typed.empty())
                    typed = U"\\";
                if (pick(1) == 0)
                    cells.edit(at, removed, typed);
                else
                {
                    std::u32string now = cells.shown();
                    now.replace(at, removed, typed);
                    cells.follow(now, at + typed.size());
                }
                if (pick(2) > 0)
                {
                    std::size_t caret = at + typed.size();
                    cells.settle(caret);
                    EXPECT_LE(caret, cells.size());
                    EXPECT_EQ(readVisibleText(utf8(cells.shown())), cells.bytes());
                    EXPECT_EQ(cells.shown(), cells.settledShown());
                }
                if (cells.steps() + 1 > states.size())
                    states.push_back({cells.shown(), cells.bytes()});
                else
                    states.back() = {cells.shown(), cells.bytes()};
            }
            std::size_t caret = 0;
            cells.settle(caret);
            EXPECT_EQ(readVisibleText(utf8(cells.shown())), cells.bytes());
            states.back() = {cells.shown(), cells.bytes()};
            for (std::size_t k = states.size() - 1; k-- > 0;)
            {
                ASSERT_TRUE(cells.undo(caret));
                ASSERT_EQ(cells.shown(), states[k].first) << "round " << round << ", back to step " << k;
                ASSERT_EQ(cells.bytes(), states[k].second);
            }
            EXPECT_EQ(cells.bytes(), raw);
        }
}

} // namespace textcellstest
