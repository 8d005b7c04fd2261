// User controls: constant-value sources that turn one parameter (set on the
// front panel, by MIDI or by a preset) into a block of equal samples on
// "Out", to drive other modules' parameters or inputs. They send their block
// from the parameter update, so it reaches the modules downstream before
// the effect's other sources and its input.
#pragma once

#include "engine/DspModule.h"

#include <string>

class CompoundModule;

// Common body: one parameter, one output, the block sent on every tick.
class AUserControlBase : public ADspModule
{
  public:
    bool isSource() override { return true; }
    void reset() override {}
    void paramClockTick(int frames) override;

  protected:
    AUserControlBase(int typeId, std::string name, double sampleRate, CompoundModule* owner);
    // The output value for the parameter's value.
    virtual float outputValue(float value) const = 0;
    void finishConstruction(ADspParam* value);

    ADspParam* mValue = nullptr;
    OutputPinM* mOut = nullptr;
};

// "Control": a real value (the canvas tints this class's parameter rows).
class UserControl : public AUserControlBase
{
  public:
    UserControl(int typeId, std::string name, double sampleRate, CompoundModule* owner);

  protected:
    float outputValue(float value) const override { return value; }
};

// "Real Number": a real value with a wide knob.
class UserControlFloat : public AUserControlBase
{
  public:
    UserControlFloat(int typeId, std::string name, double sampleRate, CompoundModule* owner);

  protected:
    float outputValue(float value) const override { return value; }
};

// "Integer Number": the value truncated toward zero.
class UserControlInt : public AUserControlBase
{
  public:
    UserControlInt(int typeId, std::string name, double sampleRate, CompoundModule* owner);

  protected:
    float outputValue(float value) const override;
};

// "Decibel Number": a level in dB as a gain.
class UserControlDb : public AUserControlBase
{
  public:
    UserControlDb(int typeId, std::string name, double sampleRate, CompoundModule* owner);

  protected:
    float outputValue(float value) const override;
};
