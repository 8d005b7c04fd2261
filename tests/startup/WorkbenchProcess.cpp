#include "WorkbenchProcess.h"

#include "support/Processes.h"
#include "support/WaitUntil.h"

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace smoke
{

namespace
{

bool isMainTitle(const std::string& title)
{
    return title == "Sonadrix" || title.rfind("Sonadrix [", 0) == 0;
}

// The first start's windows and the key that answers each.
const char* answerFor(const std::string& title)
{
    if (title == "Sonadrix Hint")
        return "Return"; // OK, the hint shows again next time
    if (title == "Preferences")
        return "Escape"; // the hardware stays unchosen
    if (title == "Please choose your hardware!")
        return "Return"; // the help page's OK
    return nullptr;
}

} // namespace

WorkbenchProcess::WorkbenchProcess(std::string program) : mProgram(std::move(program))
{
    std::string pattern = (std::filesystem::temp_directory_path() / "sdx-startup-XXXXXX").string();
    if (mkdtemp(pattern.data()))
        mFolder = pattern;
    std::filesystem::create_directories(mFolder / "config");
    std::filesystem::create_directories(mFolder / "home");
}

WorkbenchProcess::~WorkbenchProcess()
{
    if (running())
    {
        kill(mPid, SIGKILL);
        waitpid(mPid, nullptr, 0);
    }
    std::error_code ec;
    if (!mFolder.empty() && !std::getenv("SDX_KEEP_STARTUP_FOLDER"))
        std::filesystem::remove_all(mFolder, ec);
}

bool WorkbenchProcess::start()
{
    // This environment, with the configuration and home folders replaced.
    const std::vector<std::string> env = testproc::environmentWith(
        {"XDG_CONFIG_HOME", "HOME"},
        {"XDG_CONFIG_HOME=" + (mFolder / "config").string(), "HOME=" + (mFolder / "home").string()});
    mPid = testproc::spawn({mProgram}, {.environment = &env});
    if (mPid < 0)
    {
        mTrouble = "cannot start " + mProgram;
        mPid = -1;
        return false;
    }
    return true;
}

bool WorkbenchProcess::running()
{
    if (mPid <= 0)
        return false;
    int status = 0;
    const pid_t done = waitpid(mPid, &status, WNOHANG);
    if (done == 0)
        return true;
    mStatus = done == mPid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done == mPid && WIFSIGNALED(status))
        mTrouble = "the program was ended by signal " + std::to_string(WTERMSIG(status));
    mPid = -1;
    return false;
}

int WorkbenchProcess::waitForExit(int seconds)
{
    if (!sdxtest::waitUntil([this] { return !running(); }, [] {}, std::chrono::seconds(seconds)))
    {
        mTrouble = "the program did not end";
        kill(mPid, SIGKILL);
        waitpid(mPid, nullptr, 0);
        mPid = -1;
        return -1;
    }
    return mStatus;
}

bool WorkbenchProcess::settleFirstStart(XSession& x)
{
    // Each window of the start is answered and waited out. The start is over
    // once the main window shows alone and the program has handled and
    // painted a repaint asked of it then, and any window manager has caught
    // up with what it was asked to show: a window the start shows next is up
    // before that.
    enum class Step
    {
        Waiting,
        Done,
        Failed
    };
    bool mainShown = false;
    bool untitled = false; // a window without a title was the last thing waited for
    Step step = Step::Waiting;
    const auto look = [&]
    {
        if (!running())
        {
            mTrouble = "the program ended during its start";
            return Step::Failed;
        }
        std::optional<TopWindow> main, other;
        untitled = false;
        for (const TopWindow& w : x.windows())
        {
            if (isMainTitle(w.title))
                main = w;
            else if (w.title.empty())
                untitled = true; // shown before its title is set: waited out, whatever it turns out to be
            else if (w.title != "sonadrix" && w.title.rfind("Plug-in", 0) != 0)
                other = w; // not the toolkit's own helpers, nor the effect's front panel window
        }
        if (other)
        {
            const char* key = answerFor(other->title);
            if (!key)
            {
                mTrouble = "an unexpected window: \"" + other->title + "\"";
                return Step::Failed;
            }
            // Answered once it has painted (the program is in its loop then,
            // done with the focus changes of showing it), and again should
            // the program have handled the key and left the window up.
            if (x.settle(*other))
                x.keys(*other, key);
            if (!sdxtest::waitUntil([&] { return !x.shown(other->id); },
                                    [&]
                                    {
                                        if (x.settle(*other) && x.shown(other->id))
                                            x.keys(*other, key);
                                    }))
            {
                mTrouble = "the window \"" + other->title + "\" stayed after " + key;
                return Step::Failed;
            }
            return Step::Waiting;
        }
        if (!main)
            return Step::Waiting;
        mainShown = true;
        if (untitled)
            return Step::Waiting;
        if (!x.settle(*main))
            return Step::Waiting; // it went, or is not painted yet: look again
        // A window manager puts up a window the program showed before the
        // ping in its own time (late on a busy machine): once it has caught
        // up the windows are looked at again.
        if (!x.managerCaughtUp())
        {
            mTrouble = "the window manager never took a window in";
            return Step::Failed;
        }
        for (const TopWindow& w : x.windows())
            if (!isMainTitle(w.title) && w.title != "sonadrix" && w.title.rfind("Plug-in", 0) != 0)
                return Step::Waiting;
        return Step::Done;
    };
    sdxtest::waitUntil([&] { return step != Step::Waiting; }, [&] { step = look(); },
                       std::chrono::seconds(60));
    if (step == Step::Waiting)
        mTrouble = untitled    ? "a window without a title stayed"
                   : mainShown ? "the first start's windows kept coming"
                               : "the main window never showed";
    return step == Step::Done;
}

bool WorkbenchProcess::open(XSession& x, const std::filesystem::path& effect)
{
    return choose(x, effect) && settleFirstStart(x); // the effect's own hints, if any
}

bool WorkbenchProcess::choose(XSession& x, const std::filesystem::path& effect)
{
    std::optional<TopWindow> main;
    for (const TopWindow& w : x.windows())
        if (isMainTitle(w.title))
            main = w;
    if (!main)
    {
        mTrouble = "no main window to open an effect in";
        return false;
    }
    x.keys(*main, "ctrl+o");
    auto chooser = x.waitFor("Open algorithm", sdxtest::kPatience, [this] { return !running(); });
    if (!chooser)
    {
        mTrouble = "File > Open showed no file chooser";
        return false;
    }
    // A leading slash opens the chooser's location field.
    x.type(*chooser, effect.string());
    x.keys(*chooser, "Return");
    if (!x.waitUntilGone(chooser->id, sdxtest::kPatience))
    {
        mTrouble = "the file chooser stayed open";
        return false;
    }
    return true;
}

std::optional<TopWindow> mainWindow(XSession& x)
{
    for (const TopWindow& w : x.windows())
        if (isMainTitle(w.title))
            return w;
    return std::nullopt;
}

std::optional<TopWindow> awaitWindow(XSession& x, WorkbenchProcess& workbench, const std::string& title)
{
    for (int hints = 0; hints < 3; ++hints)
    {
        std::optional<TopWindow> w, hint;
        sdxtest::waitUntil(
            [&] { return (w = x.find(title)) || (hint = x.find("Sonadrix Hint")) || !workbench.running(); },
            [] {});
        if (w)
            return x.waitFor(title, sdxtest::kPatience);
        if (!hint)
            return std::nullopt;
        if (x.settle(*hint))
            x.keys(*hint, "Return");
        if (!x.waitUntilGone(hint->id, sdxtest::kPatience))
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::pair<int, int>> onCanvas(const Picture& p, const Rect& main, int cx, int cy)
{
    const int mx = main.x + main.width / 2, my = main.y + main.height / 2;
    const uint32_t canvas = p.at(mx, my);
    int left = mx;
    while (left > main.x && p.at(left - 1, my) == canvas)
        --left;
    int top = my;
    while (top > main.y && p.at(left + 2, top - 1) == canvas)
        --top;
    if (left == main.x || top == main.y)
        return std::nullopt;
    return std::make_pair(left + cx, top + cy);
}

} // namespace smoke
