// CompoundModule: an effect. The top-level effect is what the workbench
// edits and the audio host and the plug-in run; placed inside another
// effect (type id 20002) it is a nested effect whose pins are the pins its
// designer made public.
//
// Threads: structural operations (children, wiring, exports, loading,
// presets, undo) run on the GUI side and hold the effect's edit lock;
// process() runs on the audio thread and only try-locks (see EditLock.h).
// handleMidi runs on the GUI thread (workbench) or the host's thread
// (plug-in) and holds the edit lock while it dispatches.
#pragma once

#include "engine/DspModule.h"
#include "engine/EditLock.h"
#include "engine/EffectContext.h"
#include "engine/MidiReceiver.h"
#include "engine/ParamClock.h"
#include "engine/ParamTweaks.h"
#include "engine/Preset.h"
#include "engine/Terminators.h"

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class BlockRunner;

class CompoundModule : public ADspModule, public Observer, public EffectContext
{
  public:
    // Without a parent this is a top-level effect with its own parameter
    // clock, edit lock and processing buffers. The flag is unused (0).
    CompoundModule(int typeId, std::string name, unsigned sampleRate, CompoundModule* parent, int flag = 0);
    ~CompoundModule() override;

    // --- The effect context of the modules inside -----------------------------
    // A top-level effect is the context of everything inside it; a nested
    // one hands on its parent's.
    EffectContext* getContext() override;
    // The root effect's parameter clock and edit lock (null without one).
    ParamClock* getParamClock() override;
    EditLock* getEditLock() override;

    // --- Module overrides ---------------------------------------------------
    // Every child takes the rate (and resets itself); the effect does not reset.
    void setSampleRate(unsigned rate) override;
    // Unless loading, every source child generates one block.
    void generate(int frames) override;
    bool isSource() override { return true; }
    void reset() override;               // lands every glide, resets every child
    void prepareLatencyProbe() override; // on every child
    void paramClockTick(int) override {}
    // Re-sends the event to this effect's observers, bumps the change
    // counter, and rebuilds the exports on EventExportedChanged.
    void update(Observable* subject, int event) override;

    // --- Children -------------------------------------------------------------
    const std::vector<std::unique_ptr<ADspModule>>& getChildren() const { return mChildren; }
    const std::vector<ADspModule*>& getSources() const { return mSources; }
    // Adds a module the factory made with this effect as owner: marks the
    // effect modified, appends it to the children (and the sources when it
    // is one), gives each parameter a panel record, rebuilds the exports.
    ADspModule* adoptModule(std::unique_ptr<ADspModule> module);
    // Unexports the module's parameters, drops their records, removes the
    // module from the lists, deletes it and rebuilds every effect's exports.
    void deleteModule(ADspModule* module);
    void deleteAllModules();
    std::vector<ADspModule*> getVisibleModules() const;
    // Appends this effect unless one of the same name is listed, then every
    // nested effect, depth first (one effect-file section per name).
    void collectCompounds(std::vector<CompoundModule*>& list);
    // The list holds another entry bearing the module's name.
    static bool hasNameClash(ADspModule* module, const std::vector<CompoundModule*>& list);
    // The last child of that class (the analysis taps), or null:
    //   fx.findScopeModule() with OscilloscopeModule's header included.
    template <class T = class OscilloscopeModule> T* findScopeModule() const { return findLastChild<T>(); }
    template <class T = class FFTCollector> T* findFFTCollector() const { return findLastChild<T>(); }
    // The hidden outward pins of the first input / output terminal.
    InputPinM* findMonoAudioIn() const;
    InputPinS* findStereoAudioIn() const;
    OutputPinM* findMonoAudioOut() const;
    OutputPinS* findStereoAudioOut() const;

    // --- Exports ----------------------------------------------------------------
    void setPinExported(ADspConnectable* pin, bool exported); // no rebuild, no event
    bool isPinExported(const ADspConnectable* pin) const;
    const std::vector<ADspConnectable*>& getExportedPins() const { return mExportedPins; }
    // Sets the "Show in plugin" flag; observers hear one EventExportedChanged
    // after the rebuild.
    void setParamExported(ADspParam* param, bool exported);
    bool isParamExported(ADspParam* param) const;
    // The host and the presets tell exposed parameters apart by name alone,
    // so no two may share one. Why param may not be exposed under name:
    // another exposed parameter already has it; the message as the designer
    // reads it (plain text), empty when the name is free. Effect files that
    // already hold two of one name still open as they are, and an exposed
    // parameter keeps the name it has.
    std::string takenExposedName(ADspParam* param, const std::string& name) const;
    // Gives an exposed parameter a new name, and the presets' entries follow
    // it. A name takenExposedName refuses changes nothing: false, and why
    // (when asked) holds the message.
    bool renameExposedParam(ADspParam* param, const std::string& name, std::string* why = nullptr);
    // Makes this effect's own pin and parameter lists from its children.
    void rebuildExports();
    // Gives a (nested) module's parameters panel records where they have none.
    void createParamTweaks(ADspModule* module);
    ParamTweaks* getParamTweaks(ADspParam* param) const; // null when none

    // --- Panel records (defaults when the parameter has no record) ------------
    int getControlX(ADspParam* p) const;
    void setControlX(ADspParam* p, int x);
    int getControlY(ADspParam* p) const;
    void setControlY(ADspParam* p, int y);
    std::string getControlGraphic(ADspParam* p) const;
    void setControlGraphic(ADspParam* p, const std::string& graphic);
    bool getControlShowName(ADspParam* p) const;
    void setControlShowName(ADspParam* p, bool show);
    bool getControlShowValue(ADspParam* p) const;
    void setControlShowValue(ADspParam* p, bool show);
    int getControlBehaviour(ADspParam* p) const;
    void setControlBehaviour(ADspParam* p, int behaviour);

    // --- Settings and flags -------------------------------------------------------
    const std::string& getDescription() const { return mDescription; }
    void setDescription(const std::string& text) { mDescription = text; }
    std::string getBackground() const; // "bg-standard-v2.bmp" when none is set
    void setBackground(const std::string& name) { mBackground = name; }
    int getPanelWidth() const { return mPanelWidth; }
    void setPanelWidth(int w) { mPanelWidth = w; }
    int getPanelHeight() const { return mPanelHeight; }
    void setPanelHeight(int h) { mPanelHeight = h; }
    bool isModified() const { return mModified; }
    void clearModified() { mModified = false; }
    void setModified() { mModified = true; }

    // Effect bypass: switching it on resets every module first.
    bool isBypassed() const override { return mBypass.load(std::memory_order_relaxed); }
    void setBypassed(bool bypassed);
    // Processing started or stopped by the audio host; either way the next
    // processed block starts with a fresh 32-sample delay.
    void setRunning(bool running);
    bool isRunning() override; // the root effect's flag
    // True while an effect file or snapshot is being read (audio passes through).
    bool isLoading() const { return mLoading.load(std::memory_order_acquire); }
    // At the end of a read the exports that modules adopted meanwhile left
    // to be made are made, once, for this effect and those inside it.
    void setLoading(bool loading);

    bool hasHostTempo() const override { return mHostTempo > 0.0f; }
    float getHostTempo() const override { return mHostTempo; }
    void setHostTempo(double bpm) { mHostTempo = static_cast<float>(bpm); }
    // Brings the global sample clock to a host position in quarter notes.
    void setClockFromPpq(double ppq);

    // --- Block processing (audio thread; top-level effects only) ------------------
    // Runs the effect on any number of frames in exact 32-sample blocks; the
    // output is the input delayed by 32 samples through the graph. In and
    // out may be the same arrays. accumulate adds to the outputs. False when
    // the effect has neither a mono nor a stereo pair of terminals.
    bool process(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int frames,
                 bool accumulate);
    // Creates the mono or stereo output sink once.
    void ensureDestBus(bool stereo);
    DestBus* getDestBus(bool stereo) const { return stereo ? mSinkStereo.get() : mSinkMono.get(); }
    // Probes the graph: its latency plus 32 for the block staging (0 while
    // loading or without terminals). With tick set the parameter clock
    // ticks and the sources generate one sample first, unless the effect
    // is running: a measurement leaves a running effect as it found it.
    // Not on the audio thread.
    int getLatency(bool tick);
    int getStoredLatency() const { return mLatency; }
    // Samples the output stage replaced because they were not finite
    // (NaN or infinite): a host is never handed such a sample.
    uint64_t getNonFiniteOutputCount() const { return mNonFiniteOutputs.load(std::memory_order_relaxed); }

    // --- MIDI (top-level effects) ---------------------------------------------------
    // One channel message: notes to note receivers (two passes, the second
    // stealing), pitch bend to every note receiver, a control change to a
    // pending learn, every controller receiver and every learned parameter.
    void handleMidi(int status, int data1, int data2, int unused1 = 0, int unused2 = 0);
    void addMidiReceiver(MidiReceiver* receiver) override;
    void removeMidiReceiver(MidiReceiver* receiver) override;
    const std::vector<MidiReceiver*>& getMidiReceivers() const { return mMidiReceivers; }
    void addLearnedParam(ADspParam* param) override;
    void removeLearnedParam(ADspParam* param) override;
    const std::vector<ADspParam*>& getLearnedParams() const { return mLearnedParams; }
    // Arms MIDI learn: the next control change is assigned to the parameter.
    void startMidiLearn(ADspParam* param);
    void cancelMidiLearn();
    bool isMidiLearnArmed() const { return mLearnArmed; }
    ADspParam* getMidiLearnParam() const { return mLearnParam; }
    // A parameter is going away: it leaves the learned list, and a learn
    // armed on it is cancelled.
    void forgetParam(ADspParam* param) override;

    // --- Effect files, presets and undo -------------------------------------------
    // Defined with the effect-file, preset and undo code (EffectFile*.cpp,
    // Presets.cpp, Undo.cpp), not here.
    // Adds a module of the type (a nested effect read from effectFile when
    // one is given) and takes an undo snapshot of the effect with it.
    ADspModule* addModule(int typeId, const char* effectFile = nullptr);
    // The same with the module placed at (x, y) before the snapshot is taken.
    ADspModule* addModuleAt(int typeId, int x, int y, const char* effectFile = nullptr);
    bool loadFromFile(const std::string& path);
    // Reads the file at path and nothing else: a file that cannot be opened
    // leaves the effect empty instead of bringing in the default effect.
    // True only when the whole effect was read.
    bool readFromFile(const std::string& path);
    bool loadFromText(const std::string& text);
    bool saveToFile(const std::string& path, bool scramble);
    void serialize(std::string& out, bool scrambled = false);
    void writeSection(std::string& out, bool scrambled = false);
    bool readEffectV8(const std::string& text, std::string sectionName);
    bool readEffectV4(const std::string& text, std::string sectionName);
    bool readEffectV3(const std::string& text, std::string sectionName);
    ADspModule* createChildV8(int typeId, const std::string& text, const char* sectionName);
    ADspModule* createChildV4(int typeId, const std::string& text, const char* sectionName);
    ADspModule* createChildV3(int typeId, const std::string& text, const char* sectionName);
    const std::string& getFilePath() const { return mFilePath; }
    int getFileVersion() const { return mFileVersion; }

    std::vector<CmPreset> getPresets() const { return mPresets; }
    void appendPreset(const CmPreset& preset);
    void replacePresetAt(int index, const CmPreset& preset);
    void deletePresetAt(int index);
    void clearPresets();
    void movePreset(int from, int to);
    void applyPreset(const CmPreset& preset);
    void applyPresetAt(int index);
    CmPreset captureCurrentPreset();
    void renamePresetEntries(const std::string& oldName, const std::string& newName);
    std::string presetToText(const CmPreset& preset);
    CmPreset presetFromText(const char* data, int size);

    void pushUndo(bool clearFirst);
    void undo();
    const std::vector<std::string>& getUndoSnapshots() const { return mUndoSnapshots; }
    bool isUndoLocked() const { return mUndoLocked; }

  private:
    template <class T> T* findLastChild() const
    {
        for (auto it = mChildren.rbegin(); it != mChildren.rend(); ++it)
            if (auto* m = dynamic_cast<T*>(it->get()))
                return m;
        return nullptr;
    }
    void refreshTerminals();
    // Replaces the effect's contents with the named section of an effect
    // text. A text that is no effect, of a version no reader takes or
    // without that section is refused before anything is removed.
    enum class TextRead
    {
        Refused,
        Failed,
        Read,
    };
    TextRead readTextInPlace(const std::string& text, const std::string& section);
    ADspModule* addPlacedModule(int typeId, const char* effectFile, std::optional<std::pair<int, int>> at);
    // This effect or the nearest one above it that is being read, or null.
    CompoundModule* loadingEffect();
    // Everything deleteModule does but rebuilding the exports.
    void detachModule(ADspModule* module);

    // Children and exports.
    std::vector<std::unique_ptr<ADspModule>> mChildren;
    std::vector<ADspModule*> mSources;
    std::vector<ADspConnectable*> mExportedPins;
    std::unordered_map<ADspParam*, std::unique_ptr<ParamTweaks>> mTweaks; // looked up, never walked

    // MIDI (top-level).
    std::vector<MidiReceiver*> mMidiReceivers;
    std::vector<ADspParam*> mLearnedParams;
    bool mLearnArmed = false;
    ADspParam* mLearnParam = nullptr;

    // Settings.
    std::string mDescription;
    std::string mBackground;
    int mPanelWidth = 500;
    int mPanelHeight = 200;
    bool mModified = false;
    float mHostTempo = -1.0f;

    // Files, presets, undo (used by the effect-file, preset and undo code).
  protected:
    std::string mFilePath;
    int mFileVersion = 8;
    std::vector<CmPreset> mPresets;
    std::vector<std::string> mUndoSnapshots;
    bool mUndoLocked = false;

  private:
    // Tells the observers that the list of presets changed (EventPresetsChanged).
    void presetsChanged();

    // Processing (top-level).
    std::unique_ptr<EditLock> mEditLock;
    std::unique_ptr<ParamClock> mParamClock;
    std::atomic<bool> mRunning{false};
    std::atomic<bool> mPrime{false};
    std::atomic<bool> mBypass{false};
    std::atomic<bool> mLoading{false};
    // Modules were adopted while this effect was being read: the exports
    // are made once the read ends instead of after every module.
    bool mExportsDeferred = false;
    bool mResetPending = false;
    std::atomic<uint64_t> mNonFiniteOutputs{0};
    int mLatency = 0;
    std::unique_ptr<DestBus> mSinkMono;
    std::unique_ptr<DestBus> mSinkStereo;
    // Terminals found at the last structural change (read by processing).
    InputPinM* mMonoIn = nullptr;
    OutputPinM* mMonoOut = nullptr;
    InputPinS* mStereoIn = nullptr;
    OutputPinS* mStereoOut = nullptr;
    // Runs the graph in 32-sample blocks (top-level effects only).
    std::unique_ptr<BlockRunner> mRunner;
};
