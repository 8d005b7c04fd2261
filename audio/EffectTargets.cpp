// The audio host's and the MIDI input's view of a top-level effect.
#include "audio/EffectTargets.h"

#include "engine/CompoundModule.h"

namespace
{

class CompoundAudioTarget final : public AudioEffectTarget
{
  public:
    explicit CompoundAudioTarget(CompoundModule* effect) : mEffect(effect) {}
    void process(float* left, float* right, int frames) override
    {
        // The same buffers are passed as input and output, so the effect processes the buffer in
        // place.
        mEffect->process(left, right, left, right, frames, false);
    }
    void setRunning(bool running) override { mEffect->setRunning(running); }
    void reset() override { mEffect->reset(); }
    void setSampleRate(unsigned rate) override { mEffect->setSampleRate(rate); }

  private:
    // Not owned: the effect must outlive this adapter, which never deletes it.
    CompoundModule* mEffect;
};

class CompoundMidiTarget final : public MidiEffectTarget
{
  public:
    explicit CompoundMidiTarget(CompoundModule* effect) : mEffect(effect) {}
    void handleMidi(int status, int data1, int data2) override
    {
        mEffect->handleMidi(status, data1, data2, 0, 0);
    }
    void reset() override { mEffect->reset(); }

  private:
    CompoundModule* mEffect;
};

} // namespace

// A null effect yields no adapter at all, so a caller such as MidiHandler::setReceiver ends up
// with no receiver instead of an adapter over null.
std::unique_ptr<AudioEffectTarget> makeAudioTarget(CompoundModule* effect)
{
    if (!effect)
        return nullptr;
    return std::make_unique<CompoundAudioTarget>(effect);
}

std::unique_ptr<MidiEffectTarget> makeMidiTarget(CompoundModule* effect)
{
    if (!effect)
        return nullptr;
    return std::make_unique<CompoundMidiTarget>(effect);
}
