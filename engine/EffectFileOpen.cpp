// Opening effects: reading an effect file (plain, or in the plug-in also
// encrypted) into an effect, and adding modules and nested effects.
#include "engine/CompoundModule.h"
#include "engine/DspModuleFactory.h"
#include "engine/EffectFile.h"
#include "engine/EffectFileWrapper.h"
#include "engine/LoadingScope.h"
#include "services/HtmlPage.h"
#include "services/Installation.h"
#include "services/Messages.h"
#include "services/Preferences.h"
#include "services/ProcessRole.h"

#include <map>
#include <set>

namespace
{

const char* const kOpenErrorTitle = "Error";
const char* const kCouldNotOpen = "Could not open effect [%s]\nLoading empty Sonadrix effect instead";
const char* const kNoDefaultEffect = "Could not find default effect! Please reinstall Sonadrix!";
const char* const kEncryptedRefused = "You cannot load encrypted effects back into the workbench!\n"
                                      "To edit the effect, please load the original .pub file";
const char* const kEncryptedTitle = "Oops";
// Versions 0 to 2 came before the oldest format the readers take.
const char* const kUnsupportedVersion = "Sorry, cannot open that effect - unsupported version.\n"
                                        "The file is of version %d, an early format this program does not "
                                        "read: it reads versions 3 and later.";
const char* const kNotAnEffect =
    "Could not open effect [%s]\n"
    "This file is not a Sonadrix effect: it does not begin with an effect file's "
    "header line.";
// Lines are read in chunks of this size, as the reader's line buffer.
constexpr int kReadBuffer = 10000;

std::string defaultEffectPath()
{
    // The plug-in must not end its host over a missing default effect.
    if (processRole() == ProcessRole::Plugin)
        return gInstallDir + "/default.pub";
    return getDefaultEffectPath();
}

std::string readWhole(ObFileWrapper& file, bool encrypted)
{
    std::string text;
    if (encrypted)
    {
        std::string bytes(file.getSize(), '\0');
        const int n = bytes.empty() ? 0 : file.readBlock(bytes.data(), 1, bytes.size());
        bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return unscrambleEffectText(bytes, effectScrambleKey());
    }
    // Line by line, every byte once and in order (a NUL byte included).
    char buffer[kReadBuffer];
    while (!file.eof())
    {
        const int n = file.readBlock(buffer, 1, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

} // namespace

bool isReadableEffectVersion(int version)
{
    return static_cast<uint32_t>(version) > 2;
}

bool readEffectText(CompoundModule& fx, const std::string& text, int version, bool& unsupported)
{
    return readEffectText(fx, text, fx.getName(), version, unsupported);
}

bool readEffectText(CompoundModule& fx, const std::string& text, const std::string& section, int version,
                    bool& unsupported)
{
    unsupported = !isReadableEffectVersion(version);
    if (unsupported)
        return false;
    const auto v = static_cast<uint32_t>(version);
    if (v == 3)
        return fx.readEffectV3(text, section);
    if (v <= 7)
        return fx.readEffectV4(text, section);
    return fx.readEffectV8(text, section);
}

// ---------------------------------------------------------------- opening

namespace
{

// One attempt at path; with fallback, a file that cannot be opened is
// replaced by the default effect.
bool openEffect(CompoundModule& fx, std::string path, bool fallback, std::string& filePath, int& fileVersion)
{
    const bool encrypted = isEncryptedEffectPath(path);
    if (path.empty())
        path = defaultEffectPath();
    filePath = path;
    fx.setName(effectBaseName(path));

    auto file = DiskImageStore::instance()->open(path);
    if (!file->isOpened())
    {
        file.reset();
        if (!fallback)
            return false;
        std::string text = kCouldNotOpen;
        text.replace(text.find("%s"), 2, escapeHtml(path));
        showMessage(text, kOpenErrorTitle, true);
        if (openEffect(fx, defaultEffectPath(), false, filePath, fileVersion))
            return true;
        showMessage(kNoDefaultEffect, kOpenErrorTitle, true);
        return false;
    }
    file->rewind("rb");
    if (encrypted && !encryptedEffectsReadable())
    {
        showMessage(kEncryptedRefused, kEncryptedTitle, true);
        return false;
    }
    const std::string text = readWhole(*file, encrypted);
    file->close();
    file.reset();

    int version = 0;
    if (!readEffectHeader(text, version))
        return false; // not an effect file: the effect keeps its modules
    fx.deleteAllModules();
    fx.clearPresets();
    fileVersion = version;
    bool unsupported = false;
    const bool ok = readEffectText(fx, text, version, unsupported);
    if (unsupported)
    {
        std::string message = kUnsupportedVersion;
        message.replace(message.find("%d"), 2, std::to_string(version));
        showMessage(message, "Error", true);
        return false;
    }
    fx.clearModified();
    fx.notify(EventEffectReloaded);
    return ok;
}

} // namespace

bool checkEffectFileToOpen(const std::string& path)
{
    if (path.empty() || isEncryptedEffectPath(path))
        return true;
    auto file = DiskImageStore::instance()->open(path);
    if (!file->isOpened())
        return true; // opening tells the user and falls back to the default effect
    file->rewind("rb");
    const std::string text = readWhole(*file, false);
    file->close();
    file.reset();
    int version = 0;
    if (!readEffectHeader(text, version))
    {
        std::string message = kNotAnEffect;
        message.replace(message.find("%s"), 2, escapeHtml(path));
        showMessage(message, kOpenErrorTitle, true);
        return false;
    }
    if (!isReadableEffectVersion(version))
        return true; // opening tells the user which versions are read
    return checkEffectSection(text, effectBaseName(path));
}

bool CompoundModule::loadFromFile(const std::string& path)
{
    EditLock::Guard guard(getEditLock());
    LoadingScope loading(*this);
    return openEffect(*this, path, true, mFilePath, mFileVersion);
}

bool CompoundModule::readFromFile(const std::string& path)
{
    EditLock::Guard guard(getEditLock());
    LoadingScope loading(*this);
    return !path.empty() && openEffect(*this, path, false, mFilePath, mFileVersion);
}

// ---------------------------------------------------------------- adding modules

namespace
{

std::string suffixed(const std::string& name, int n)
{
    return name + ":" + std::to_string(n);
}

void subtreeOf(CompoundModule* c, std::vector<CompoundModule*>& out)
{
    out.push_back(c);
    for (auto& child : c->getChildren())
        if (auto* nested = dynamic_cast<CompoundModule*>(child.get()))
            subtreeOf(nested, out);
}

// Every effect name in one file has one section: a nested effect brought
// in from a file must not share a name with one already in the effect.
void renameClashes(CompoundModule* root, CompoundModule* added)
{
    std::vector<CompoundModule*> list;
    root->collectCompounds(list);
    const std::string original = added->getName();
    for (int n = 2; CompoundModule::hasNameClash(added, list); ++n)
    {
        added->setName(suffixed(original, n));
        list.clear();
        root->collectCompounds(list);
    }

    // The nested effects inside it: a name already used outside the added
    // effect gets a free one; duplicates inside it keep sharing theirs.
    std::vector<CompoundModule*> inside;
    subtreeOf(added, inside);
    const std::set<CompoundModule*> insideSet(inside.begin(), inside.end());
    std::vector<CompoundModule*> everything;
    subtreeOf(root, everything);
    std::set<std::string> outside{added->getName()};
    std::set<std::string> used{added->getName()};
    for (CompoundModule* c : everything)
    {
        used.insert(c->getName());
        if (!insideSet.count(c))
            outside.insert(c->getName());
    }
    std::map<std::string, std::string> renamed;
    for (CompoundModule* c : inside)
    {
        if (c == added)
            continue;
        const std::string name = c->getName();
        auto it = renamed.find(name);
        if (it == renamed.end())
        {
            std::string fresh = name;
            if (outside.count(name))
            {
                for (int n = 2; used.count(fresh); ++n)
                    fresh = suffixed(name, n);
                used.insert(fresh);
            }
            it = renamed.emplace(name, fresh).first;
        }
        c->setName(it->second);
    }
}

} // namespace

ADspModule* CompoundModule::addModule(int typeId, const char* effectFile)
{
    return addPlacedModule(typeId, effectFile, std::nullopt);
}

ADspModule* CompoundModule::addModuleAt(int typeId, int x, int y, const char* effectFile)
{
    return addPlacedModule(typeId, effectFile, std::pair{x, y});
}

ADspModule* CompoundModule::addPlacedModule(int typeId, const char* effectFile,
                                            std::optional<std::pair<int, int>> at)
{
    EditLock::Guard guard(getEditLock());
    setModified();
    std::unique_ptr<ADspModule> m = DspModuleFactory::instance().create(this, typeId, getSampleRateHz());
    if (!m)
        return nullptr;
    auto* nested = typeId == kCompoundTypeId ? dynamic_cast<CompoundModule*>(m.get()) : nullptr;
    if (nested && effectFile)
    {
        if (!nested->loadFromFile(effectFile))
            return nullptr;
    }
    ADspModule* added = adoptModule(std::move(m));
    // Placed before the snapshot: an undo of a later edit brings the module
    // back where it was put, not where it was born.
    if (at)
        added->setPosition(at->first, at->second);
    // The plug-in keeps names as they are; it never saves.
    if (nested && effectFile && processRole() == ProcessRole::Workbench)
        if (CompoundModule* root = getRoot())
            renameClashes(root, nested);
    pushUndo(false);
    return added;
}
