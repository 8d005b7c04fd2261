// The Ogg page sieve alone, on synthetic pages and bytes that begin none:
// what reaches the decoder, in what order, where in the file each page of it
// lay, and the most the sieve held back at once, whatever size the pieces of
// the file come in. Then through the reader, on files oggenc made and pieced
// together: what plays of them, and where a damage message says the decoder
// stopped.
#include "audio/OggPageSieve.h"
#include "audio/SoundFileReader.h"

#include "audio/AudioTestSupport.h"
#include "support/PeakMemory.h"
#include "support/RecordingMessages.h"

#include <gtest/gtest.h>

#include <ogg/ogg.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace audiotest;

namespace
{

using Sieve = OggPageSieve;

constexpr bool kFirst = true;
constexpr bool kLast = true;

// A file made of pages and bytes between them. Each page names itself in
// its body, so that what comes out can be read back page by page.
class File
{
  public:
    // A page of the stream `serial`, its body `body` bytes long.
    File& page(const std::string& name, long serial, bool first = false, bool last = false, size_t body = 100)
    {
        std::vector<unsigned char> bytes(27);
        std::memcpy(bytes.data(), "OggS", 4);
        bytes[5] = static_cast<unsigned char>((first ? 0x02 : 0) | (last ? 0x04 : 0));
        for (int b = 0; b < 4; ++b)
        {
            bytes[size_t(14 + b)] = static_cast<unsigned char>(uint32_t(serial) >> (8 * b));
            bytes[size_t(18 + b)] = static_cast<unsigned char>(mSequence[serial] >> (8 * b));
        }
        ++mSequence[serial];
        std::vector<unsigned char> lacing(body / 255, 255);
        lacing.push_back(static_cast<unsigned char>(body % 255));
        bytes[26] = static_cast<unsigned char>(lacing.size());
        bytes.insert(bytes.end(), lacing.begin(), lacing.end());
        const size_t header = bytes.size();
        const uint32_t id = uint32_t(mNames.size());
        for (size_t i = 0; i < body; ++i)
            bytes.push_back(i < 4 ? static_cast<unsigned char>(id >> (8 * i)) : 'p');
        ogg_page og{bytes.data(), long(header), bytes.data() + header, long(body)};
        ogg_page_checksum_set(&og);
        mAt[name] = mBytes.size();
        mLength[name] = bytes.size();
        mNames.push_back(name);
        mBytes.insert(mBytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // n bytes that begin no page: the letter "O" (each one a possible start
    // of a page to look at) or noise.
    File& junk(size_t n, bool noise = false)
    {
        std::mt19937 random{uint32_t(n)};
        for (size_t i = 0; i < n; ++i)
            mBytes.push_back(noise ? static_cast<unsigned char>(random() % 251) : 'O');
        return *this;
    }
    // The first n bytes of a page, and the file ends.
    File& cut(const std::string& name, long serial, size_t n)
    {
        const size_t before = mBytes.size();
        page(name, serial);
        mBytes.resize(before + n);
        return *this;
    }

    const std::vector<unsigned char>& bytes() const { return mBytes; }
    const std::string& name(uint32_t id) const { return mNames.at(id); }
    uint64_t at(const std::string& name) const { return mAt.at(name); }
    // What holding these pages costs, each a piece of its own.
    size_t cost(const std::vector<std::string>& pages) const
    {
        size_t bytes = 0;
        for (const std::string& p : pages)
            bytes += mLength.at(p) + Sieve::kPieceCost;
        return bytes;
    }

  private:
    std::vector<unsigned char> mBytes;
    std::vector<std::string> mNames;
    std::map<std::string, uint64_t> mAt;
    std::map<std::string, size_t> mLength;
    std::map<long, uint32_t> mSequence;
};

// What came out of the sieve: page names, "junk N" for bytes that begin no
// page (a page cut short among them); and each page's place in the file, as
// the sieve named it when its bytes were taken.
struct Sifted
{
    std::vector<std::string> pieces;
    std::map<std::string, uint64_t> fileAt;
    size_t mostHeld = 0;
};

// Feeds the file in pieces of `chunk` bytes, taking what is ready between
// them as the decoder does (a read at a time), then ends it.
Sifted sift(const File& file, size_t chunk)
{
    Sieve sieve;
    std::vector<unsigned char> out;
    std::vector<uint64_t> outAt; // each byte's place in the file
    const auto drain = [&]
    {
        while (sieve.ready() > 0)
        {
            unsigned char read[2048];
            const size_t got = sieve.take(read, sizeof read);
            for (size_t i = 0; i < got; ++i)
                outAt.push_back(sieve.fileOffset(out.size() + i));
            out.insert(out.end(), read, read + got);
        }
    };
    const std::vector<unsigned char>& bytes = file.bytes();
    for (size_t at = 0; at < bytes.size(); at += chunk)
    {
        const size_t n = std::min(chunk, bytes.size() - at);
        std::memcpy(sieve.room(n), bytes.data() + at, n);
        sieve.wrote(n);
        drain();
    }
    sieve.end();
    drain();
    EXPECT_EQ(sieve.holding(), 0u) << "nothing stays held once the file has ended";

    Sifted sifted;
    sifted.mostHeld = sieve.mostHeld();
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* into = ogg_sync_buffer(&sync, long(out.size()));
    std::memcpy(into, out.data(), out.size());
    ogg_sync_wrote(&sync, long(out.size()));
    size_t junk = 0;
    size_t at = 0;
    for (;;)
    {
        ogg_page page;
        const long got = ogg_sync_pageseek(&sync, &page);
        if (got < 0)
        {
            junk += size_t(-got);
            at += size_t(-got);
            continue;
        }
        if (got == 0)
            junk += out.size() - at; // a page cut short
        if (junk > 0)
            sifted.pieces.push_back("junk " + std::to_string(junk));
        junk = 0;
        if (got == 0)
            break;
        uint32_t id = 0;
        for (int i = 3; i >= 0; --i)
            id = id << 8 | page.body[i];
        const std::string& name = file.name(id);
        sifted.pieces.push_back(name);
        sifted.fileAt[name] = outAt[at];
        at += size_t(got);
    }
    ogg_sync_clear(&sync);
    return sifted;
}

// A file, what the decoder must get of it, and the most held at once.
struct SieveCase
{
    std::string name;
    File file;
    std::vector<std::string> decoded;
    size_t mostHeld = 0;
};

std::vector<std::string> names(const std::string& prefix, size_t from, size_t to)
{
    std::vector<std::string> all;
    for (size_t i = from; i < to; ++i)
        all.push_back(prefix + std::to_string(i));
    return all;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<SieveCase> sieveCases()
{
    constexpr long L = 1;                     // the link's stream
    constexpr long S = 9;                     // a stray one
    constexpr long X = 5;                     // a stream set aside
    const size_t stream = Sieve::kStreamCost; // noting a stream set aside
    constexpr size_t kBig = 60000;            // a body that fills a page
    const size_t most = Sieve::kMostStreams;  // streams a link may have
    std::vector<SieveCase> cases;
    const auto add = [&](const std::string& name, const File& file, const std::vector<std::string>& decoded,
                         size_t mostHeld) {
        cases.push_back({name, file, decoded, mostHeld});
    };

    File f;
    f.page("L0", L, kFirst).page("L1", L).page("L2", L).page("L3", L, false, kLast);
    add("a link alone passes as it is", f, {"L0", "L1", "L2", "L3"}, 0);

    f = {};
    f.page("L0", L, kFirst).junk(100).page("L1", L).page("L2", L, false, kLast);
    add("bytes between pages pass while nothing is held", f, {"L0", "junk 100", "L1", "L2"}, 0);

    // A stray first page is held until the link's next page shows it was
    // spliced in; its stream is set aside (a copy of its pages, held
    // beside the run for a moment).
    f = {};
    f.page("L0", L, kFirst).page("L1", L).page("S0", S, kFirst).page("L2", L).page("L3", L, false, kLast);
    add("a stray first page in a link is passed over", f, {"L0", "L1", "L2", "L3"},
        2 * f.cost({"S0"}) + stream);

    f = {};
    f.page("L0", L, kFirst).page("L1", L).page("S0", S, kFirst).junk(100).page("L2", L);
    f.page("L3", L, false, kLast);
    add("bytes after a stray page are held with it and passed over with it", f, {"L0", "L1", "L2", "L3"},
        f.cost({"S0"}) + 100 + Sieve::kPieceCost + f.cost({"S0"}) + stream);

    for (const bool noise : {false, true})
    {
        f = {};
        f.page("L0", L, kFirst).page("L1", L).page("S0", S, kFirst).junk(2 << 20, noise).page("L2", L);
        f.page("L3", L, false, kLast);
        add(std::string("two megabytes of ") + (noise ? "noise" : "the letter O") +
                " after a stray page: held up to the run's room, the rest let go, and the link plays on",
            f, {"L0", "L1", "L2", "L3"}, Sieve::kMostHeld + f.cost({"S0"}) + stream);
    }

    // The next link's first page is held until its next page, once the
    // link before has ended.
    f = {};
    f.page("A0", L, kFirst).page("A1", L).page("A2", L, false, kLast);
    f.page("B0", S, kFirst).page("B1", S).page("B2", S, false, kLast);
    add("a chained file passes as it is", f, {"A0", "A1", "A2", "B0", "B1", "B2"}, f.cost({"B0"}));

    // A recording cut short (its last page never came), then another file:
    // the run held when the file ends is the next link.
    f = {};
    f.page("C0", L, kFirst).page("C1", L).page("C2", L);
    f.page("N0", S, kFirst).page("N1", S).page("N2", S, false, kLast);
    add("a run held when the file ends starts the next link", f, {"C0", "C1", "C2", "N0", "N1", "N2"},
        f.cost({"N0", "N1", "N2"}));

    // The same file twice after the cut, one serial number for both.
    f = {};
    f.page("C0", L, kFirst).page("C1", L);
    f.page("B0", S, kFirst).page("B1", S).page("B2", S, false, kLast);
    f.page("b0", S, kFirst).page("b1", S).page("b2", S, false, kLast);
    add("a stream that comes again after it went on is held with the run", f,
        {"C0", "C1", "B0", "B1", "B2", "b0", "b1", "b2"}, f.cost({"B0", "B1", "B2", "b0", "b1", "b2"}));

    f = {};
    f.page("B0", S, kFirst).page("B1", S).page("B2", S, false, kLast);
    f.page("b0", S, kFirst).page("b1", S).page("X0", X, kFirst).page("b2", S).page("X1", X);
    f.page("b3", S, false, kLast).page("X2", X, false, kLast);
    add("a stream of a link that ended begins again: the next link, whose end a stream set aside awaits", f,
        {"B0", "B1", "B2", "b0", "b1", "b2", "b3", "X0", "X1", "X2"}, 2 * f.cost({"X0"}) + stream);

    // A stream that begins again before any other page of it came began
    // nothing the first time.
    f = {};
    f.page("L0", L, kFirst).page("L1", L).page("S0", S, kFirst).page("s0", S, kFirst).page("L2", L);
    f.page("L3", L, false, kLast).page("S1", S).page("S2", S, false, kLast);
    add("a stream begun again before it went on: the run before is passed over", f,
        {"L0", "L1", "L2", "L3", "s0", "S1", "S2"}, 2 * f.cost({"s0"}) + stream);

    f = {};
    f.page("L0", L, kFirst).page("L1", L);
    for (size_t i = 0; i < 2000; ++i)
        f.page("S" + std::to_string(i), S, kFirst, kLast);
    f.page("L2", L).page("L3", L, false, kLast);
    add("a flood of one-page streams of one serial in a link is passed over a page at a time", f,
        {"L0", "L1", "L2", "L3"}, 0);

    // A stream on one page holds nothing to play, however many come.
    f = {};
    for (size_t i = 0; i < 2 * most; ++i)
        f.page("F" + std::to_string(i), long(100 + i), kFirst, kLast);
    f.page("L0", L, kFirst).page("L1", L).page("L2", L, false, kLast);
    f.page("E0", S, kFirst, kLast).page("A0", X, kFirst).page("A1", X, false, kLast);
    add("streams on one page are passed over wherever they come, and count for no link", f,
        {"L0", "L1", "L2", "A0", "A1"}, f.cost({"A0"}));

    // Files pieced together from others: a stream begins inside a link and
    // goes on after it.
    f = {};
    f.page("L0", L, kFirst).page("L1", L).page("X0", X, kFirst).page("L2", L).page("X1", X);
    f.page("L3", L, false, kLast).page("X2", X).page("X3", X, false, kLast);
    add("a stream set aside plays once the link has ended", f,
        {"L0", "L1", "L2", "L3", "X0", "X1", "X2", "X3"}, 2 * f.cost({"X0"}) + stream);

    f = {};
    f.page("L0", L, kFirst).page("L1", L).page("X0", X, kFirst).page("L2", L).page("L3", L, false, kLast);
    f.page("Y0", S, kFirst).page("X1", X).page("X2", X, false, kLast);
    add("a run held when a stream set aside goes on is passed over", f,
        {"L0", "L1", "L2", "L3", "X0", "X1", "X2"}, f.cost({"X0"}) + stream + f.cost({"Y0"}));

    // The two limits.
    f = {};
    f.page("L0", L, kFirst).page("L1", L).page("S0", S, kFirst, false, kBig);
    for (size_t i = 1; i < 20; ++i)
        f.page("S" + std::to_string(i), S, false, false, kBig);
    f.page("L2", L).page("L3", L, false, kLast);
    {
        size_t fit = 0;
        while (f.cost(names("S", 0, fit + 1)) <= Sieve::kMostHeld)
            ++fit;
        add("a run that outgrows its room starts the next link", f,
            std::vector<std::string>{"L0", "L1"} + names("S", 0, 20) + std::vector<std::string>{"L2", "L3"},
            f.cost(names("S", 0, fit)));
    }
    f = {};
    f.page("L0", L, kFirst).page("L1", L).page("X0", X, kFirst, false, kBig).page("L2", L);
    for (size_t i = 1; i < 20; ++i)
        f.page("X" + std::to_string(i), X, false, false, kBig);
    f.page("L3", L, false, kLast).page("X20", X);
    {
        size_t fit = 0;
        while (f.cost(names("X", 0, fit + 1)) + stream <= Sieve::kMostSetAside)
            ++fit;
        // The page that finds no room goes with its stream; the stream's
        // later pages are of no stream held, and pass as they come.
        add("a stream set aside that outgrows its room is given up", f,
            std::vector<std::string>{"L0", "L1", "L2"} + names("X", fit + 1, 20) +
                std::vector<std::string>{"L3", "X20"},
            f.cost(names("X", 0, fit)) + stream);
    }

    // The most streams a link may have.
    f = {};
    for (size_t i = 0; i <= most; ++i)
        f.page("F" + std::to_string(i), long(100 + i), kFirst);
    f.page("G0", 100).page("G1", long(100 + most));
    add("a link's first pages past the most streams it may have are passed over", f,
        names("F", 0, most) + std::vector<std::string>{"G0", "G1"}, 0);

    f = {};
    f.page("L0", L, kFirst).page("L1", L);
    for (size_t i = 0; i <= most; ++i)
        f.page("F" + std::to_string(i), long(100 + i), kFirst);
    f.page("L2", L).page("L3", L, false, kLast);
    add("a run's first pages past the most streams a link may have are passed over", f,
        {"L0", "L1", "L2", "L3"}, 2 * f.cost(names("F", 0, most)) + most * stream);

    // The end of the file.
    f = {};
    f.page("L0", L, kFirst).page("L1", L).cut("L2", L, 50);
    add("the bytes of a page cut short at the end pass as they are", f, {"L0", "L1", "junk 50"}, 0);

    f = {};
    f.page("L0", L, kFirst).page("L1", L, false, kLast).page("N0", S, kFirst).cut("N1", S, 50);
    add("a run held and a page cut short at the end pass as they are", f, {"L0", "L1", "N0", "junk 50"},
        f.cost({"N0"}));
    return cases;
}

// What the decoder gets of each file, in order, each page named where it
// lies in the file (for the place a damage message names), and the most
// held back, the same whatever size the pieces of the file come in.
TEST(OggPageSieve, PassesWhatTheDecoderCanPlayInOrderHoldingNoMoreThanItsLimits)
{
    for (const SieveCase& c : sieveCases())
    {
        SCOPED_TRACE(c.name);
        for (const size_t chunk : {size_t(1), size_t(100), size_t(2048), size_t(1) << 24})
        {
            if (chunk == 1 && c.file.bytes().size() > (1u << 20))
                continue; // a byte at a time takes long for a big file, and shows nothing more
            SCOPED_TRACE("pieces of " + std::to_string(chunk) + " bytes");
            const Sifted sifted = sift(c.file, chunk);
            EXPECT_EQ(sifted.pieces, c.decoded);
            for (const auto& [name, fileAt] : sifted.fileAt)
                EXPECT_EQ(fileAt, c.file.at(name)) << name;
            EXPECT_EQ(sifted.mostHeld, c.mostHeld);
            EXPECT_LE(sifted.mostHeld, Sieve::kMostHeld + Sieve::kMostSetAside);
        }
    }
}

// ---------------------------------------------------------------------------
// Through the reader.

void readAll(SoundFileReader& r, std::vector<float>& left, std::vector<float>& right)
{
    left.assign(r.frameCount(), 99.0f);
    right.assign(r.frameCount(), 99.0f);
    r.read(left.data(), right.data(), int(r.frameCount() * 4));
}

// The pages of an Ogg file, each as its bytes.
std::vector<std::vector<uint8_t>> pageBytes(const std::vector<uint8_t>& file)
{
    std::vector<std::vector<uint8_t>> all;
    for (const OggPage& p : oggPages(file))
        all.emplace_back(file.begin() + long(p.at), file.begin() + long(p.at + p.length));
    return all;
}

// A recording cut short (its last page never came), with files after it:
// the same file twice (one serial number for both copies: both play, as the
// decoding library's own tool plays them), or another file (held until the
// file ends, then played: nothing of it is lost). Each plays as its pieces
// play alone.
TEST(OggPageSieve, WhatFollowsARecordingCutShortPlaysWhole)
{
    TempDir dir;
    const int enc = encodeOggTone(dir.path(), dir.file("take.ogg"), {44100, 2, 441000, 440.0, 660.0, 0.5}, 7);
    if (enc == -1)
        GTEST_SKIP() << "oggenc is not installed";
    ASSERT_EQ(enc, 0);
    ASSERT_EQ(encodeOggTone(dir.path(), dir.file("b.ogg"), {44100, 2, 88200, 300.0, 500.0, 0.5}, 21), 0);
    ASSERT_EQ(encodeOggTone(dir.path(), dir.file("next.ogg"), {32000, 1, 64000, 700.0, 700.0, 0.5}, 22), 0);
    // Cut in the middle of a page, as a recording stopped by a crash is.
    const std::vector<uint8_t> take = readBytes(dir.file("take.ogg"));
    writeBytes(dir.file("cut.ogg"), std::vector<uint8_t>(take.begin(), take.begin() + long(take.size() / 2)));
    chainFiles({dir.file("b.ogg"), dir.file("b.ogg")}, dir.file("b b.ogg"));
    chainFiles({dir.file("cut.ogg"), dir.file("b.ogg"), dir.file("b.ogg")}, dir.file("cut b b.ogg"));
    chainFiles({dir.file("cut.ogg"), dir.file("next.ogg")}, dir.file("cut next.ogg"));

    for (const int playRate : {44100, 48000})
    {
        SCOPED_TRACE(playRate);
        std::map<std::string, std::pair<std::vector<float>, std::vector<float>>> alone;
        for (const char* name : {"cut.ogg", "b.ogg", "b b.ogg", "next.ogg"})
        {
            SoundFileReader r;
            ASSERT_TRUE(r.open(dir.file(name), playRate)) << name;
            ASSERT_TRUE(r.validate()) << name << ": " << r.getErrorText();
            readAll(r, alone[name].first, alone[name].second);
        }
        ASSERT_LT(alone["cut.ogg"].first.size(), size_t(playRate) * 10 * 3 / 4);
        // The same file twice plays twice.
        ASSERT_GE(alone["b b.ogg"].first.size(), 2 * alone["b.ogg"].first.size());
        const struct
        {
            const char* file;
            std::vector<const char*> pieces;
        } cases[] = {
            {"cut b b.ogg", {"cut.ogg", "b b.ogg"}},
            {"cut next.ogg", {"cut.ogg", "next.ogg"}},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.file);
            RecordingMessages messages;
            SoundFileReader r;
            ASSERT_TRUE(r.open(dir.file(c.file), playRate)) << r.getOpenFailure();
            ASSERT_TRUE(r.validate()) << r.getErrorText();
            std::vector<float> left, right, expectedLeft, expectedRight;
            for (const char* piece : c.pieces)
            {
                expectedLeft.insert(expectedLeft.end(), alone[piece].first.begin(), alone[piece].first.end());
                expectedRight.insert(expectedRight.end(), alone[piece].second.begin(),
                                     alone[piece].second.end());
            }
            ASSERT_EQ(r.frameCount(), expectedLeft.size());
            readAll(r, left, right);
            EXPECT_TRUE(left == expectedLeft);
            EXPECT_TRUE(right == expectedRight);
            EXPECT_TRUE(messages.requests.empty());
        }
    }
}

// A stream whose first page came inside the link before it plays after
// that link; when its own setup header is damaged, the refusal names the
// byte of the file where the decoder stopped (the end of that header's
// page, after the link), not where the pages it was handed lay among
// themselves.
TEST(OggPageSieve, ADamageAfterAStreamSetAsideNamesWhereInTheFileDecodingStopped)
{
    TempDir dir;
    const int enc =
        encodeOggTone(dir.path(), dir.file("first.ogg"), {44100, 2, 132300, 440.0, 660.0, 0.5}, 11);
    if (enc == -1)
        GTEST_SKIP() << "oggenc is not installed";
    ASSERT_EQ(enc, 0);
    ASSERT_EQ(encodeOggTone(dir.path(), dir.file("later.ogg"), {44100, 1, 44100, 300.0, 300.0, 0.5}, 12), 0);
    ASSERT_GT(damageSetupHeader(dir.file("later.ogg"), dir.file("later damaged.ogg")), 0u);
    const auto first = pageBytes(readBytes(dir.file("first.ogg")));
    ASSERT_GE(first.size(), 4u);
    for (const char* later : {"later.ogg", "later damaged.ogg"})
    {
        SCOPED_TRACE(later);
        const auto pages = pageBytes(readBytes(dir.file(later)));
        ASSERT_GE(pages.size(), 3u);
        // Its first page before the first link's third page, with bytes
        // that begin no page after it (they go with the run it starts, so
        // the decoder reads fewer bytes than the file holds), the rest after
        // that link.
        std::vector<uint8_t> bytes;
        size_t setupEnd = 0;
        for (size_t i = 0; i < first.size(); ++i)
        {
            if (i == 2)
            {
                bytes.insert(bytes.end(), pages[0].begin(), pages[0].end());
                bytes.insert(bytes.end(), 1000, 'O');
            }
            bytes.insert(bytes.end(), first[i].begin(), first[i].end());
        }
        for (size_t i = 1; i < pages.size(); ++i)
        {
            bytes.insert(bytes.end(), pages[i].begin(), pages[i].end());
            if (i == 1)
                setupEnd = bytes.size(); // the damaged header lies on the second page
        }
        const std::string path = dir.file(std::string("pieced ") + later);
        writeBytes(path, bytes);

        RecordingMessages messages;
        SoundFileReader r;
        ASSERT_TRUE(r.open(path, 44100)) << r.getOpenFailure();
        if (std::string(later) == "later.ogg")
        {
            ASSERT_TRUE(r.validate()) << r.getErrorText();
            EXPECT_EQ(r.frameCount(), 132300u + 44100u);
            continue;
        }
        EXPECT_FALSE(r.validate());
        EXPECT_EQ(r.getErrorText(),
                  "That Ogg Vorbis file is damaged: decoding stopped 3.00 s into its sound, at byte " +
                      std::to_string(setupEnd) + " of " + std::to_string(bytes.size()) + ".");
        EXPECT_EQ(r.frameCount(), 0u);
        EXPECT_TRUE(messages.requests.empty());
    }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPeakMeasured = false; // its allocator keeps what is freed for a while
#else
constexpr bool kPeakMeasured = true;
#endif

// Bytes that begin no page after a stray first page in a 10 s tone (a page
// given the first-page flag and a serial number of its own), the letter "O"
// (each a possible start of a page, looked at one at a time) or noise: the
// tone plays as it does without them, and the load holds no more for them
// than the sieve's limit.
TEST(OggPageSieve, BytesAfterAStrayPagePlayAsWithoutThemHoldingLittle)
{
    TempDir dir;
    const int enc = encodeOggTone(dir.path(), dir.file("take.ogg"), {44100, 2, 441000, 440.0, 660.0, 0.5}, 7);
    if (enc == -1)
        GTEST_SKIP() << "oggenc is not installed";
    ASSERT_EQ(enc, 0);
    const std::vector<uint8_t> take = readBytes(dir.file("take.ogg"));
    const std::vector<OggPage> pages = oggPages(take);
    ASSERT_GT(pages.size(), 6u);
    // Page 5 turned into a stray first page.
    std::vector<uint8_t> turned = take;
    const OggPage& page5 = pages[5];
    turned[page5.at + 5] |= 0x02;
    for (size_t b = 0; b < 4; ++b)
        turned[page5.at + 14 + b] = uint8_t(999 >> (8 * b));
    fixOggCrc(turned, page5);
    writeBytes(dir.file("turned.ogg"), turned);
    const auto withJunk = [&](const std::string& name, bool noise)
    {
        std::vector<uint8_t> bytes(turned.begin(), turned.begin() + long(page5.at + page5.length));
        std::mt19937 random(78);
        for (size_t i = 0; i < (size_t(4) << 20); ++i)
            bytes.push_back(noise ? uint8_t(random()) : uint8_t('O'));
        bytes.insert(bytes.end(), turned.begin() + long(page5.at + page5.length), turned.end());
        writeBytes(dir.file(name), bytes);
    };
    withJunk("letters.ogg", false);
    withJunk("noise.ogg", true);

    for (const int playRate : {44100, 48000})
    {
        SCOPED_TRACE(playRate);
        long heldWithout = -1;
        std::vector<float> left, right;
        size_t frames = 0;
        {
            const sdxtest::PeakMemory peak;
            SoundFileReader r;
            ASSERT_TRUE(r.open(dir.file("turned.ogg"), playRate));
            heldWithout = peak.aboveBefore();
            ASSERT_TRUE(r.validate()) << r.getErrorText();
            frames = r.frameCount();
            ASSERT_LT(frames, size_t(playRate) * 10); // a page is lost
            readAll(r, left, right);
        }
        for (const char* name : {"letters.ogg", "noise.ogg"})
        {
            SCOPED_TRACE(name);
            const sdxtest::PeakMemory peak;
            SoundFileReader r;
            ASSERT_TRUE(r.open(dir.file(name), playRate));
            const long held = peak.aboveBefore();
            ASSERT_TRUE(r.validate()) << r.getErrorText();
            ASSERT_EQ(r.frameCount(), frames);
            std::vector<float> junkLeft, junkRight;
            readAll(r, junkLeft, junkRight);
            EXPECT_TRUE(junkLeft == left);
            EXPECT_TRUE(junkRight == right);
            if (kPeakMeasured && held >= 0 && heldWithout >= 0)
            {
                EXPECT_LT(held, heldWithout + 3 * 1024) << "KiB held at most, " << heldWithout << " without";
            }
        }
    }
}

} // namespace
