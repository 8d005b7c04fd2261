#include "audio/OggPageSieve.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

namespace
{

// Appends to a buffer of held bytes whose room grows by doubling, but never
// past `most`, so the buffer takes no more than what may be held.
template <typename T> void appendWithin(std::vector<T>& to, const T* from, size_t n, size_t most)
{
    if (to.size() + n > to.capacity())
        to.reserve(std::max(to.size() + n, std::min(most, 2 * to.capacity())));
    to.insert(to.end(), from, from + n);
}

} // namespace

OggPageSieve::OggPageSieve()
{
    ogg_sync_init(&mSync);
}

OggPageSieve::~OggPageSieve()
{
    ogg_sync_clear(&mSync);
}

unsigned char* OggPageSieve::room(size_t n)
{
    char* buffer = ogg_sync_buffer(&mSync, long(n));
    if (!buffer)
        throw std::bad_alloc();
    return reinterpret_cast<unsigned char*>(buffer);
}

void OggPageSieve::wrote(size_t n)
{
    if (n == 0 || mEnded)
        return;
    ogg_sync_wrote(&mSync, long(n));
    sift();
}

void OggPageSieve::end()
{
    if (mEnded)
        return;
    mEnded = true;
    release();
    pass(mSync.data + mSync.returned, size_t(mSync.fill - mSync.returned), mSifted);
    mAside.clear();
    mAsideCost = 0;
}

size_t OggPageSieve::take(unsigned char* out, size_t n)
{
    const size_t given = std::min(n, ready());
    if (given == 0)
        return 0;
    std::memcpy(out, mReady.data() + mReadyAt, given);
    mReadyAt += given;
    mServed += given;
    if (mReadyAt == mReady.size())
    {
        mReady.clear();
        mReadyAt = 0;
    }
    // The decoder stands at most a page and a read behind what it was
    // given: stretches that ended long before that are no longer looked up.
    while (mStretches.size() > 1 && mStretches[1].at + kStretchesKept < mServed)
        mStretches.pop_front();
    return given;
}

uint64_t OggPageSieve::fileOffset(uint64_t decoderOffset) const
{
    const auto after = std::upper_bound(mStretches.begin(), mStretches.end(), decoderOffset,
                                        [](uint64_t at, const Stretch& s) { return at < s.at; });
    const Stretch& s = after == mStretches.begin() ? *after : *std::prev(after);
    return s.fileAt + decoderOffset - s.at; // before the first one kept: as it would go on
}

// The pages (and bytes between) the sync state holds whole.
void OggPageSieve::sift()
{
    // Bytes that begin no page come a byte or a stretch at a time; those
    // that lie together go on together.
    Found bytes;
    for (;;)
    {
        ogg_page page;
        const long got = ogg_sync_pageseek(&mSync, &page);
        if (got < 0) // skipped the same way by the decoder
        {
            const unsigned char* at = mSync.data + mSync.returned + got;
            if (bytes.length == 0)
                bytes = {at, 0, mSifted};
            bytes.length += size_t(-got);
            mSifted += uint64_t(-got);
            continue;
        }
        if (bytes.length > 0)
            onBytes(bytes);
        bytes = {};
        if (got == 0)
            return;
        // Header and body lie together.
        onPage({page.header, size_t(got), mSifted, ogg_page_serialno(&page), true, ogg_page_bos(&page) != 0,
                ogg_page_eos(&page) != 0});
        mSifted += uint64_t(got);
    }
}

void OggPageSieve::onBytes(const Found& bytes)
{
    if (!mHolding)
    {
        pass(bytes.bytes, bytes.length, bytes.fileAt);
        return;
    }
    // Held with the run as far as it has room; the rest is let go.
    const bool joins = !mRunPieces.empty() && !mRunPieces.back().page &&
                       mRunPieces.back().fileAt + mRunPieces.back().length == bytes.fileAt;
    const size_t cost = joins ? 0 : kPieceCost;
    if (mRunCost + cost >= kMostHeld)
        return;
    Found part = bytes;
    part.length = std::min(part.length, kMostHeld - mRunCost - cost);
    hold(part);
}

void OggPageSieve::onPage(const Found& page)
{
    const bool first = page.first;
    const long serial = page.serial;
    // A stream that begins and ends on one page holds nothing to play (a
    // Vorbis stream's first page holds its first header alone): it is passed
    // over wherever it comes, so that no flood of them makes a link of more
    // streams than it may have, or holds the decoder looking through them.
    if (first && page.last)
        return;
    if (const auto aside = mAside.find(serial); aside != mAside.end())
    {
        if (first && !aside->second.goneOn)
            giveUp(serial); // begun again: what was set aside began no stream
        else if (!linkEnded())
        {
            const Piece piece{0, page.length, page.fileAt, serial, true, first, page.last};
            if (!setAside(serial, page.bytes, page.length, piece))
                giveUp(serial); // a stream that no longer fits
            return;
        }
        else
        {
            // The stream set aside goes on after the link.
            if (mHolding)
                dropRun();
            resume(serial);
        }
    }
    if (mHolding)
    {
        const auto began = mRunStreams.find(serial);
        if (!first && inLink(serial))
            setRunAside(); // the link goes on: the run was spliced in
        else if (first && began != mRunStreams.end() && !began->second.goneOn)
            dropRun(); // begun again: the run so far began no stream
        else if (!first && began != mRunStreams.end() && linkEnded())
            release(); // a stream of the run goes on after the link
        else if (!inLink(serial))
        {
            if (first && began == mRunStreams.end() && mRunStreams.size() >= kMostStreams)
                return; // one stream too many: passed over
            if (hold(page))
                return;
            // No room: the run starts the next link, and the page is
            // taken as it comes after that.
            release();
            onPage(page);
            return;
        }
        else
            release();
    }
    if (first && mLinkGoesOn && !inLink(serial))
    {
        startRun();
        hold(page);
        return;
    }
    if (first)
    {
        // A stream of a link that has ended begins again: the next link.
        if (mLinkGoesOn && linkEnded())
            newLink();
        if (!joinLink(serial))
            return; // one stream too many: passed over
    }
    else
        mLinkGoesOn = true;
    if (page.last)
        endInLink(serial);
    pass(page.bytes, page.length, page.fileAt);
}

void OggPageSieve::newLink()
{
    mLink.clear();
    mLinkOpen = 0;
    mLinkGoesOn = false;
}

bool OggPageSieve::joinLink(long serial)
{
    if (inLink(serial))
        return true;
    if (mLink.size() >= kMostStreams)
        return false;
    mLink.emplace(serial, Marks{});
    ++mLinkOpen;
    return true;
}

void OggPageSieve::endInLink(long serial)
{
    const auto it = mLink.find(serial);
    if (it == mLink.end() || it->second.ended)
        return;
    it->second.ended = true;
    --mLinkOpen;
}

void OggPageSieve::startRun()
{
    mHolding = true;
    mRunGoesOn = false;
}

// Holds a page of the run, or bytes between; false when it finds no room.
bool OggPageSieve::hold(const Found& piece)
{
    const bool joins = !piece.page && !mRunPieces.empty() && !mRunPieces.back().page &&
                       mRunPieces.back().fileAt + mRunPieces.back().length == piece.fileAt;
    const size_t cost = piece.length + (joins ? 0 : kPieceCost);
    if (mRunCost + cost > kMostHeld)
        return false;
    if (joins)
        mRunPieces.back().length += piece.length;
    else
    {
        const Piece held{mRunBytes.size(), piece.length, piece.fileAt, piece.serial,
                         piece.page,       piece.first,  piece.last};
        appendWithin(mRunPieces, &held, 1, kMostHeld / kPieceCost);
    }
    appendWithin(mRunBytes, piece.bytes, piece.length, kMostHeld);
    mRunCost += cost;
    if (piece.page)
    {
        if (piece.first)
            mRunStreams.try_emplace(piece.serial);
        const auto began = mRunStreams.find(piece.serial);
        if (!piece.first)
        {
            mRunGoesOn = true;
            if (began != mRunStreams.end())
                began->second.goneOn = true;
        }
        if (piece.last && began != mRunStreams.end())
            began->second.ended = true;
    }
    noteHeld();
    return true;
}

// The run held is passed over.
void OggPageSieve::dropRun()
{
    mHolding = false;
    mRunBytes.clear();
    mRunPieces.clear();
    mRunStreams.clear();
    mRunGoesOn = false;
    mRunCost = 0;
}

// The run held is passed over, but for the pages of the streams it began:
// they are set aside, as long as there is room for them all.
void OggPageSieve::setRunAside()
{
    size_t cost = 0;
    for (const Piece& piece : mRunPieces)
        if (piece.page && runBegan(piece.serial))
            cost += piece.length + kPieceCost;
    for (const auto& stream : mRunStreams)
        if (mAside.count(stream.first) == 0)
            cost += kStreamCost;
    if (mAsideCost + cost <= kMostSetAside)
        for (const Piece& piece : mRunPieces)
            if (piece.page && runBegan(piece.serial))
                setAside(piece.serial, mRunBytes.data() + piece.at, piece.length, piece);
    dropRun();
}

// The run held starts the next link.
void OggPageSieve::release()
{
    if (!mHolding)
        return;
    mHolding = false;
    mLink.swap(mRunStreams);
    mLinkOpen = 0;
    for (auto& stream : mLink)
    {
        stream.second.goneOn = false;
        if (!stream.second.ended)
            ++mLinkOpen;
    }
    mLinkGoesOn = mRunGoesOn;
    for (const Piece& piece : mRunPieces)
        pass(mRunBytes.data() + piece.at, piece.length, piece.fileAt);
    dropRun();
}

// A page of a stream set aside; false when it finds no room.
bool OggPageSieve::setAside(long serial, const unsigned char* bytes, size_t length, const Piece& piece)
{
    auto stream = mAside.find(serial);
    const size_t cost = length + kPieceCost + (stream == mAside.end() ? kStreamCost : 0);
    if (mAsideCost + cost > kMostSetAside)
        return false;
    if (stream == mAside.end())
        stream = mAside.try_emplace(serial).first;
    Aside& aside = stream->second;
    Piece kept = piece;
    kept.at = aside.bytes.size();
    aside.pages.push_back(kept);
    aside.bytes.insert(aside.bytes.end(), bytes, bytes + length);
    aside.goneOn = aside.goneOn || !piece.first;
    mAsideCost += cost;
    noteHeld();
    return true;
}

void OggPageSieve::giveUp(long serial)
{
    const auto stream = mAside.find(serial);
    if (stream == mAside.end())
        return;
    size_t cost = kStreamCost;
    for (const Piece& page : stream->second.pages)
        cost += page.length + kPieceCost;
    mAsideCost -= cost;
    mAside.erase(stream);
}

// The stream set aside starts the next link with its pages, in order.
void OggPageSieve::resume(long serial)
{
    const auto stream = mAside.find(serial);
    if (stream == mAside.end())
        return;
    newLink();
    joinLink(serial);
    for (const Piece& page : stream->second.pages)
    {
        if (!page.first)
            mLinkGoesOn = true;
        if (page.last)
            endInLink(serial);
        pass(stream->second.bytes.data() + page.at, page.length, page.fileAt);
    }
    giveUp(serial);
}

// Bytes for the decoder, from fileAt in the file: where they do not follow
// the bytes passed before, a new stretch of the file begins.
void OggPageSieve::pass(const unsigned char* bytes, size_t n, uint64_t fileAt)
{
    if (n == 0)
        return;
    if (fileAt != mPassedUpTo)
        mStretches.push_back({mPassed, fileAt});
    mReady.insert(mReady.end(), bytes, bytes + n);
    mPassed += n;
    mPassedUpTo = fileAt + n;
}

void OggPageSieve::noteHeld()
{
    mMostHeld = std::max(mMostHeld, holding());
}
