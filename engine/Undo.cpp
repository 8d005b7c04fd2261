// Undo: after every edit the effect keeps its whole effect text as a
// snapshot (at most 30); undoing reads the previous one back. No redo.
#include "engine/CompoundModule.h"
#include "engine/EffectFile.h"
#include "engine/LoadingScope.h"
#include "services/Messages.h"

namespace
{

constexpr std::size_t kMaxUndoSnapshots = 30;
const char* const kNothingToUndo = "Nothing to undo!";
const char* const kNothingToUndoTitle = "Oops";

bool loadingHere(CompoundModule* fx)
{
    for (ADspModule* m = fx; m; m = m->getParent())
        if (auto* c = dynamic_cast<CompoundModule*>(m); c && c->isLoading())
            return true;
    return false;
}

} // namespace

void CompoundModule::pushUndo(bool clearFirst)
{
    // While an effect file or snapshot is being read the effect is only
    // half built: its modules push nothing (the opener pushes once it is
    // read), and a big file does not cost one whole snapshot per module.
    if (loadingHere(this))
        return;
    if (!isTopLevel())
        if (CompoundModule* root = getRoot(); root && root != this)
            root->pushUndo(clearFirst);
    if (mUndoLocked)
        return;
    if (clearFirst)
        mUndoSnapshots.clear();
    std::string snapshot;
    serialize(snapshot);
    mUndoSnapshots.push_back(std::move(snapshot));
    if (mUndoSnapshots.size() > kMaxUndoSnapshots)
        mUndoSnapshots.erase(mUndoSnapshots.begin());
}

void CompoundModule::undo()
{
    if (mUndoSnapshots.size() <= 1)
    {
        showMessage(kNothingToUndo, kNothingToUndoTitle, true);
        return;
    }
    mUndoLocked = true;
    const std::string previous = mUndoSnapshots[mUndoSnapshots.size() - 2];
    mUndoSnapshots.pop_back();
    loadFromText(previous);
    mUndoLocked = false;
}

bool CompoundModule::loadFromText(const std::string& text)
{
    EditLock::Guard guard(getEditLock());
    LoadingScope loading(*this);
    deleteAllModules();
    clearPresets();
    int version = 0;
    if (!readEffectHeader(text, version))
        return false;
    bool unsupported = false;
    const bool ok = readEffectText(*this, text, version, unsupported);
    if (unsupported)
        return false;
    notify(EventEffectReloaded);
    clearModified();
    return ok;
}
