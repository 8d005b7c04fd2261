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
    // A snapshot is read from its own section: a save under another name
    // since it was taken has renamed the effect, not the snapshot.
    switch (readTextInPlace(previous, firstSectionName(previous)))
    {
    case TextRead::Read:
        mUndoSnapshots.pop_back();
        break;
    case TextRead::Failed:
    {
        // Half read: the effect goes back to the state it was in, which
        // the last snapshot holds, and the list stays as it was.
        const std::string& current = mUndoSnapshots.back();
        readTextInPlace(current, firstSectionName(current));
        break;
    }
    case TextRead::Refused:
        break;
    }
    mUndoLocked = false;
}

bool CompoundModule::loadFromText(const std::string& text)
{
    return readTextInPlace(text, getName()) == TextRead::Read;
}

CompoundModule::TextRead CompoundModule::readTextInPlace(const std::string& text, const std::string& section)
{
    int version = 0;
    if (!readEffectHeader(text, version) || !isReadableEffectVersion(version) ||
        !checkEffectSection(text, section))
        return TextRead::Refused;
    EditLock::Guard guard(getEditLock());
    LoadingScope loading(*this);
    deleteAllModules();
    clearPresets();
    bool unsupported = false;
    const bool ok = readEffectText(*this, text, section, version, unsupported);
    notify(EventEffectReloaded);
    clearModified();
    return ok ? TextRead::Read : TextRead::Failed;
}
