// Reading one section of an effect file text into an effect (versions 3,
// 4 to 7 and 8 and up), and building nested effects from their sections.
//
// Files come from anywhere: every count, index and name is checked, nested
// effects that include themselves are refused, and a read never does more
// than a bounded amount of work, whatever the text holds.
#include "engine/CompoundModule.h"
#include "engine/DspModuleFactory.h"
#include "engine/EffectFile.h"
#include "engine/NumberFormat.h"
#include "services/HtmlPage.h"
#include "services/Messages.h"
#include "services/VisibleText.h"

#include <algorithm>
#include <cmath>

namespace
{

enum class FileVersion
{
    V3, // version 3
    V4, // versions 4 to 7
    V8, // version 8 and later
};

const char* const kErrorTitle = "Error";
const char* const kSectionMissing = "Could not find module [%s] in file";
const char* const kMonoOutputMissing = "Could not find mono output pin [%s]";
const char* const kMonoInputMissing = "Could not find mono input pin [%s]";
const char* const kStereoOutputMissing = "Could not find stereo output pin [%s]";
const char* const kStereoInputMissing = "Could not find stereo input pin [%s]";
const char* const kSelfIncluding = "Nested effect [%s] includes itself and cannot be read";
const char* const kNestedTooDeep = "Nested effect [%s] lies too deep inside other nested effects to be read";
const char* const kEndsEarly =
    "Effect [%s] is damaged: the file ends early, before the effect is complete (it may have been cut off)";
const char* const kUnreadableLine = "Effect [%s] is damaged: line %d cannot be read: \"%t\"";
const char* const kCutBeforeSection = "\nThe file ends early: it is cut off before the effect [%s] begins.";
const char* const kRenameToHeld =
    "\nThe file holds the effect [%s]. An effect file's name must match the effect "
    "it holds: rename the file to %s, keeping its extension.";
const char* const kLastLineCut = "\nThe file ends early: its last line is cut off.";
const char* const kTooManyModules = "Effect [%s] holds too many modules to be read";
const char* const kUnknownModules = "Effect [%s] holds modules of a type this program does not know.\n"
                                    "They were left out: %d module(s)";

// Nested effects inside nested effects: deeper chains are refused.
constexpr std::size_t kMaxNesting = 32;
// Module blocks one read (with all its nested effects) may build; a real
// effect holds a few hundred at most.
constexpr int kMaxModulesPerRead = 5000;
// Presets one section may keep (the rest of the list is passed over).
constexpr int kMaxPresets = 10000;

// The pattern filled in, in one pass over the pattern alone: %s the value,
// %d the number, %t the text. What is filled in is never read again, so a
// name or a line holding "%d" shows as it is; bytes of it that are not
// UTF-8 (a name from a file's bytes or from the file's own name on disk),
// and a name's control characters, are written out.
std::string filledMessage(const char* pattern, const std::string& value, int number = 0,
                          const std::string& extra = {})
{
    std::string text;
    for (const char* p = pattern; *p; ++p)
    {
        if (p[0] == '%' && (p[1] == 's' || p[1] == 'd' || p[1] == 't'))
        {
            ++p;
            text += *p == 's'   ? escapeHtml(visibleName(value))
                    : *p == 'd' ? std::to_string(number)
                                : escapeHtml(visibleUtf8(extra));
            continue;
        }
        text += *p;
    }
    return text;
}

void showError(const char* pattern, const std::string& value, int number = 0, const std::string& extra = {})
{
    showMessage(filledMessage(pattern, value, number, extra), kErrorTitle, true);
}

// The text ends without a line break: its last line may be cut short.
bool endsInsideALine(std::string_view text)
{
    return !text.empty() && text.back() != '\n';
}

// The text is cut off before the section of that name could begin: its
// last line, unfinished, is the start of the section's line, or (for the
// effect's own section) no line follows the header.
bool cutBeforeSection(std::string_view text, const std::string& section, bool outermost)
{
    EffectTextLines lines(text);
    std::string line;
    int count = 0;
    std::size_t lastStart = 0;
    while (true)
    {
        const std::size_t start = lines.position();
        if (!lines.next(line))
            break;
        ++count;
        lastStart = start;
    }
    if (outermost && count <= 1)
        return true; // a header at most
    if (!endsInsideALine(text))
        return false;
    EffectTextLines last(text.substr(lastStart));
    last.next(line);
    const std::string wanted = "N|" + section;
    return line.size() < wanted.size() && wanted.compare(0, line.size(), line) == 0;
}

// The section a read looks for is missing. When the file's own effect
// bears another name (a file renamed outside the program) the user is told
// which effect it holds and that the file's name must be that effect's.
void showSectionMissing(std::string_view text, const std::string& section, bool outermost)
{
    std::string message = filledMessage(kSectionMissing, section);
    if (cutBeforeSection(text, section, outermost))
    {
        showMessage(message + filledMessage(kCutBeforeSection, section), kErrorTitle, true);
        return;
    }
    const std::string held = outermost ? firstSectionName(text) : std::string();
    if (!held.empty() && held != section)
        message += filledMessage(kRenameToHeld, held);
    showMessage(message, kErrorTitle, true);
}

// What one read and the nested reads it starts share.
struct ReadContext
{
    std::vector<std::string> sections; // being read, outermost first
    int modulesLeft = kMaxModulesPerRead;
    bool overBudget = false;
};

thread_local ReadContext* tContext = nullptr;

// Makes the context for the outermost read of a text.
class ContextScope
{
  public:
    ContextScope()
    {
        if (!tContext)
        {
            tContext = &mOwn;
            mOwner = true;
        }
    }
    ~ContextScope()
    {
        if (mOwner)
            tContext = nullptr;
    }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;
    ReadContext& context() { return *tContext; }

  private:
    ReadContext mOwn;
    bool mOwner = false;
};

// Moves the lines past the section line of that name; false when there is none.
bool seekSection(EffectTextLines& lines, const std::string& section)
{
    const std::string wanted = "N|" + section;
    std::string line;
    while (lines.next(line))
        if (line == wanted)
            return true;
    return false;
}

// The last pin of a list with that name.
template <class Pin> Pin* lastNamed(const std::vector<Pin*>& pins, const std::string& name)
{
    for (auto it = pins.rbegin(); it != pins.rend(); ++it)
        if ((*it)->getName() == name)
            return *it;
    return nullptr;
}

class SectionReader
{
  public:
    SectionReader(CompoundModule& fx, const std::string& text, std::string section, FileVersion version,
                  ReadContext& context)
        : mFx(fx), mText(text), mLines(text), mSection(std::move(section)), mVersion(version),
          mContext(context)
    {
    }

    bool run()
    {
        if (!findSection())
        {
            showSectionMissing(mText, mSection, mContext.sections.empty());
            return false;
        }
        if (std::find(mContext.sections.begin(), mContext.sections.end(), mSection) !=
            mContext.sections.end())
        {
            showError(kSelfIncluding, mSection);
            return false;
        }
        if (mContext.sections.size() >= kMaxNesting)
        {
            showError(kNestedTooDeep, mSection);
            return false;
        }
        mContext.sections.push_back(mSection);
        const bool ok = readBody();
        mContext.sections.pop_back();
        return ok;
    }

  private:
    bool findSection() { return seekSection(mLines, mSection); }

    // The next line, noting where it starts; false at the end of the text.
    bool nextLine(std::string& line)
    {
        mLineStart = mLines.position();
        mEnded = !mLines.next(line);
        return !mEnded;
    }

    // The line just read is the text's last and has no line break: it may
    // have been cut short.
    bool lastLineCut() const { return !mEnded && mLines.atEnd() && endsInsideALine(mText); }

    // A structural line is missing or unreadable: the rest cannot be placed.
    // Which, the user is told: the text ended (or was cut inside its last
    // line), or the line that cannot be read, by its number.
    bool damaged()
    {
        if (mContext.overBudget)
            return false; // told once, at the level where it happened
        if (mEnded || lastLineCut())
        {
            showError(kEndsEarly, mSection);
            return false;
        }
        const std::string_view before = std::string_view(mText).substr(0, mLineStart);
        const int number = 1 + int(std::count(before.begin(), before.end(), '\n'));
        EffectTextLines at(std::string_view(mText).substr(mLineStart));
        std::string line;
        at.next(line);
        // Whole characters, and bytes that are none written out: a damaged
        // line is often binary junk or text in another encoding.
        constexpr std::size_t kShown = 60;
        showError(kUnreadableLine, mSection, number, quotedLine(line, kShown));
        return false;
    }

    // A count line; a negative count is as unreadable as a missing one.
    bool nextCount(int& count)
    {
        std::string line;
        if (!nextLine(line))
            return false;
        FieldScanner s(line);
        return s.integer(count) && count >= 0;
    }

    bool readBody()
    {
        int count = 0;
        if (!nextCount(count))
            return damaged();
        for (int k = 0; k < count; ++k)
            if (!readModule())
                return false;
        if (!readConnections(false) || !readConnections(true))
            return false;
        mFx.rebuildExports();
        readControls();
        readPresets();
        readPanel();
        readDescription();
        if (mUnknown > 0)
            showError(kUnknownModules, mSection, mUnknown);
        return true;
    }

    // ------------------------------------------------------------ module blocks

    bool readModule()
    {
        if (--mContext.modulesLeft < 0)
        {
            // Told once, naming the effect being opened.
            if (!mContext.overBudget)
                showError(kTooManyModules, mContext.sections.empty() ? mSection : mContext.sections.front());
            mContext.overBudget = true;
            return false;
        }
        std::string line;
        if (!nextLine(line))
            return damaged();
        FieldScanner s(line);
        int typeId = 0, x = 0, y = 0;
        std::string name;
        s.integer(typeId) && s.literal('|') && s.integer(x) && s.literal('|') && s.integer(y) &&
            s.literal('|') && s.text(name);
        const int n = s.converted();
        if (n < 1)
            return damaged();

        ADspModule* m = nullptr;
        if (typeId == kCompoundTypeId)
        {
            std::string nested;
            if (!nextLine(nested))
                return damaged();
            m = createChild(nested);
            if (!m)
                return false; // the nested read told what went wrong
        }
        else
        {
            m = mFx.addModule(typeId, nullptr);
            if (!m)
                ++mUnknown;
        }
        mModules.push_back(m);
        if (m)
        {
            if (n > 1)
                m->setX(x);
            if (n > 2)
                m->setY(y);
            if (n > 3)
                m->setName(name);
        }

        int params = 0;
        if (!nextCount(params))
            return damaged();
        for (int i = 0; i < params; ++i)
        {
            if (!nextLine(line))
                return damaged();
            if (ADspParam* p = m ? m->getParam(i) : nullptr)
                applyParameter(p, line, m->isVisible());
        }
        return readPins("IM|", m ? &m->getMonoInputs() : nullptr) &&
               readPins("IS|", m ? &m->getStereoInputs() : nullptr) &&
               readPins("OM|", m ? &m->getMonoOutputs() : nullptr) &&
               readPins("OS|", m ? &m->getStereoOutputs() : nullptr);
    }

    ADspModule* createChild(const std::string& section)
    {
        switch (mVersion)
        {
        case FileVersion::V3:
            return mFx.createChildV3(kCompoundTypeId, mText, section.c_str());
        case FileVersion::V4:
            return mFx.createChildV4(kCompoundTypeId, mText, section.c_str());
        case FileVersion::V8:
            break;
        }
        return mFx.createChildV8(kCompoundTypeId, mText, section.c_str());
    }

    // saved: the module is written back when the effect is saved (the hidden
    // analysis taps are not).
    void applyParameter(ADspParam* p, const std::string& line, bool saved)
    {
        FieldScanner s(line);
        float value = 0, min = 0, max = 0, rate = 0;
        int reserved = 0, exported = 0, smoothing = 0, taper = 0, chaos = 0, controller = -1;
        std::string name, ignored, fileName;
        const bool head = s.real(value) && s.literal('|') && s.real(min) && s.literal('|') && s.real(max) &&
                          s.literal('|') && s.integer(reserved) && s.literal('|') && s.integer(exported) &&
                          s.literal('|') && s.text(name);
        if (head && mVersion == FileVersion::V3)
            s.literal('|') && s.text(ignored);
        else if (head)
        {
            const bool tail = s.literal('|') && s.integer(smoothing) && s.literal('|') && s.real(rate) &&
                              s.literal('|') && s.integer(taper) && s.literal('|') && s.integer(chaos);
            if (tail && mVersion == FileVersion::V8)
                s.literal('|') && s.integer(controller) && s.literal('|') && s.rest(fileName);
        }
        const int n = s.converted();
        const bool full = mVersion != FileVersion::V3;

        // The range first, so that the value is clamped to the stored range.
        // Numbers that are no finite numbers (nan, inf, or beyond the float
        // range) leave the setting as it was.
        if (n > 1 && std::isfinite(min))
            p->setMin(min);
        if (n > 2 && std::isfinite(max))
            p->setMax(max);
        if (full && n > 6)
            p->setSmoothing(smoothing != 0);
        if (full && n > 7)
            p->setSmoothingRate(rate);
        if (full && n > 8)
            p->setTaper(taper);
        if (full && n > 9)
            p->setChaosEnabled(chaos != 0);
        if (n > 0 && std::isfinite(value))
            p->setValue(value);
        // A module that is never saved offers the host nothing: its parameter
        // would show a value no save keeps and vanish on the next save.
        const bool offered = exported != 0 && saved;
        if (n > 4)
            if (ParamTweaks* record = mFx.getParamTweaks(p); record && record->isExported() != offered)
                record->setExported(offered); // the effect hears it and rebuilds its exports
        if (n > 5)
            p->setName(name);
        if (mVersion == FileVersion::V8 && n > 10)
            p->setMidiController(controller);
        // A sample file chosen for a file-name parameter follows the line.
        if (mVersion == FileVersion::V8 && n > 11)
            if (auto* f = dynamic_cast<FilenameParam*>(p); f && !fileName.empty())
                f->setFileName(fileName);
    }

    template <class Pin> bool readPins(const char* tag, const std::vector<Pin*>* pins)
    {
        std::string line;
        if (!nextLine(line))
            return damaged();
        FieldScanner s(line);
        int count = 0;
        if (!(s.literal(tag[0]) && s.literal(tag[1]) && s.literal('|') && s.integer(count)) || count < 0)
            return damaged();
        for (int i = 0; i < count; ++i)
        {
            if (!nextLine(line))
                return damaged();
            if (!pins || static_cast<std::size_t>(i) >= pins->size())
                continue;
            Pin* pin = (*pins)[static_cast<std::size_t>(i)];
            FieldScanner p(line);
            int flag = 0;
            std::string name;
            p.integer(flag) && p.literal('|') && p.text(name);
            if (p.converted() > 1)
                pin->setName(name);
            if (p.converted() > 0)
                mFx.setPinExported(pin, flag == 1);
        }
        return true;
    }

    // ------------------------------------------------------------ connections

    // The module of a block index: null for an index outside the list or a
    // block whose type was unknown (known tells which).
    ADspModule* moduleAt(int index, bool& known) const
    {
        known = index >= 0 && static_cast<std::size_t>(index) < mModules.size();
        return known ? mModules[static_cast<std::size_t>(index)] : nullptr;
    }

    bool readConnections(bool stereo)
    {
        int count = 0;
        if (!nextCount(count))
            return damaged();
        std::string line;
        for (int k = 0; k < count; ++k)
        {
            if (!nextLine(line))
                return damaged();
            FieldScanner s(line);
            int from = -1, to = -1;
            std::string out, in;
            s.integer(from) && s.literal('|') && s.text(out) && s.literal('|') && s.integer(to) &&
                s.literal('|') && s.text(in);
            const int n = s.converted();
            if (n < 1)
                from = -1;
            if (n < 3)
                to = -1;
            bool sourceInBlocks = false, destInBlocks = false;
            ADspModule* src = moduleAt(from, sourceInBlocks);
            ADspModule* dst = moduleAt(to, destInBlocks);
            // A module left out for its unknown type was told about already.
            if ((sourceInBlocks && !src) || (destInBlocks && !dst))
                continue;
            if (stereo)
                connectStereo(src, out, dst, in);
            else
                connectMono(src, out, dst, in);
        }
        return true;
    }

    // A connection names a pin its module lacks; when the line is the
    // file's last and cut short, that is what is wrong.
    void showPinMissing(const char* pattern, const std::string& name)
    {
        showMessage(filledMessage(pattern, name) + (lastLineCut() ? kLastLineCut : ""), kErrorTitle, true);
    }

    void connectMono(ADspModule* src, const std::string& out, ADspModule* dst, const std::string& in)
    {
        OutputPinM* o = src ? lastNamed(src->getMonoOutputs(), out) : nullptr;
        if (!o)
        {
            showPinMissing(kMonoOutputMissing, out);
            return;
        }
        InputPinM* i = dst ? lastNamed(dst->getAllMonoInputs(), in) : nullptr;
        if (!i)
        {
            showPinMissing(kMonoInputMissing, in);
            return;
        }
        if (i->isParam())
            o->connectParam(static_cast<ADspParam*>(i));
        else
            o->connect(i);
    }

    void connectStereo(ADspModule* src, const std::string& out, ADspModule* dst, const std::string& in)
    {
        OutputPinS* o = src ? lastNamed(src->getStereoOutputs(), out) : nullptr;
        if (!o)
        {
            showPinMissing(kStereoOutputMissing, out);
            return;
        }
        InputPinS* i = dst ? lastNamed(dst->getStereoInputs(), in) : nullptr;
        if (!i)
        {
            showPinMissing(kStereoInputMissing, in);
            return;
        }
        o->connect(i);
    }

    // ------------------------------------------------------------ after the graph

    void readControls()
    {
        std::string line;
        if (!nextLine(line))
            return;
        FieldScanner c(line);
        int count = 0;
        c.integer(count);
        for (int k = 0; k < count; ++k)
        {
            if (!nextLine(line))
                return;
            FieldScanner s(line);
            int x = 0, y = 0, showName = 0, showValue = 0, behaviour = 0;
            std::string name, graphic;
            const bool six = s.integer(x) && s.literal('|') && s.integer(y) && s.literal('|') &&
                             s.text(name) && s.literal('|') && s.text(graphic) && s.literal('|') &&
                             s.integer(showName) && s.literal('|') && s.integer(showValue);
            if (six && mVersion != FileVersion::V3)
                s.literal('|') && s.integer(behaviour);
            const int n = s.converted();
            if (n < 3)
                continue;
            for (ADspParam* p : mFx.getParams())
            {
                ParamTweaks* r = p->getName() == name ? mFx.getParamTweaks(p) : nullptr;
                if (!r)
                    continue;
                r->x = std::clamp(x, -kMaxPanelCoordinate, kMaxPanelCoordinate);
                r->y = std::clamp(y, -kMaxPanelCoordinate, kMaxPanelCoordinate);
                if (n > 3)
                    r->graphic = graphic;
                if (n > 4)
                    r->showName = showName == 1;
                if (n > 5)
                    r->showValue = showValue == 1;
                if (n > 6)
                    r->behaviour = behaviour;
            }
        }
    }

    void readPresets()
    {
        std::string line;
        if (!nextLine(line))
            return;
        FieldScanner head(line);
        int count = 0;
        if (!(head.literal('F') && head.literal('P') && head.literal('|') && head.integer(count)))
            return;
        for (int k = 0; k < count; ++k)
        {
            if (!nextLine(line))
                return;
            FieldScanner s(line);
            std::string name;
            int entries = 0;
            s.text(name) && s.literal('|') && s.integer(entries);
            const bool kept = k < kMaxPresets;
            // Exported parameters the preset does not name keep, in it, the
            // values they have now.
            CmPreset preset = kept ? mFx.captureCurrentPreset() : CmPreset();
            preset.setName(name);
            bool ended = false;
            for (int e = 0; e < entries; ++e)
            {
                if (!nextLine(line))
                {
                    ended = true;
                    break;
                }
                if (kept)
                    applyPresetEntry(preset, line);
            }
            if (kept)
                mFx.appendPreset(preset);
            if (ended)
                return;
        }
    }

    void applyPresetEntry(CmPreset& preset, const std::string& line)
    {
        FieldScanner s(line);
        std::string name, controller;
        float value = 0;
        const bool two = s.text(name) && s.literal('|') && s.real(value);
        if (!two || !std::isfinite(value))
            return;
        signed char cc = -1;
        if (mVersion == FileVersion::V8 && s.literal('|') && s.rest(controller))
            cc = parseControllerField(controller);
        // Within the parameter's range from the first read on, as applying
        // the preset and saving it again would keep it.
        const std::vector<ADspParam*>& params = mFx.getParams();
        const auto named = std::find_if(params.begin(), params.end(),
                                        [&](const ADspParam* p) { return p->getName() == name; });
        if (named != params.end())
        {
            const float a = (*named)->getMin(), b = (*named)->getMax(); // either order
            value = std::clamp(value, std::min(a, b), std::max(a, b));
        }
        preset.updateParam(name, value, cc);
    }

    void readPanel()
    {
        std::string line;
        if (!nextLine(line))
            return;
        FieldScanner s(line);
        int w = 0, h = 0;
        std::string background;
        s.integer(w) && s.literal('|') && s.integer(h) && s.literal('|') && s.text(background);
        if (s.converted() >= 2)
        {
            mFx.setPanelWidth(w);
            mFx.setPanelHeight(h);
        }
        if (s.converted() >= 3)
            mFx.setBackground(background);
    }

    void readDescription()
    {
        mFx.setDescription("");
        std::string line;
        if (!nextLine(line) || line != "[D]")
            return;
        std::string text;
        bool first = true;
        while (nextLine(line) && line != "[EOD]")
        {
            if (mVersion == FileVersion::V8)
            {
                if (!first)
                    text += '\n';
                text += line;
            }
            else
            {
                // Older files joined the lines as they were, each lone CR
                // made a CR LF.
                for (char ch : line)
                {
                    text += ch;
                    if (ch == '\r')
                        text += '\n';
                }
            }
            first = false;
        }
        // Older files dropped a final line break.
        if (mVersion != FileVersion::V8 && !text.empty() && text.back() == '\n')
            text.pop_back();
        mFx.setDescription(text);
    }

    CompoundModule& mFx;
    const std::string& mText;
    EffectTextLines mLines;
    std::string mSection;
    FileVersion mVersion;
    ReadContext& mContext;
    std::vector<ADspModule*> mModules; // by block index; null for an unknown type
    int mUnknown = 0;
    std::size_t mLineStart = 0; // where the line read last starts in the text
    bool mEnded = false;        // the last read found the text at its end
};

bool readSection(CompoundModule& fx, const std::string& text, std::string section, FileVersion version)
{
    ContextScope scope;
    EditLock::Guard guard(fx.getEditLock());
    SectionReader reader(fx, text, std::move(section), version, scope.context());
    return reader.run();
}

} // namespace

bool checkEffectSection(const std::string& text, const std::string& section)
{
    EffectTextLines lines(text);
    if (seekSection(lines, section))
        return true;
    showSectionMissing(text, section, true);
    return false;
}

bool CompoundModule::readEffectV8(const std::string& text, std::string sectionName)
{
    return readSection(*this, text, std::move(sectionName), FileVersion::V8);
}

bool CompoundModule::readEffectV4(const std::string& text, std::string sectionName)
{
    return readSection(*this, text, std::move(sectionName), FileVersion::V4);
}

bool CompoundModule::readEffectV3(const std::string& text, std::string sectionName)
{
    return readSection(*this, text, std::move(sectionName), FileVersion::V3);
}

namespace
{

// Builds a nested effect from its section with the reader of the file's version.
template <class Read>
ADspModule* createChild(CompoundModule& fx, int typeId, const std::string& text, const char* sectionName,
                        Read read)
{
    fx.setModified();
    std::unique_ptr<ADspModule> m = DspModuleFactory::instance().create(&fx, typeId, fx.getSampleRateHz());
    if (!m)
        return nullptr;
    if (typeId == kCompoundTypeId)
    {
        auto* nested = dynamic_cast<CompoundModule*>(m.get());
        if (!nested || !read(*nested, text, sectionName ? sectionName : ""))
            return nullptr;
    }
    return fx.adoptModule(std::move(m));
}

} // namespace

ADspModule* CompoundModule::createChildV8(int typeId, const std::string& text, const char* sectionName)
{
    return createChild(*this, typeId, text, sectionName,
                       [](CompoundModule& c, const std::string& t, const char* s)
                       { return c.readEffectV8(t, s); });
}

ADspModule* CompoundModule::createChildV4(int typeId, const std::string& text, const char* sectionName)
{
    return createChild(*this, typeId, text, sectionName,
                       [](CompoundModule& c, const std::string& t, const char* s)
                       { return c.readEffectV4(t, s); });
}

ADspModule* CompoundModule::createChildV3(int typeId, const std::string& text, const char* sectionName)
{
    return createChild(*this, typeId, text, sectionName,
                       [](CompoundModule& c, const std::string& t, const char* s)
                       { return c.readEffectV3(t, s); });
}
