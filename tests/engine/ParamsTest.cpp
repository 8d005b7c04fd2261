// Parameters: formats, parsing, ranges, smoothing, modulation, choices.
#include "TestModules.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

using namespace enginetest;

namespace
{

// A module that creates the parameter under test.
template <class P, class... Args> P* makeParamOn(CompoundModule& fx, Args&&... args)
{
    // Each call adds a new PassM module to fx, so every parameter made here sits on a module of
    // its own and is named "P"; the remaining arguments go unchanged to makeParam.
    auto* m = add<PassM>(fx);
    return m->makeParam<P>("P", std::forward<Args>(args)...);
}

// Keeps every event number it is sent, in order, for tests that check which notifications a
// parameter sends.
struct EventCounter : Observer
{
    std::vector<int> events;
    void update(Observable*, int e) override { events.push_back(e); }
};

TEST(ParamFormat, EveryClassFormatsItsValues)
{
    auto fx = makeEffect();
    // One row per formatted value; precise asks for the fuller form, as the two freq 150 rows show
    // ("150 Hz" against "150.00 Hz").
    struct Case
    {
        const char* what;
        ADspParam* param;
        float value;
        bool precise;
        const char* text;
    };
    auto* plain = makeParamOn<ADspParam>(*fx, -100.0f, 100.0f, 0.0f);
    auto* time = makeParamOn<TimeParam>(*fx, 0.0f, 1000.0f, 0.0f);
    auto* integer = makeParamOn<IntegerParam>(*fx, -10.0f, 10.0f, 0.0f);
    auto* percent = makeParamOn<PercentParam>(*fx, 0.0f, 2.0f, 0.0f);
    auto* freq = makeParamOn<FreqParam>(*fx, 0.0f, 22050.0f, 0.0f);
    auto* vol = makeParamOn<VolParam>(*fx, -96.0f, 48.0f, 0.0f);
    auto* ratio = makeParamOn<RatioParam>(*fx, 0.0f, 1.0f, 1.0f);
    // Time and freq show two decimals below 10, one below 100, then none, and freq switches to kHz
    // at 1000 with two decimals below 10 kHz and one above. For vol, -30 and -12 show one decimal,
    // 10 shows two, -40 and 31 show none. Percent is the share of the range, so 0.5 of 0..2 is
    // 25.0 %; a ratio shows its inverse, 0.25 as 4.0:1.
    const Case cases[] = {
        {"plain", plain, 1.234f, false, "1.23"},
        {"time below 10", time, 9.99f, false, "9.99 ms"},
        {"time 10", time, 10.0f, false, "10.0 ms"},
        {"time 150", time, 150.0f, false, "150 ms"},
        {"integer", integer, 3.0f, false, "3"},
        {"percent of 0..2", percent, 0.5f, false, "25.0 %"},
        {"freq 9.5", freq, 9.5f, false, "9.50 Hz"},
        {"freq 10", freq, 10.0f, false, "10.0 Hz"},
        {"freq 150", freq, 150.0f, false, "150 Hz"},
        {"freq 150 precise", freq, 150.0f, true, "150.00 Hz"},
        {"freq 99.9", freq, 99.9f, false, "99.9 Hz"},
        {"freq 100", freq, 100.0f, false, "100 Hz"},
        {"freq 999", freq, 999.0f, false, "999 Hz"},
        {"freq 1000", freq, 1000.0f, false, "1.00 kHz"},
        {"freq 1500", freq, 1500.0f, false, "1.50 kHz"},
        {"freq 10000", freq, 10000.0f, false, "10.0 kHz"},
        {"freq 12000", freq, 12000.0f, false, "12.0 kHz"},
        {"vol -40", vol, -40.0f, false, "-40"},
        {"vol -30", vol, -30.0f, false, "-30.0"},
        {"vol -12", vol, -12.0f, false, "-12.0"},
        {"vol 10", vol, 10.0f, false, "10.00"},
        {"vol 31", vol, 31.0f, false, "31"},
        {"ratio 0.25", ratio, 0.25f, false, "4.0:1"},
        // A number shown as nothing but zeros has no sign.
        {"integer minus zero", integer, -0.0f, false, "0"},
        {"time minus zero", time, -0.0f, false, "0.00 ms"},
        {"vol just below zero", vol, -0.001f, false, "0.00"},
        {"plain just below zero", plain, -0.004f, false, "0.00"},
        {"plain below zero", plain, -0.006f, false, "-0.01"},
    };
    // valueToText formats the value passed in as that parameter's class would, whatever the
    // parameter itself holds.
    for (const Case& c : cases)
        EXPECT_EQ(c.param->valueToText(c.value, c.precise), c.text) << c.what;
}

TEST(ParamFormat, FormattingIgnoresTheProcessLocale)
{
    // setlocale may reuse the buffer it returns, so the current LC_NUMERIC name is copied into a
    // string before it is changed; a null result falls back to "C".
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    // Where the German locale cannot be set the test is skipped with the locale unchanged.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale installed";
    auto fx = makeEffect();
    auto* p = makeParamOn<ADspParam>(*fx, 0.0f, 10.0f, 0.0f);
    // The German locale writes a decimal comma through the C library's number functions; the text
    // must still come out as 2.50 and "2.5" must still read as 2.5.
    EXPECT_EQ(p->valueToText(2.5f), "2.50");
    EXPECT_FLOAT_EQ(p->textToValue("2.5"), 2.5f);
    // Puts back whatever locale was in force before the test.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// Typed text per class: the number and the class's own unit are read
// whole, or the text is refused with a reason; a refused text is never read
// in part and never moves the value. The same in a locale with a decimal
// comma.
TEST(ParamParse, EveryClassReadsTypedTextWholeOrRefusesIt)
{
    auto fx = makeEffect();
    auto* plain = makeParamOn<ADspParam>(*fx, -100.0f, 100.0f, 0.0f);
    auto* time = makeParamOn<TimeParam>(*fx, 0.0f, 5000.0f, 0.0f);
    auto* integer = makeParamOn<IntegerParam>(*fx, -10.0f, 10.0f, 0.0f);
    auto* percent = makeParamOn<PercentParam>(*fx, 0.0f, 2.0f, 0.0f);
    // Ranges do not limit readTyped: it only reads the text, so "  5  " reads as 5 here below the
    // 20 Hz minimum, and a ratio "0.5" reads as 2, above its range.
    auto* freq = makeParamOn<FreqParam>(*fx, 20.0f, 22050.0f, 1000.0f);
    auto* vol = makeParamOn<VolParam>(*fx, -96.0f, 48.0f, 0.0f);
    auto* ratio = makeParamOn<RatioParam>(*fx, 0.0f, 1.0f, 1.0f);
    // Marks a row whose text must be refused; every other row gives the number its text must read
    // as.
    constexpr std::optional<float> kRefused = std::nullopt;
    struct Case
    {
        const char* what;
        ADspParam* param;
        const char* text;
        std::optional<float> value;
    };
    // A percentage reads as that share of the range, 25 of 0..2 giving 0.5; a ratio reads as the
    // inverse of its first number, "4" and "4.0:1" both giving 0.25; an integer drops its fraction
    // toward zero.
    const Case cases[] = {
        {"plain", plain, "12.5", 12.5f},
        {"plain with blanks and a plus", plain, " +12.5 ", 12.5f},
        {"plain with tabs and line ends around", plain, "\t12.5\r\n", 12.5f},
        {"plain negative exponent", plain, "-1.5e1", -15.0f},
        {"plain leading point", plain, ".5", 0.5f},
        {"plain with a unit it has not", plain, " -3.25 dB", kRefused},
        {"plain nonsense", plain, "abc", kRefused},
        {"plain empty", plain, "", kRefused},
        {"plain blanks only", plain, "   ", kRefused},
        {"plain decimal comma", plain, "2,5", kRefused},
        {"plain two signs", plain, "+-5", kRefused},
        {"plain hexadecimal", plain, "0x10", kRefused},
        {"plain not a number", plain, "nan", kRefused},
        {"plain infinity", plain, "inf", kRefused},
        {"plain number twice", plain, "1 2", kRefused},
        {"time", time, "250", 250.0f},
        {"time in ms", time, "250 ms", 250.0f},
        {"time in MS without a space", time, "2.5MS", 2.5f},
        {"time with blanks around number and unit", time, "  250 ms  ", 250.0f},
        {"time with a blank after the unit", time, "250 ms ", 250.0f},
        {"time with a blank after the number", time, "250 ", 250.0f},
        {"time with blanks inside the unit", time, "250 m s", kRefused},
        {"time in seconds", time, "2 s", kRefused},
        {"integer truncates", integer, "2.7", 2.0f},
        {"integer truncates negative toward zero", integer, "-2.5", -2.0f},
        {"integer with blanks around", integer, "  -3  ", -3.0f},
        {"integer with a letter", integer, "3x", kRefused},
        {"percent", percent, "25", 0.5f},
        {"percent with its sign", percent, "25 %", 0.5f},
        {"percent with its sign close", percent, "25%", 0.5f},
        {"percent with blanks around number and sign", percent, " 25 % ", 0.5f},
        {"percent twice", percent, "25 %%", kRefused},
        {"freq plain number", freq, "440", 440.0f},
        {"freq in Hz", freq, "440 Hz", 440.0f},
        {"freq in hz without a space", freq, "440hz", 440.0f},
        {"freq in kHz", freq, "20.0 kHz", 20000.0f},
        {"freq in kHz without a space", freq, "1.5kHz", 1500.0f},
        {"freq in KHZ", freq, " 1.23 KHZ", 1230.0f},
        {"freq in khz after a tab", freq, "2\tkhz", 2000.0f},
        {"freq with an exponent in kHz", freq, "1e1 kHz", 10000.0f},
        {"freq lone k", freq, "10k", 10000.0f},
        {"freq lone K", freq, "5K", 5000.0f},
        {"freq lone k after a space", freq, "1.5 k", 1500.0f},
        {"freq with blanks around a plain number", freq, "  5  ", 5.0f},
        {"freq with blanks around number and kHz", freq, "  2.5 kHz  ", 2500.0f},
        {"freq with blanks around a lone k", freq, " 10k ", 10000.0f},
        {"freq kHz without a number", freq, "kHz", kRefused},
        {"freq k without a number", freq, "k", kRefused},
        {"freq nonsense", freq, "abc", kRefused},
        {"freq decimal comma", freq, "2,5 kHz", kRefused},
        {"freq half a unit", freq, "10 kh", kRefused},
        {"freq more after the unit", freq, "10kHz5", kRefused},
        {"freq unit twice", freq, "5 Hz Hz", kRefused},
        {"freq k with digits after", freq, "2k5", kRefused},
        {"freq megahertz", freq, "1 MHz", kRefused},
        {"vol", vol, "-6", -6.0f},
        {"vol in dB", vol, "-6 dB", -6.0f},
        {"vol with blanks around number and unit", vol, " -6 dB ", -6.0f},
        {"vol in another unit", vol, "-6 dBFS", kRefused},
        {"ratio 4", ratio, "4", 0.25f},
        {"ratio as shown", ratio, "4.0:1", 0.25f},
        {"ratio with blanks around", ratio, " 4.0:1 ", 0.25f},
        {"ratio below 1:1 reads as it is", ratio, "0.5", 2.0f},
        {"ratio of two numbers", ratio, "4:2", kRefused},
        {"ratio nonsense", ratio, "x", kRefused},
    };
    // Saved as a string for the same reason as in the test above: setlocale may overwrite the name
    // it returned.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    bool german = false;
    // Every case runs once in the C locale and again in German, where the C library reads and
    // writes a decimal comma; a locale that cannot be set is passed over.
    for (const char* locale : {"C", "de_DE.UTF-8"})
    {
        if (!std::setlocale(LC_NUMERIC, locale))
            continue; // no German locale installed: the C locale alone, and the case shows as skipped
        // Becomes true once the German locale has been taken, so the final skip fires only when it
        // never was; locale[0] is 'd' only for de_DE.UTF-8.
        german = german || locale[0] == 'd';
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + " in locale " + locale);
            std::string why;
            // readTyped returns the number read, or nothing plus a reason in why when it refuses
            // the text.
            const std::optional<float> read = c.param->readTyped(c.text, &why);
            // An assertion rather than an expectation, because the checks below dereference read
            // and c.value only when both are set; a mismatch ends the test here.
            ASSERT_EQ(read.has_value(), c.value.has_value())
                << '"' << c.text << "\" reads as " << read.value_or(0);
            // Taken after the read, as the value that refused text must leave in place.
            const float held = c.param->getTargetValue();
            if (read)
            {
                EXPECT_FLOAT_EQ(*read, *c.value);
                // For text read whole, textToValue gives the same number as readTyped.
                EXPECT_FLOAT_EQ(c.param->textToValue(c.text), *c.value);
                continue;
            }
            // Refused: a reason for the user, and the value stays.
            EXPECT_FALSE(why.empty());
            // For refused text, textToValue hands back the value the parameter already holds, and
            // setValueFromText returns false and leaves it as it was.
            EXPECT_FLOAT_EQ(c.param->textToValue(c.text), held);
            EXPECT_FALSE(c.param->setValueFromText(c.text));
            EXPECT_EQ(c.param->getTargetValue(), held);
        }
    }
    // Restores the saved locale before the remaining checks, which run in whatever locale was
    // there before.
    std::setlocale(LC_NUMERIC, saved.c_str());

    // The reason names the text and the form the field takes, and points
    // out a decimal comma.
    std::string why;
    // Each reason quotes the text, says what went wrong and ends with the form this class takes
    // plus examples; a decimal comma gets a sentence of its own, and blank text gets "Nothing was
    // typed." in place of a quote.
    EXPECT_FALSE(freq->readTyped("2,5 kHz", &why));
    EXPECT_EQ(why, "\"2,5 kHz\" cannot be read: decimals follow a point, not a comma. Type a frequency in "
                   "hertz, or in kilohertz with k or kHz (for example 440, 440 Hz, 2.5k or 2.5 kHz).");
    EXPECT_FALSE(time->readTyped(" ", &why));
    EXPECT_EQ(why, "Nothing was typed. Type a time in milliseconds (for example 250 or 250 ms).");
    EXPECT_FALSE(ratio->readTyped("x", &why));
    EXPECT_EQ(why, "\"x\" cannot be read. Type a ratio (for example 4 or 4:1).");
    // Read whole, the value goes in.
    EXPECT_TRUE(freq->setValueFromText("5k"));
    // Read whole, "5k" moves the target to 5000.
    EXPECT_EQ(freq->getTargetValue(), 5000.0f);
    // The skip comes last so every check above has still run in the C locale; it only marks the
    // test as skipped.
    if (!german)
        GTEST_SKIP() << "no German locale installed (read in the C locale alone)";
}

// What a parameter shows reads back as the value shown, to the precision
// shown, across every format band of every numeric class: a dialog fills its
// fields with these texts and reads them back.
TEST(ParamParse, EveryShownValueReadsBackToThePrecisionShown)
{
    auto fx = makeEffect();
    auto* plain = makeParamOn<ADspParam>(*fx, -100.0f, 100.0f, 0.0f);
    auto* time = makeParamOn<TimeParam>(*fx, 0.0f, 5000.0f, 0.0f);
    auto* integer = makeParamOn<IntegerParam>(*fx, -10.0f, 10.0f, 0.0f);
    auto* percent = makeParamOn<PercentParam>(*fx, -1.0f, 3.0f, 0.0f);
    auto* freq = makeParamOn<FreqParam>(*fx, 0.0f, 22050.0f, 0.0f);
    auto* vol = makeParamOn<VolParam>(*fx, -96.0f, 48.0f, 0.0f);
    auto* ratio = makeParamOn<RatioParam>(*fx, 0.01f, 1.0f, 0.5f);
    // Each of these maps a value to the number its text shows: the same number, kilohertz, the
    // share of -1..3 as a percentage (0 shows as 25), or the inverse of a ratio (0.5 shows as 2).
    const auto same = [](float x) { return double(x); };
    const auto kilo = [](float x) { return double(x) / 1000.0; };
    const auto share = [](float x) { return (double(x) + 1.0) * 100.0 / 4.0; }; // of -1 .. 3
    const auto inverse = [](float x) { return 1.0 / double(x); };
    struct Band
    {
        const char* what;
        ADspParam* param;
        bool precise;
        float from, to;                     // the values tried: from, to and 97 in between
        std::function<double(float)> shown; // the number the text shows for a value
        int decimals;                       // how many it shows
    };
    // Each band stays inside one run of decimals, so one tolerance serves all its values; the ends
    // sit just inside each edge, such as 9.99 below 10 and 99.9 below 100.
    const Band bands[] = {
        {"plain", plain, false, -100.0f, 100.0f, same, 2},
        {"time below 10", time, false, 0.0f, 9.99f, same, 2},
        {"time below 100", time, false, 10.0f, 99.9f, same, 1},
        {"time from 100", time, false, 100.0f, 5000.0f, same, 0},
        {"integer", integer, false, -10.0f, 10.0f, same, 0},
        {"percent", percent, false, -1.0f, 3.0f, share, 1},
        {"freq below 10", freq, false, 0.0f, 9.99f, same, 2},
        {"freq below 100", freq, false, 10.0f, 99.9f, same, 1},
        {"freq below 1000", freq, false, 100.0f, 999.0f, same, 0},
        {"freq in kHz below 10000", freq, false, 1000.0f, 9990.0f, kilo, 2},
        {"freq in kHz from 10000", freq, false, 10000.0f, 22050.0f, kilo, 1},
        {"freq precise", freq, true, 0.0f, 22050.0f, same, 2},
        {"vol below -30", vol, false, -96.0f, -31.0f, same, 0},
        {"vol below -10", vol, false, -30.0f, -10.1f, same, 1},
        {"vol -10 to 10", vol, false, -10.0f, 10.0f, same, 2},
        {"vol above 10", vol, false, 10.1f, 30.0f, same, 1},
        {"vol above 30", vol, false, 31.0f, 48.0f, same, 0},
        {"ratio", ratio, false, 0.01f, 1.0f, inverse, 1},
    };
    // 98 steps give 99 values: from, to and 97 evenly spaced between them.
    constexpr int kSteps = 98;
    for (const Band& b : bands)
    {
        int wrong = 0;
        std::string first;
        for (int i = 0; i <= kSteps; ++i)
        {
            // In the time band 10..99.9, step 49 gives 10 + 89.9 * 49 / 98, about 54.95.
            const float x = b.from + (b.to - b.from) * float(i) / float(kSteps);
            const std::string text = b.param->valueToText(x, b.precise);
            const float back = b.param->textToValue(text.c_str());
            // Half a unit of the last digit shown, and what a float holds of it.
            const double tolerance = std::pow(10.0, -b.decimals) * 0.5 + std::fabs(b.shown(x)) * 1e-6;
            // For two decimals and a shown 5.0 the tolerance is 0.005 plus 0.000005; wrong++ == 0
            // holds only on the first failure, so only that one is written out.
            if (!(std::fabs(b.shown(back) - b.shown(x)) <= tolerance) && wrong++ == 0)
                first =
                    std::to_string(x) + " shows \"" + text + "\" and reads back as " + std::to_string(back);
        }
        // One expectation per band, giving how many of its 99 values failed and the first of them.
        EXPECT_EQ(wrong, 0) << b.what << ", first " << first;
    }
}

// A typed value outside what the parameter takes is refused, naming the
// limits as the parameter shows them, and moves nothing: the value must lie
// within the range, an end of the range within the limits the parameter was
// built with. What the message names as a limit, typed back, is that limit.
TEST(ParamParse, TypedValuesOutsideWhatTheParameterTakesAreRefused)
{
    // readTypedValue checks the number against the current range, readTypedBound against the
    // limits the parameter was built with; both refuse with the ends written as valueToText shows
    // them.
    auto fx = makeEffect();
    // Built for 20 Hz .. 12.35 kHz (named "12.4 kHz"), narrowed to 800 Hz .. 12 kHz.
    auto* freq = makeParamOn<FreqParam>(*fx, 20.0f, 12350.0f, 1000.0f);
    // Only the range narrows; the limits stay 20 Hz and 12.35 kHz, as the bound rows show.
    freq->setRange(800.0f, 12000.0f);
    auto* time = makeParamOn<TimeParam>(*fx, 0.0f, 10000.0f, 100.0f);
    auto* vol = makeParamOn<VolParam>(*fx, -96.0f, 30.0f, 0.0f);
    auto* integer = makeParamOn<IntegerParam>(*fx, 1.0f, 16.0f, 8.0f);
    auto* percent = makeParamOn<PercentParam>(*fx, 0.0f, 2.0f, 1.0f);
    auto* ratio = makeParamOn<RatioParam>(*fx, 0.01f, 1.0f, 0.5f);
    // Built from 1 down to 0.01; a value between the two ends is taken as in the rising range.
    auto* reversed = makeParamOn<RatioParam>(*fx, 1.0f, 0.01f, 0.5f);
    constexpr std::optional<float> kRefused = std::nullopt;
    struct Case
    {
        const char* what;
        ADspParam* param;
        bool bound; // an end of the range, else the value
        const char* text;
        std::optional<float> value;
        const char* why; // when refused
    };
    // Integers are truncated before the check, so "0.9" becomes 0, below 1, while "16.9" becomes
    // 16; a percentage is checked as its share, so 150 % of 0..2 is 3, past 2. Text that rounds to
    // a named limit is that limit: "12.4 kHz" reads as 12350.
    const Case cases[] = {
        {"a value inside the range", freq, false, "2k", 2000.0f, ""},
        {"a value above the range", freq, false, "50000", kRefused,
         "\"50000\" is out of range. Type a value from 800 Hz to 12.0 kHz."},
        {"a value below the range but inside the limits", freq, false, "500", kRefused,
         "\"500\" is out of range. Type a value from 800 Hz to 12.0 kHz."},
        {"a value with blanks at the range's end", freq, false, "  12 kHz  ", 12000.0f, ""},
        {"an end below the limits", freq, true, "  5  ", kRefused,
         "\"  5  \" is out of range. Type a value from 20.0 Hz to 12.4 kHz."},
        {"an end outside the range but inside the limits", freq, true, "500", 500.0f, ""},
        {"an end above the limits", freq, true, "50000", kRefused,
         "\"50000\" is out of range. Type a value from 20.0 Hz to 12.4 kHz."},
        {"the upper limit as the message names it", freq, true, "12.4 kHz", 12350.0f, ""},
        {"a time too long", time, false, "20000", kRefused,
         "\"20000\" is out of range. Type a value from 0.00 ms to 10000 ms."},
        {"a negative time", time, false, "-3 ms", kRefused,
         "\"-3 ms\" is out of range. Type a value from 0.00 ms to 10000 ms."},
        {"a time at the limit with blanks", time, false, " 10000 ms ", 10000.0f, ""},
        {"a level too high", vol, false, "100", kRefused,
         "\"100\" is out of range. Type a value from -96 to 30.0."},
        {"a whole number below the range once truncated", integer, false, "0.9", kRefused,
         "\"0.9\" is out of range. Type a value from 1 to 16."},
        {"a whole number inside once truncated", integer, false, "16.9", 16.0f, ""},
        {"a percentage past the range", percent, false, "150 %", kRefused,
         "\"150 %\" is out of range. Type a value from 0.0 % to 100.0 %."},
        {"a ratio below 1:1", ratio, false, "0.5", kRefused,
         "\"0.5\" is out of range. Type a value from 100.0:1 to 1.0:1."},
        {"a ratio of nothing", ratio, false, "0", kRefused,
         "\"0\" is out of range. Type a value from 100.0:1 to 1.0:1."},
        {"a ratio inside", ratio, false, "4:1", 0.25f, ""},
        {"a ratio inside a reversed range", reversed, false, "4:1", 0.25f, ""},
        {"a ratio past a reversed range", reversed, false, "200", kRefused,
         "\"200\" is out of range. Type a value from 100.0:1 to 1.0:1."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string why;
        // bound picks which of the two checks each row makes.
        const std::optional<float> read =
            c.bound ? c.param->readTypedBound(c.text, &why) : c.param->readTypedValue(c.text, &why);
        ASSERT_EQ(read.has_value(), c.value.has_value())
            << '"' << c.text << "\" reads as " << read.value_or(0);
        if (read)
        {
            EXPECT_FLOAT_EQ(*read, *c.value);
            continue;
        }
        EXPECT_EQ(why, c.why);
        // An end is only read here, never set, so the setValueFromText checks below apply to
        // values alone.
        if (c.bound)
            continue;
        // Set as typed, nothing moves and the same reason comes back.
        const float held = c.param->getTargetValue();
        std::string again;
        // setValueFromText returns false and hands back the same reason through its second
        // argument.
        EXPECT_FALSE(c.param->setValueFromText(c.text, &again));
        EXPECT_EQ(again, c.why);
        EXPECT_EQ(c.param->getTargetValue(), held);
    }
    // Text that cannot be read keeps its own reason.
    std::string why;
    // Text that cannot be read is refused as unreadable even when its number would also be out of
    // range; rfind at position 0 checks only that why begins with this prefix.
    EXPECT_FALSE(freq->readTypedValue("50 kHz!", &why));
    EXPECT_EQ(why.rfind("\"50 kHz!\" cannot be read.", 0), 0u) << why;
    // Set by anything but typing, a value stays clamped as before.
    time->setValue(20000.0f);
    EXPECT_EQ(time->getTargetValue(), 10000.0f);
    freq->setMin(5.0f);
    EXPECT_EQ(freq->getMin(), 20.0f);
}

// Every end a refusal names, typed back exactly as the message shows it, is
// taken: as a value (the range's ends) and as an end of the range (the
// limits the parameter was built with), for every numeric class, with the
// ends just either side of where its format changes, where the shown number
// is rounded past the end it names ("100.0 Hz" for 99.96 Hz).
TEST(ParamParse, EveryEndARefusalNamesIsTakenTypedBack)
{
    // Which parameter class each row builds; Share also narrows the range, so the values named and
    // the ends named differ.
    enum Kind
    {
        Plain,
        Time,
        Whole,
        Share, // of a narrower range than the limits
        Freq,
        Vol,
        Ratio,
    };
    struct Case
    {
        const char* what;
        Kind kind;
        float end;          // tried as the low end, then as the high end
        float below, above; // the other end in each case
    };
    // The other end in each pair lies far from every format edge, so only the end under test
    // decides how the messages round.
    const Case cases[] = {
        {"plain", Plain, -0.004f, -100.0f, 100.0f},
        {"time near 10 ms", Time, 9.996f, 0.0f, 5000.0f},
        {"time past 10 ms", Time, 10.04f, 0.0f, 5000.0f},
        {"time near 100 ms", Time, 99.96f, 0.0f, 5000.0f},
        {"time past 100 ms", Time, 100.4f, 0.0f, 5000.0f},
        {"whole number rounded up", Whole, 15.6f, -100.0f, 100.0f},
        {"whole number just below zero", Whole, -0.4f, -100.0f, 100.0f},
        {"share of the range", Share, 0.5f, 0.0f, 1.0f},
        {"freq near 10 Hz", Freq, 9.996f, 1.0f, 20000.0f},
        {"freq past 10 Hz", Freq, 10.04f, 1.0f, 20000.0f},
        {"freq near 100 Hz", Freq, 99.96f, 1.0f, 20000.0f},
        {"freq past 100 Hz", Freq, 100.4f, 1.0f, 20000.0f},
        {"freq near 1 kHz", Freq, 999.6f, 1.0f, 20000.0f},
        {"freq past 1 kHz", Freq, 1000.4f, 1.0f, 20000.0f},
        {"freq near 10 kHz", Freq, 9999.6f, 1.0f, 20000.0f},
        {"freq past 10 kHz", Freq, 10004.0f, 1.0f, 20000.0f},
        {"vol below -30 dB", Vol, -30.04f, -96.0f, 48.0f},
        {"vol above -30 dB", Vol, -29.96f, -96.0f, 48.0f},
        {"vol below -10 dB", Vol, -10.004f, -96.0f, 48.0f},
        {"vol above -10 dB", Vol, -9.996f, -96.0f, 48.0f},
        {"vol below 10 dB", Vol, 9.996f, -96.0f, 48.0f},
        {"vol above 10 dB", Vol, 10.004f, -96.0f, 48.0f},
        {"vol below 30 dB", Vol, 29.96f, -96.0f, 48.0f},
        {"vol above 30 dB", Vol, 30.04f, -96.0f, 48.0f},
        {"ratio near 100:1", Ratio, 0.010004f, 0.005f, 1.0f},
        {"ratio near 1:1", Ratio, 0.99996f, 0.005f, 1.0f},
    };
    // "... Type a value from <low> to <high>." split into its two ends.
    const auto namedEnds = [](const std::string& why)
    {
        // Returns an empty pair when the message lacks either marker or its final point; from "...
        // from 800 Hz to 12.0 kHz." it returns "800 Hz" and "12.0 kHz", where to + 4 skips " to "
        // and the length leaves off that and the point.
        const std::string from = "Type a value from ";
        const size_t at = why.find(from);
        const size_t to = why.find(" to ", at);
        if (at == std::string::npos || to == std::string::npos || why.back() != '.')
            return std::pair<std::string, std::string>{};
        return std::pair{why.substr(at + from.size(), to - at - from.size()),
                         why.substr(to + 4, why.size() - to - 5)};
    };
    for (const Case& c : cases)
        for (const auto& [lo, hi] : {std::pair{c.below, c.end}, std::pair{c.end, c.above}})
        {
            SCOPED_TRACE(std::string(c.what) + " in " + std::to_string(lo) + " .. " + std::to_string(hi));
            // A new effect per pair, so no range or limit carries over from an earlier run.
            auto fx = makeEffect();
            ADspParam* p = nullptr;
            switch (c.kind)
            {
            case Plain:
                // Every class starts its value at the low end, inside the range.
                p = makeParamOn<ADspParam>(*fx, lo, hi, lo);
                break;
            case Time:
                p = makeParamOn<TimeParam>(*fx, lo, hi, lo);
                break;
            case Whole:
                p = makeParamOn<IntegerParam>(*fx, lo, hi, lo);
                break;
            case Share:
                p = makeParamOn<PercentParam>(*fx, lo, hi, lo);
                // Narrows to 10 % .. 70 % of the span between the limits, so a value must fall in
                // the narrow range while an end may reach the full limits.
                p->setRange(lo + (hi - lo) * 0.1f, lo + (hi - lo) * 0.7f);
                break;
            case Freq:
                p = makeParamOn<FreqParam>(*fx, lo, hi, lo);
                break;
            case Vol:
                p = makeParamOn<VolParam>(*fx, lo, hi, lo);
                break;
            case Ratio:
                p = makeParamOn<RatioParam>(*fx, lo, hi, lo);
                break;
            }
            // The same parameter is checked twice: first as a value against its range, then as an
            // end against its limits.
            for (const bool bound : {false, true})
            {
                const auto read = [&](const std::string& text, std::string* why) {
                    return bound ? p->readTypedBound(text.c_str(), why)
                                 : p->readTypedValue(text.c_str(), why);
                };
                std::string why;
                // 1e30 lies past every range and limit used here, so each read refuses and names
                // both ends; low comes back empty only when the message lacks the expected form.
                ASSERT_FALSE(read("1e30", &why)) << (bound ? "a far end" : "a far value");
                const auto [low, high] = namedEnds(why);
                ASSERT_FALSE(low.empty()) << why;
                // Each end, typed exactly as the message names it, must then be read without
                // refusal.
                for (const std::string& named : {low, high})
                {
                    std::string again;
                    EXPECT_TRUE(read(named, &again))
                        << (bound ? "end " : "value ") << '"' << named << "\" refused: " << again;
                }
            }
        }
}

// A value typed together with a new range is read with that range (a
// percentage is a share of it) and refused outside it, the refusal naming
// its ends as the parameter will show them; nothing is clamped.
TEST(ParamParse, AValueTypedForANewRangeIsReadWithIt)
{
    // readTypedValueFor reads against the min and max it is given rather than the parameter's own
    // range: the share, the refusal and the ends the message names all follow that range.
    auto fx = makeEffect();
    auto* share = makeParamOn<PercentParam>(*fx, 0.0f, 1.0f, 0.2f);
    auto* freq = makeParamOn<FreqParam>(*fx, 20.0f, 20000.0f, 1000.0f);
    // Built for 0 .. 1, narrowed to 0.5 .. 1 (its own low end above its limit).
    auto* upper = makeParamOn<PercentParam>(*fx, 0.0f, 1.0f, 0.75f);
    upper->setRange(0.5f, 1.0f);
    // Built falling, from 1 down to 0.
    auto* falling = makeParamOn<PercentParam>(*fx, 1.0f, 0.0f, 0.5f);
    constexpr std::optional<float> kRefused = std::nullopt;
    struct Case
    {
        const char* what;
        ADspParam* param;
        float min, max; // the new range
        const char* text;
        std::optional<float> value;
        const char* why;
    };
    // 80 % of 0..0.5 is 0.4, and 50 % of 0.5..1 counts from 0.5, giving 0.75. "100.04 %" of 0.5..1
    // comes to about 1.0002 but shows as the top, 100.0 %, so it reads as 1. On the range from 0.8
    // down to 0, 50 % lands on 0.4.
    const Case cases[] = {
        {"a share of a narrowed range", share, 0.0f, 0.5f, "80 %", 0.4f, ""},
        {"a share of a raised range", share, 0.5f, 1.0f, "50 %", 0.75f, ""},
        {"a share past a widened range", share, 0.0f, 1.0f, "150 %", kRefused,
         "\"150 %\" is out of range. Type a value from 0.0 % to 100.0 %."},
        // The low end moved: a share counts from the new low end, and the
        // ends a refusal names, typed back, are the new range's.
        {"a share past a raised range", share, 0.5f, 1.0f, "120 %", kRefused,
         "\"120 %\" is out of range. Type a value from 0.0 % to 100.0 %."},
        {"a share below a raised range", share, 0.5f, 1.0f, "-10 %", kRefused,
         "\"-10 %\" is out of range. Type a value from 0.0 % to 100.0 %."},
        {"the top of a raised range as named", share, 0.5f, 1.0f, "100.0 %", 1.0f, ""},
        {"the foot of a raised range as named", share, 0.5f, 1.0f, "0.0 %", 0.5f, ""},
        {"just past a raised range, shown as its top", share, 0.5f, 1.0f, "100.04 %", 1.0f, ""},
        {"a share of a range lowered below its own", upper, 0.0f, 1.0f, "25 %", 0.25f, ""},
        {"a share past a range lowered below its own", upper, 0.0f, 1.0f, "150 %", kRefused,
         "\"150 %\" is out of range. Type a value from 0.0 % to 100.0 %."},
        {"a share past a range raised inside its own", upper, 0.75f, 1.0f, "120 %", kRefused,
         "\"120 %\" is out of range. Type a value from 0.0 % to 100.0 %."},
        {"a share of a falling range with its low end moved", falling, 0.8f, 0.0f, "50 %", 0.4f, ""},
        {"a share past a falling range with its low end moved", falling, 0.8f, 0.0f, "120 %", kRefused,
         "\"120 %\" is out of range. Type a value from 100.0 % to 0.0 %."},
        {"a frequency inside the new range", freq, 2000.0f, 4000.0f, "3k", 3000.0f, ""},
        {"a frequency outside the new range", freq, 2000.0f, 4000.0f, "1k", kRefused,
         "\"1k\" is out of range. Type a value from 2.00 kHz to 4.00 kHz."},
    };
    share->setRange(0.0f, 0.5f); // the range a dialog loaded, "150 %" of it is 0.75
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string why;
        const std::optional<float> read = c.param->readTypedValueFor(c.text, c.min, c.max, &why);
        EXPECT_EQ(read.has_value(), c.value.has_value()) << read.value_or(0);
        // Both branches are skipped when has_value disagreed, which the check above has already
        // reported.
        if (read && c.value)
        {
            EXPECT_FLOAT_EQ(*read, *c.value);
        }
        else if (!read)
        {
            EXPECT_EQ(why, c.why);
        }
    }
}

// A whole-number parameter takes one rule for what it is given, typed,
// set, stored or turned on a knob: truncation toward zero (what stored files
// have always read as).
TEST(IntegerParam, TypedSetStoredAndKnobValuesFollowOneRule)
{
    // One parameter per route, so each holds only the value its own route gave it.
    auto fx = makeEffect();
    auto* typed = makeParamOn<IntegerParam>(*fx, -10.0f, 10.0f, 0.0f);
    auto* set = makeParamOn<IntegerParam>(*fx, -10.0f, 10.0f, 0.0f);
    auto* stored = makeParamOn<IntegerParam>(*fx, -10.0f, 10.0f, 0.0f);
    auto* knob = makeParamOn<IntegerParam>(*fx, -10.0f, 10.0f, 0.0f);
    struct Case
    {
        const char* text;
        float given;
        float whole;
    };
    // Truncation toward zero: -2.7 and -2.5 both give -2, -0.5 gives 0 and -9.75 gives -9; none is
    // rounded away from zero.
    const Case cases[] = {
        {"-2.5", -2.5f, -2.0f}, {"-2.7", -2.7f, -2.0f}, {"-0.5", -0.5f, 0.0f},
        {"2.5", 2.5f, 2.0f},    {"2.7", 2.7f, 2.0f},    {"-9.75", -9.75f, -9.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(typed->setValueFromText(c.text));
        set->setValue(c.given);
        stored->storeValue(c.given);
        // The knob route goes to a normalised position and back, and must still land on the
        // truncated whole number.
        knob->setNormalised(knob->toNormalised(c.given));
        for (IntegerParam* p : {typed, set, stored, knob})
        {
            EXPECT_EQ(p->getTargetValue(), c.whole);
            EXPECT_EQ(p->formatValue(), p->valueToText(c.whole)); // "-0.5" shows as 0, not "-0"
        }
    }
}

TEST(ParamRange, ClampingHandlesBothOrders)
{
    auto fx = makeEffect();
    struct Case
    {
        float min, max, set, stored;
    };
    // With min 10 and max 0 the range still covers 0..10: 12 clamps to 10, -3 to 0, and 4 is kept.
    const Case cases[] = {
        {0.0f, 10.0f, 12.0f, 10.0f}, {0.0f, 10.0f, -1.0f, 0.0f},
        {10.0f, 0.0f, 12.0f, 10.0f}, // reversed range
        {10.0f, 0.0f, -3.0f, 0.0f},  {10.0f, 0.0f, 4.0f, 4.0f},
    };
    for (const Case& c : cases)
    {
        // A new parameter per case, built at its min, on the same effect.
        auto* p = makeParamOn<ADspParam>(*fx, c.min, c.max, c.min);
        p->setValue(c.set);
        EXPECT_FLOAT_EQ(p->getValue(0), c.stored) << c.min << ".." << c.max << " set " << c.set;
    }
}

TEST(ParamRange, NarrowingStaysInsideTheLimits)
{
    auto fx = makeEffect();
    auto* p = makeParamOn<ADspParam>(*fx, -100.0f, 100.0f, 50.0f);
    // Narrowing pulls the value from 50 down to the new top, 30; setMin and setMax then stop at
    // the built limits, -100 and 100.
    p->setRange(-30.0f, 30.0f);
    EXPECT_FLOAT_EQ(p->getMin(), -30.0f);
    EXPECT_FLOAT_EQ(p->getMax(), 30.0f);
    EXPECT_FLOAT_EQ(p->getValue(0), 30.0f);
    p->setMin(-200.0f);
    EXPECT_FLOAT_EQ(p->getMin(), -100.0f);
    p->setMax(500.0f);
    EXPECT_FLOAT_EQ(p->getMax(), 100.0f);
}

TEST(ParamRange, BoundsFromOutsideTheClassLimitsAreKeptInside)
{
    auto fx = makeEffect();
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        float min, max, value; // applied in this order
        float wantMin, wantMax, wantValue;
    };
    // Limits -100..100; the value set last is clamped to what the range became.
    const Case cases[] = {
        {"a minimum above the maximum limit", 3000.0f, 0.0f, -6.0f, 100.0f, 0.0f, 0.0f},
        {"a maximum below the minimum limit", -60.0f, -3000.0f, -6.0f, -60.0f, -100.0f, -60.0f},
        {"huge bounds and value", 1e30f, 1e30f, 1e30f, 100.0f, 100.0f, 100.0f},
        {"infinite bounds", -inf, inf, inf, -100.0f, 100.0f, 100.0f},
        {"bounds that are no numbers", nan, nan, 5.0f, -100.0f, 100.0f, 5.0f},
        {"a reversed range inside the limits", 20.0f, -20.0f, 30.0f, 20.0f, -20.0f, 20.0f},
    };
    for (const Case& c : cases)
    {
        // Each case starts fresh at -100..100. A minimum of 3000 stops at 100, the maximum then
        // set to 0 makes the reversed 100..0, and -6 clamps to 0; a NaN bound leaves that end
        // where it was, so 5 is kept.
        auto* p = makeParamOn<VolParam>(*fx, -100.0f, 100.0f, 0.0f);
        p->setMin(c.min);
        p->setMax(c.max);
        p->setValue(c.value);
        EXPECT_FLOAT_EQ(p->getMin(), c.wantMin) << c.what;
        EXPECT_FLOAT_EQ(p->getMax(), c.wantMax) << c.what;
        EXPECT_FLOAT_EQ(p->getValue(0), c.wantValue) << c.what;
    }
}

TEST(ParamRange, NoValueEverBecomesNonFinite)
{
    auto fx = makeEffect();
    constexpr float big = std::numeric_limits<float>::max();
    // The widest range a class allows: the whole float range (user controls).
    auto* wide = makeParamOn<ADspParam>(*fx, -big, big, 0.0f);
    auto* narrow = makeParamOn<ADspParam>(*fx, -60.0f, 0.0f, -6.0f);
    // Assigns controller 7 before the loop; the controller rows assign it again themselves, since
    // narrow has no controller until then.
    wide->setMidiController(7);
    // The width of -max..max is twice the float maximum, more than a float holds, so the
    // normalised and controller rows on wide are where infinity could arise; every row must still
    // leave value, target and normalised value finite.
    const std::pair<const char*, std::function<void(ADspParam*)>> sets[] = {
        {"NaN", [](ADspParam* p) { p->setValue(std::numeric_limits<float>::quiet_NaN()); }},
        {"+inf", [](ADspParam* p) { p->setValue(std::numeric_limits<float>::infinity()); }},
        {"normalised 0", [](ADspParam* p) { p->setNormalised(0.0f); }},
        {"normalised 0.5", [](ADspParam* p) { p->setNormalised(0.5f); }},
        {"normalised NaN", [](ADspParam* p) { p->setNormalised(std::numeric_limits<float>::quiet_NaN()); }},
        {"controller 0", [](ADspParam* p) { p->setMidiController(7), p->midiControlChange(7, 0); }},
        {"controller 64", [](ADspParam* p) { p->setMidiController(7), p->midiControlChange(7, 64); }},
    };
    for (ADspParam* p : {wide, narrow})
        for (const auto& [what, set] : sets)
        {
            set(p);
            EXPECT_TRUE(std::isfinite(p->getValue(0))) << what;
            EXPECT_TRUE(std::isfinite(p->getTargetValue())) << what;
            EXPECT_TRUE(std::isfinite(p->getNormalisedValue())) << what;
        }
    // A value that is no number takes the minimum.
    narrow->setValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(narrow->getValue(0), -60.0f);
}

TEST(ParamRange, ZeroWidthRangeGivesZeroNotNan)
{
    auto fx = makeEffect();
    // Built with min and max both 5, so the normalised position has no width to divide by and must
    // come out as 0; the percentage then shows 0.0 %.
    auto* p = makeParamOn<ADspParam>(*fx, 5.0f, 5.0f, 5.0f);
    auto* percent = makeParamOn<PercentParam>(*fx, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(p->getNormalised(0), 0.0f);
    EXPECT_EQ(p->getNormalisedValue(), 0.0f);
    EXPECT_EQ(percent->formatValue(), "0.0 %");
}

// A plain and an integer parameter, each watched.
class ParamValue : public ::testing::Test
{
  protected:
    // Attaching happens here, after every member has been built.
    void SetUp() override
    {
        p->attach(&ep);
        i->attach(&ei);
    }
    // Declared ahead of fx, so these are destroyed after it, since members go in reverse order.
    EventCounter ep, ei; // outlive the effect they watch
    std::unique_ptr<CompoundModule> fx = makeEffect();
    // p runs 0..10 and starts at 3, so the first test sets the value it already holds.
    ADspParam* p = makeParamOn<ADspParam>(*fx, 0.0f, 10.0f, 3.0f);
    IntegerParam* i = makeParamOn<IntegerParam>(*fx, -10.0f, 10.0f, 0.0f);
};

TEST_F(ParamValue, EverySetSendsValueChangedAndIntegerSendsTwice)
{
    const uint32_t before = p->getChangeCount();
    p->setValue(3.0f); // same value: still an event, no change count
    EXPECT_EQ(ep.events, std::vector<int>{EventValueChanged});
    EXPECT_EQ(p->getChangeCount(), before);
    // -2.7 truncates toward zero to -2, and this one set reaches the observer as two events.
    i->setValue(-2.7f);
    EXPECT_FLOAT_EQ(i->getValue(0), -2.0f); // toward zero
    EXPECT_EQ(ei.events.size(), 2u);
}

TEST_F(ParamValue, AStoredValueNotifiesNobodyAndMovesTheChangeCount)
{
    const uint32_t before = p->getChangeCount();
    // storeValue clamps and truncates as setValue does but sends no event at all; the change count
    // moves only when the stored value differs.
    p->storeValue(12.0f); // clamped as setValue clamps
    EXPECT_FLOAT_EQ(p->getValue(0), 10.0f);
    EXPECT_FLOAT_EQ(p->getTargetValue(), 10.0f);
    EXPECT_NE(p->getChangeCount(), before);
    const uint32_t after = p->getChangeCount();
    p->storeValue(10.0f); // same value: no change
    EXPECT_EQ(p->getChangeCount(), after);
    i->storeValue(-2.7f);
    EXPECT_FLOAT_EQ(i->getValue(0), -2.0f); // toward zero
    EXPECT_TRUE(ep.events.empty());
    EXPECT_TRUE(ei.events.empty());
}

TEST(ParamSmoothing, GlidesByTheRateEveryBlock)
{
    auto fx = makeEffect();
    auto* p = makeParamOn<ADspParam>(*fx, 0.0f, 10.0f, 0.0f);
    p->setSmoothing(true);
    p->setSmoothingRate(0.5f);
    fx->setRunning(true);
    p->setValue(10.0f);
    EXPECT_FALSE(p->isRampDone());
    p->smooth(32);
    // At rate 0.5 one block of 32 samples covers half the distance, 0 to 5, in even steps: the
    // first sample is 5 / 32 = 0.15625 and the last is 5. getValue(0) reads the first ramp sample
    // while the target stays at 10.
    EXPECT_FLOAT_EQ(p->getRamp()[0], 0.15625f);
    EXPECT_FLOAT_EQ(p->getRamp()[31], 5.0f);
    EXPECT_FLOAT_EQ(p->getValue(0), 0.15625f);
    EXPECT_FLOAT_EQ(p->getTargetValue(), 10.0f);
    int blocks = 1;
    // The cap of 100 blocks stops the loop even if the ramp never reports done.
    while (!p->isRampDone() && blocks < 100)
    {
        p->smooth(32);
        ++blocks;
    }
    // Remaining distance halves each block: 5, 2.5, ... below 0.01 after 10
    // steps; the 11th block ends the glide.
    EXPECT_EQ(blocks, 11);
    EXPECT_FLOAT_EQ(p->getValue(0), 10.0f);
}

TEST(ParamSmoothing, JumpsWhenNotRunningBypassedOrBelowThreshold)
{
    struct Case
    {
        const char* what;
        bool running, bypassed;
        float target;
        bool glides;
    };
    // A glide needs the effect running, not bypassed, and a step above a threshold; 0.005 from 0
    // stays below it, so that value is reached at once.
    const Case cases[] = {
        {"running", true, false, 10.0f, true},
        {"not running", false, false, 10.0f, false},
        {"bypassed", true, true, 10.0f, false},
        {"below threshold", true, false, 0.005f, false},
    };
    for (const Case& c : cases)
    {
        auto fx = makeEffect();
        auto* p = makeParamOn<ADspParam>(*fx, 0.0f, 10.0f, 0.0f);
        p->setSmoothing(true);
        fx->setRunning(c.running);
        fx->setBypassed(c.bypassed);
        p->setValue(c.target);
        EXPECT_EQ(!p->isRampDone(), c.glides) << c.what;
        if (!c.glides)
        {
            EXPECT_FLOAT_EQ(p->getValue(0), c.target) << c.what;
        }
    }
}

// The saved value must follow edits made while smoothing was off.
TEST(ParamSmoothing, TargetFollowsValuesSetWithSmoothingOff)
{
    auto fx = makeEffect();
    auto* p = makeParamOn<ADspParam>(*fx, 0.0f, 10.0f, 0.0f);
    p->setValue(7.0f);
    // The value set while smoothing was off becomes the target when smoothing is turned on.
    p->setSmoothing(true);
    EXPECT_FLOAT_EQ(p->getTargetValue(), 7.0f);
    // Switched off mid-glide it lands on its target.
    fx->setRunning(true);
    p->setValue(2.0f);
    p->smooth(32);
    // Turned off after one block of a glide from 7 to 2, the value jumps to 2 at once.
    p->setSmoothing(false);
    EXPECT_FLOAT_EQ(p->getValue(0), 2.0f);
    EXPECT_FLOAT_EQ(p->getTargetValue(), 2.0f);
}

TEST(ParamSmoothing, RateIsKeptInItsRange)
{
    auto fx = makeEffect();
    auto* p = makeParamOn<ADspParam>(*fx, 0.0f, 1.0f, 0.0f);
    // The rate is held to 0.001 .. 1: zero and negatives take 0.001, anything above 1 and infinity
    // take 1, and NaN takes 1 as well.
    const std::pair<float, float> cases[] = {{0.0f, 0.001f}, {-3.0f, 0.001f},  {0.5f, 0.5f},
                                             {2.0f, 1.0f},   {INFINITY, 1.0f}, {NAN, 1.0f}};
    for (auto [in, out] : cases)
    {
        p->setSmoothingRate(in);
        EXPECT_FLOAT_EQ(p->getSmoothingRate(), out) << in;
    }
}

TEST(ParamModulation, ReplacesTheValueAndRestoresItOnDisconnect)
{
    EventCounter ev; // outlives the effect it watches
    auto fx = makeEffect();
    auto* src = add<PassM>(*fx);
    auto* p = makeParamOn<ADspParam>(*fx, 0.0f, 2.0f, 0.5f);
    p->attach(&ev);
    // Once wired to a PassM output, p reads each sample from its modulation buffer, while the
    // target stays as set.
    src->mOut->connectParam(p);
    EXPECT_FLOAT_EQ(p->getValue(3), 0.5f); // buffer starts at the value
    float block[kBlockSize];
    // block holds 0, 0.25, 0.5 and so on; sample 20 would be 5, past the range 0..2, so it reads
    // as 2.
    for (int i = 0; i < kBlockSize; ++i)
        block[i] = static_cast<float>(i) * 0.25f;
    EXPECT_EQ(p->receiveModulation(block, kBlockSize, 0), -1);
    EXPECT_FLOAT_EQ(p->getValue(1), 0.25f);
    EXPECT_FLOAT_EQ(p->getValue(20), 2.0f); // clamped to the range
    EXPECT_FLOAT_EQ(p->getTargetValue(), 0.5f);
    // The text follows the target 0.5, not the modulated samples.
    EXPECT_EQ(p->formatValue(), "0.50");
    p->receiveModulation(block, 0, 0); // a zero-length block still notifies
    // One event from each receiveModulation call: the full block and the empty one.
    EXPECT_EQ(ev.events.size(), 2u);
    // Disconnecting brings back the target for every sample, and the buffer then holds 1.0 where
    // it held the block.
    p->disconnect();
    EXPECT_FALSE(p->isModulated());
    EXPECT_FLOAT_EQ(p->getValue(1), 0.5f);
    EXPECT_FLOAT_EQ(p->getModulationBuffer()[7], 1.0f);
}

// A reset starts a wired parameter as a new wire does: its value until the
// next block arrives, not the block that reached it before the reset (nor
// the one sample a latency measurement generated); unwired, it rests as it
// did.
TEST(ParamModulation, AResetStartsAWiredParameterAsANewWire)
{
    struct Case
    {
        const char* what;
        int frames; // of the block before the reset
    };
    for (const Case c : {Case{"a block", kBlockSize}, Case{"a measurement's sample", 1}})
    {
        SCOPED_TRACE(c.what);
        auto fx = makeEffect();
        auto* src = add<PassM>(*fx);
        auto* wired = makeParamOn<ADspParam>(*fx, 0.0f, 2.0f, 0.5f);
        auto* unwired = makeParamOn<ADspParam>(*fx, 0.0f, 2.0f, 0.25f);
        src->mOut->connectParam(wired);
        // Only the first four samples are given and the rest are zero; with 1 frame only 1.5
        // arrives.
        const float block[kBlockSize] = {1.5f, 1.25f, 1.0f, 0.75f};
        wired->receiveModulation(block, c.frames, 0);
        EXPECT_FLOAT_EQ(wired->getValue(0), 1.5f);
        // After the reset every sample of the wired parameter reads its value 0.5, not 1.5, and
        // the unwired one reads 0.25 over a buffer of 1.0.
        fx->reset();
        for (int i = 0; i < kBlockSize; ++i)
        {
            EXPECT_FLOAT_EQ(wired->getValue(i), 0.5f) << i;
            EXPECT_FLOAT_EQ(unwired->getValue(i), 0.25f) << i;
            EXPECT_FLOAT_EQ(unwired->getModulationBuffer()[static_cast<size_t>(i)], 1.0f) << i;
        }
    }
}

TEST(EnumParam, ChoicesAndIndexes)
{
    auto fx = makeEffect();
    static const char* const kItems[] = {"Low", "Mid", "High"};
    // Three choices spread over 0..1: 0.5 falls in the middle one and 1.0 in the last.
    auto* e = makeParamOn<EnumParam>(*fx, kItems, 3);
    e->setValue(0.5f);
    EXPECT_EQ(e->getIndex(), 1);
    e->setValue(1.0f);
    EXPECT_EQ(e->getIndex(), 2);
    // An index past the end lands on the last choice, whose value is 5/6, the middle of the top
    // third of 0..1.
    e->setIndex(7);
    EXPECT_FLOAT_EQ(e->getValue(0), 5.0f / 6.0f);
    // Text that names no choice is refused like any unread text; blanks
    // typed around a choice's text are no part of it.
    std::string why;
    EXPECT_FALSE(e->setValueFromText("Nope", &why));
    EXPECT_EQ(why, "\"Nope\" is not one of the choices. Type one of Low, Mid, High.");
    EXPECT_FLOAT_EQ(e->getValue(0), 5.0f / 6.0f);
    // Choice text is matched with its case, so "high" names no choice.
    EXPECT_FALSE(e->readTyped("high"));
    EXPECT_FALSE(e->readTyped("   ", &why));
    EXPECT_EQ(why, "Nothing was typed. Type one of Low, Mid, High.");
    // For text that names no choice, textToValue returns the current value, as the numeric classes
    // do.
    EXPECT_FLOAT_EQ(e->textToValue("Nope"), 5.0f / 6.0f);
    EXPECT_TRUE(e->setValueFromText(" Low "));
    EXPECT_EQ(e->getIndex(), 0);
    EXPECT_TRUE(e->setValueFromText("High"));
    EXPECT_EQ(e->getDisplayText(), "High");
    EXPECT_EQ(e->getHelpKey(), "EnumParam");
    // A choice does not glide, so it reports itself as not smoothable.
    EXPECT_FALSE(e->isSmoothable());

    // With no choices the index is -1, the texts are empty and any index maps to 0.
    auto* none = makeParamOn<EnumParam>(*fx, nullptr, 0);
    EXPECT_EQ(none->getIndex(), -1);
    EXPECT_EQ(none->getDisplayText(), "");
    EXPECT_FLOAT_EQ(none->indexToValue(3), 0.0f);
    EXPECT_EQ(none->getItem(-1), "");
    EXPECT_FALSE(none->readTyped("Low", &why));
    EXPECT_EQ(why, "\"Low\" is not one of the choices. This parameter has no choices.");
}

TEST(FilenameParam, ShowsTheBaseNameAndTakesItAsName)
{
    EventCounter ev; // outlives the effect it watches
    auto fx = makeEffect();
    auto* f = makeParamOn<FilenameParam>(*fx);
    f->attach(&ev);
    // With no file set the display text is empty and the name keeps its given "P".
    EXPECT_EQ(f->getDisplayText(), ""); // no file: the name stays
    EXPECT_EQ(f->getName(), "P");
    // The shown name drops the folder, with either slash, and the extension; "ab" has neither and
    // stays whole.
    const std::pair<const char*, const char*> cases[] = {
        {"C:/Samples/kick.wav", "kick"},
        {"C:\\Samples\\snare.wav", "snare"},
        {"loop.ogg", "loop"},
        {"ab", "ab"},
    };
    for (auto [file, shown] : cases)
    {
        f->setFileName(file);
        EXPECT_EQ(f->getDisplayText(), shown) << file;
        EXPECT_EQ(f->getName(), shown) << file;
    }
    // The first file set sends a value change and then a name change, in that order.
    EXPECT_EQ(ev.events[0], EventValueChanged); // setting a file notifies
    EXPECT_EQ(ev.events[1], EventNameChanged);
}

TEST(ParamHelpKeys, DefaultsPerClass)
{
    auto fx = makeEffect();
    // ADspParam and RatioParam both give "nohelp", while each of the other classes gives its own
    // class name.
    EXPECT_EQ(makeParamOn<ADspParam>(*fx, 0.0f, 1.0f, 0.0f)->getHelpKey(), "nohelp");
    EXPECT_EQ(makeParamOn<RatioParam>(*fx, 0.0f, 1.0f, 1.0f)->getHelpKey(), "nohelp");
    EXPECT_EQ(makeParamOn<TimeParam>(*fx, 0.0f, 1.0f, 0.0f)->getHelpKey(), "TimeParam");
    EXPECT_EQ(makeParamOn<VolParam>(*fx, 0.0f, 1.0f, 0.0f)->getHelpKey(), "VolParam");
    EXPECT_EQ(makeParamOn<FreqParam>(*fx, 0.0f, 1.0f, 0.0f)->getHelpKey(), "FreqParam");
}

} // namespace
