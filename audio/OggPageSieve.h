// The pages of an Ogg stream on their way to the decoder: the bytes of the
// file go in as they come, and the bytes the decoder reads come out, as the
// file has them but for first pages of other streams in the middle of a link
// (pages of a stream spliced in, or pages whose headers were damaged). A
// player passes those over, where the decoder, reading without seeking, would
// take the first of them for the start of the next link and give up on the
// link it decodes. The sieve knows nothing of the decoder or of where the
// bytes come from.
//
// Such a first page, and every page after it that is not of the link (and the
// bytes between them), are held back as a run until a page shows what they
// are: a page of the link they interrupt, and the run is passed over; a page
// of a stream the run began once the link's streams have all ended, and the
// run starts the next link as it is. A stream of the run that begins again
// before any other page of it came shows the run so far was no start of a
// stream, and the run is passed over; one that had gone on comes again (the
// same recording twice, one serial number for both), and is held with the
// rest. A run that the file ends in starts the next link as it is; so does a
// run whose pages find no more room (kMostHeld), taken for the next link of a
// link that never sent its last page.
//
// The streams a run passed over began are set aside (their pages only), with
// their pages that come while the link goes on: files pieced together from
// others may hold a link's first page inside the link before it. Once the
// link has ended, a page of a stream set aside makes it the next link: its
// pages set aside go first, and what was held since is passed over. A stream
// set aside that begins again before it went on, or whose pages never come
// again, or that finds no more room (kMostSetAside), is given up silently.
// A stream that begins and ends on one page, which holds nothing to play,
// is passed over wherever it comes. Bytes between pages go through as they
// are while nothing is held, so the decoder sees every other byte where the
// file has it.
//
// Work and memory: each page and each byte costs the same whatever came
// before (the streams are looked up, never searched for), and what the sieve
// holds back, pages, the bytes between them and what it notes of each, never
// passes its two limits, whatever the file.
#pragma once

#include <ogg/ogg.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

class OggPageSieve
{
  public:
    // The most a run held back may take, and the most the streams set aside
    // may: a few stray pages are far shorter (a page holds at most 64 KB).
    // Bytes that begin no page and find no room in a run are let go (the
    // decoder would pass them over as well); a page that finds none starts
    // the next link with the run, or gives its stream up.
    static constexpr size_t kMostHeld = size_t(1) << 20;
    static constexpr size_t kMostSetAside = size_t(1) << 20;
    // The most streams one link may have, and a run may begin (it may start
    // the next link). Files carry a few (a picture, subtitles in some
    // languages beside the sound); the decoder compares each first page of a
    // file's first link with all those before it, so a flood of them would
    // stand it still. A link, or a run, with this many streams is damaged:
    // the first pages of any more streams are passed over, and with them
    // those streams, as the decoder never learns of them; their other pages
    // reach it as pages of no stream it plays, which it passes over.
    static constexpr size_t kMostStreams = 256;

    OggPageSieve();
    ~OggPageSieve();
    OggPageSieve(const OggPageSieve&) = delete;
    OggPageSieve& operator=(const OggPageSieve&) = delete;

    // Room for the next n bytes of the file (std::bad_alloc when there is no
    // memory for it); wrote() tells how many were put there and sifts them.
    unsigned char* room(size_t n);
    void wrote(size_t n);
    // The file has no more bytes: a run still held starts what follows, the
    // bytes of a page cut short go as they are, streams set aside are given up.
    void end();
    bool ended() const { return mEnded; }

    // Bytes ready for the decoder, and up to n of them taken: how many.
    size_t ready() const { return mReady.size() - mReadyAt; }
    size_t take(unsigned char* out, size_t n);

    // Where a byte the decoder read lies in the file (a byte it read at most
    // a megabyte before the last one it took).
    uint64_t fileOffset(uint64_t decoderOffset) const;

    // What it holds back now (a run and the streams set aside, with what it
    // notes of each page), and the most it ever held at once.
    size_t holding() const { return mRunCost + mAsideCost; }
    size_t mostHeld() const { return mMostHeld; }

  private:
    // A page or bytes that begin none, held back in a buffer beside others.
    struct Piece
    {
        size_t at = 0; // in that buffer
        size_t length = 0;
        uint64_t fileAt = 0;
        long serial = 0;
        bool page = false;
        bool first = false;
        bool last = false;
    };
    // A stream set aside: its pages, in the order they came.
    struct Aside
    {
        std::vector<unsigned char> bytes;
        std::vector<Piece> pages;
        bool goneOn = false;
    };

  public:
    // What noting a held page, or bytes between pages, costs besides its
    // bytes, and noting a stream set aside: they count against the limits.
    static constexpr size_t kPieceCost = sizeof(Piece);
    static constexpr size_t kStreamCost = sizeof(Aside) + 4 * sizeof(void*) + sizeof(long);

  private:
    // A page, or bytes that begin none, where the sync state found them.
    struct Found
    {
        const unsigned char* bytes = nullptr;
        size_t length = 0;
        uint64_t fileAt = 0;
        long serial = 0;
        bool page = false;
        bool first = false;
        bool last = false;
    };
    // What is known of a stream of the link or of the run.
    struct Marks
    {
        bool ended = false;  // its last page came
        bool goneOn = false; // a page other than a first page came
    };

    void sift();
    void onPage(const Found& page);
    void onBytes(const Found& bytes);

    // The link the pages belong to.
    bool inLink(long serial) const { return mLink.count(serial) != 0; }
    bool linkEnded() const { return mLinkOpen == 0; } // every stream sent its last page
    void newLink();
    bool joinLink(long serial); // false: the link has no room for another stream
    void endInLink(long serial);

    // The run held back.
    void startRun();
    bool hold(const Found& piece); // false: no room
    void dropRun();
    void setRunAside();
    void release();
    bool runBegan(long serial) const { return mRunStreams.count(serial) != 0; }

    // The streams set aside.
    bool setAside(long serial, const unsigned char* bytes, size_t length, const Piece& piece);
    void giveUp(long serial);
    void resume(long serial);

    void pass(const unsigned char* bytes, size_t n, uint64_t fileAt);
    void noteHeld();

    ogg_sync_state mSync;
    uint64_t mSifted = 0; // where in the file the next page or bytes the sync state finds lie
    bool mEnded = false;

    std::vector<unsigned char> mReady; // for the decoder
    size_t mReadyAt = 0;

    std::unordered_map<long, Marks> mLink; // the streams of the link the pages belong to
    size_t mLinkOpen = 0;                  // those of them that did not send their last page
    bool mLinkGoesOn = false;              // a page after the link's first pages came

    bool mHolding = false;
    std::vector<unsigned char> mRunBytes;        // a run of pages held back, from a first page on
    std::vector<Piece> mRunPieces;               // and the bytes between them
    std::unordered_map<long, Marks> mRunStreams; // the streams whose first pages it holds
    bool mRunGoesOn = false;                     // it holds a page that is no first page
    size_t mRunCost = 0;

    std::unordered_map<long, Aside> mAside; // the streams set aside
    size_t mAsideCost = 0;
    size_t mMostHeld = 0;

    // Bytes the decoder reads from `at` on lie in the file from fileAt on.
    struct Stretch
    {
        uint64_t at;
        uint64_t fileAt;
    };
    // How far behind what it was given the decoder's place is looked up.
    static constexpr uint64_t kStretchesKept = 1u << 20;
    uint64_t mPassed = 0;     // bytes made ready for the decoder
    uint64_t mPassedUpTo = 0; // where in the file the last of them ended
    uint64_t mServed = 0;     // bytes it took
    std::deque<Stretch> mStretches{Stretch{0, 0}};
};
