// Presets: named sets of values for an effect's exported parameters,
// matched to the parameters by name. Plain values, copied wherever passed.
#pragma once

#include <string>
#include <utility>
#include <vector>

// One entry: parameter name, value in the parameter's own range, learned
// MIDI controller (-1 = none).
class CmPresetParam
{
  public:
    CmPresetParam(std::string name, float value, signed char controller)
        : name(std::move(name)), value(value), controller(controller)
    {
    }
    virtual ~CmPresetParam() = default;
    CmPresetParam(const CmPresetParam&) = default;
    CmPresetParam& operator=(const CmPresetParam&) = default;

    std::string name;
    float value;
    signed char controller;
};

class CmPreset
{
  public:
    explicit CmPreset(std::string name = {}) : mName(std::move(name)) {}
    virtual ~CmPreset() = default;
    CmPreset(const CmPreset&) = default;
    CmPreset& operator=(const CmPreset&) = default;

    std::string getName() const { return mName; }
    void setName(const std::string& name) { mName = name; }
    void addParam(const std::string& name, float value, signed char controller)
    {
        mEntries.emplace_back(name, value, controller);
    }
    // Sets value and controller of every entry of that name; adds nothing.
    void updateParam(const std::string& name, float value, signed char controller)
    {
        for (auto& e : mEntries)
            if (e.name == name)
                e.value = value, e.controller = controller;
    }
    const std::vector<CmPresetParam>& getEntries() const { return mEntries; }
    std::vector<CmPresetParam>& getEntries() { return mEntries; }

  private:
    std::string mName;
    std::vector<CmPresetParam> mEntries;
};
