// Small helpers of the analysis taps and the filter modules.
#pragma once

#include "engine/Params.h"
#include "engine/Pins.h"
#include "modules/advanced/TapExchange.h"

#include <atomic>
#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>

namespace advanced
{

// A choice text read as a decimal number ("0.005", "8192"), independent of
// the locale and without allocating; 0 when it is not a number.
inline float choiceNumber(const EnumParam& param, int index)
{
    const auto& items = param.getItems();
    if (index < 0 || index >= static_cast<int>(items.size()))
        return 0.0f;
    const std::string& text = items[static_cast<size_t>(index)];
    float value = 0.0f;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0.0f;
}

// The two "In" pins of a tap (the oscilloscope, the FFT collector): a mono
// and a stereo one, of which only one carries signal. Connecting one makes
// it the active input and drops the other's connections. Connections are
// made on the GUI thread; the window asks which input is active.
class TapInputs
{
  public:
    void monoConnected(InputPinS& stereoIn)
    {
        mMonoConnections.fetch_add(1, std::memory_order_relaxed);
        mStereo.store(false, std::memory_order_relaxed);
        if (mStereoConnections.load(std::memory_order_relaxed) >= 1)
            stereoIn.disconnect();
    }
    void monoDisconnected() { mMonoConnections.fetch_sub(1, std::memory_order_relaxed); }

    void stereoConnected(InputPinM& monoIn)
    {
        mStereoConnections.fetch_add(1, std::memory_order_relaxed);
        mStereo.store(true, std::memory_order_relaxed);
        if (mMonoConnections.load(std::memory_order_relaxed) >= 1)
            monoIn.disconnect();
    }
    void stereoDisconnected() { mStereoConnections.fetch_sub(1, std::memory_order_relaxed); }

    bool isStereo() const { return mStereo.load(std::memory_order_relaxed); }
    // The active input has a connection.
    bool hasInput() const
    {
        return isStereo() ? mStereoConnections.load(std::memory_order_relaxed) > 0
                          : mMonoConnections.load(std::memory_order_relaxed) > 0;
    }

    // Window side: n samples of the left display and of the right one (the
    // left one twice while the mono input is active), copied under the busy
    // flag; n is kept within 0 .. capacity.
    void copyDisplays(const TapDisplay& left, const TapDisplay& right, float* outLeft, float* outRight, int n,
                      std::atomic<bool>& busy) const
    {
        busy.store(true, std::memory_order_seq_cst);
        left.copyOut(outLeft, n);
        (isStereo() ? right : left).copyOut(outRight, n);
        busy.store(false, std::memory_order_seq_cst);
    }
    // The same from a two-channel display, whose sides were completed together.
    void copyDisplay(const TapDisplay& both, float* outLeft, float* outRight, int n,
                     std::atomic<bool>& busy) const
    {
        busy.store(true, std::memory_order_seq_cst);
        if (isStereo())
            both.copyOut(outLeft, outRight, n);
        else
        {
            both.copyOut(outLeft, n);
            both.copyOut(outRight, n);
        }
        busy.store(false, std::memory_order_seq_cst);
    }

  private:
    std::atomic<bool> mStereo{true};
    std::atomic<int> mMonoConnections{0};
    std::atomic<int> mStereoConnections{0};
};

} // namespace advanced
