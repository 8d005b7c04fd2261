// What the host sees of an effect's exposed parameters: one host parameter
// per exposed parameter, normalised to 0..1, with a name, a unit label and a
// display text; and the 16 programs that keep sets of those values.
#pragma once

#include <map>
#include <string>

class ADspParam;
class CompoundModule;
class MyPlug;

// A host-side parameter over a range in the effect's own units. The effect
// side (toDsp, fromDsp) is the derived class's.
class Param
{
  public:
    Param(float min, float max, float value, std::string name, std::string label);
    virtual ~Param() = default;
    Param(const Param&) = delete;
    Param& operator=(const Param&) = delete;

    // The value in the effect's units as the host shows it: "%.2f" below 10
    // (and for every negative value), "%.1f" below 100, "%.0f" above; the
    // decimal point is always ".".
    virtual std::string getDisplay() const;
    // Sets the effect's parameter from value.
    virtual void toDsp() = 0;
    // Takes the effect parameter's value and tells the host.
    virtual void fromDsp() = 0;

    // value = v clamped to 0..1 (NaN counts as 0); with apply, the effect
    // follows when the value changed or was never applied.
    void setValue(float v, bool apply);
    // x in the effect's units, clamped to the range, then setValue. A range
    // of no width gives 0.
    void setDspValue(float x, bool apply);
    // The normalised value in the effect's units.
    float getDspValue() const { return min + (max - min) * value; }
    // (x - min) / (max - min), 0 for a range of no width (never NaN).
    float normalise(float x) const;

    float min;
    float max;
    float value; // normalised 0..1
    std::string name;
    std::string label;
    bool firstApply = true;
};

// A host parameter bound to one exposed parameter of the effect.
class SdxParam final : public Param
{
  public:
    // Takes range, normalised value and name from the effect's parameter.
    SdxParam(MyPlug* plugin, int index, CompoundModule* effect, ADspParam* dspParam);

    // Sets the effect's parameter to the host value in its own units.
    // Wait-free: no lock, no allocation, no observer called (any thread).
    void toDsp() override;
    // Takes the effect parameter's stored value (the glide target while it
    // glides) without applying it back, then tells the host as automation.
    void fromDsp() override;

    ADspParam* getDspParam() const { return dspParam; }
    int getIndex() const { return index; }

  private:
    CompoundModule* effect;
    ADspParam* dspParam;
    int index;
    MyPlug* plugin;
};

// The longest program name the interface carries (without terminator).
constexpr size_t kProgramNameLength = 24;
constexpr int kProgramCount = 16;

// One of the 16 programs: a name and a normalised value per host index.
struct MyPlugProgram
{
    std::string name = "Default";
    std::map<int, float> values;

    // Takes the name, cut to kProgramNameLength characters.
    void setName(const std::string& text);
    // The name as the host reads it: a program named exactly "Init" reads
    // "Init <number>" (number = index + 1).
    std::string displayName(int index) const;
};
