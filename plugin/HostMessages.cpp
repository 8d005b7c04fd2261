/*
 * Queues messages raised on the host's threads and shows them in MessageWindow boxes from one
 * worker thread of its own, writing to standard error whatever cannot be boxed. show turns each
 * request into visible plain UTF-8, queues it under mMutex, starts the worker and its eventfd on
 * the first queued message, and writes to the eventfd to wake it. run moves waiting messages into
 * at most kMaxOpen windows, pumps them, and sleeps in poll on the eventfd and every window's
 * connection. stop, which the destructor also calls, sets mStopping, wakes and joins the worker,
 * and closes the eventfd; restart lets the next show start a new worker.
 */
#include "plugin/HostMessages.h"

#include "plugin/MessageWindow.h"
#include "services/HtmlPage.h"
#include "services/VisibleText.h"

#include <X11/Xlib.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <vector>

namespace
{

// Shared fallback for a message that is refused by the queue, fails to open a window, or is still
// waiting when the worker ends.
void toStandardError(const std::string& title, const std::string& plainText)
{
    MessageRequest r;
    r.title = title;
    r.text = escapeHtml(plainText); // read back unchanged by the plain-text writer
    showOnStandardError(r);
}

} // namespace

bool messageDisplayNamed()
{
    const char* display = std::getenv("DISPLAY");
    // An empty DISPLAY counts as unnamed, just like an unset one.
    return display && *display;
}

HostMessageService& hostMessages()
{
    // A function-local static is built on the first call and destroyed at exit, and its destructor
    // stops the worker.
    static HostMessageService service;
    return service;
}

HostMessageService::~HostMessageService()
{
    // Uninstalls itself only when it is the installed service, so that messageService() no longer
    // hands out this object while it is destroyed.
    if (&messageService() == this)
        setMessageService(nullptr);
    stop();
}

bool HostMessageService::show(const MessageRequest& request)
{
    const bool boxed = request.kind == MessageKind::Message || request.kind == MessageKind::Modeless ||
                       request.kind == MessageKind::HtmlPage;
    if (!boxed || !messageDisplayNamed())
        return showOnStandardError(request);
    // The box draws UTF-8 only: other bytes are written out.
    Pending message{visibleUtf8(htmlToPlainText(request.title)), visibleUtf8(htmlToPlainText(request.text)),
                    request.centred};
    // Whether the message was queued is decided under the lock, but acting on it waits until the
    // lock is released, because wake takes the same non-recursive mutex.
    bool queued = false;
    {
        std::lock_guard lock(mMutex);
        // The message is refused while stopped or stopping, or once 32 are already waiting, and
        // then goes to standard error below.
        if (!mStopped && !mStopping && mWaiting.size() < kMaxWaiting)
        {
            mWaiting.push_back(message);
            queued = true;
            // No joinable thread exists before the first message, or after stop has joined the
            // last one, so the worker and its eventfd are started here.
            if (!mThread.joinable())
            {
                try
                {
                    mWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
                    if (mWakeFd < 0)
                        throw std::system_error(errno, std::generic_category());
                    mThread = std::thread([this] { run(); });
                }
                catch (const std::exception&)
                {
                    // On failure the push is undone, so that no message waits without a worker; it
                    // then goes to standard error.
                    if (mWakeFd >= 0)
                        ::close(mWakeFd);
                    mWakeFd = -1;
                    mWaiting.pop_back();
                    queued = false;
                }
            }
        }
    }
    if (queued)
        wake();
    else
        toStandardError(message.title, message.text); // nobody will show it
    // The result is always true, because the message is either queued or written out.
    return true;
}

void HostMessageService::wake()
{
    std::lock_guard lock(mMutex);
    // The descriptor is -1 before the first start and after stop. Each write adds 1 to the eventfd
    // counter, which makes it readable for the worker's poll.
    if (mWakeFd >= 0)
    {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(mWakeFd, &one, sizeof one);
    }
}

void HostMessageService::stop()
{
    {
        std::lock_guard lock(mMutex);
        // A repeated stop returns at once, so the destructor after an explicit stop does nothing
        // more.
        if (mStopped)
            return;
        mStopping = true;
    }
    wake();
    if (mThread.joinable())
        mThread.join();
    // The descriptor is closed only after the join, so the worker never polls or reads a closed
    // one.
    std::lock_guard lock(mMutex);
    if (mWakeFd >= 0)
        ::close(mWakeFd);
    mWakeFd = -1;
    mStopped = true;
    mStopping = false;
}

void HostMessageService::restart()
{
    std::lock_guard lock(mMutex);
    // No thread starts here; the next queued message starts it.
    mStopped = false;
}

int HostMessageService::outstanding() const
{
    std::lock_guard lock(mMutex);
    return mOpen + static_cast<int>(mWaiting.size());
}

void HostMessageService::run()
{
    // The connection that names the screen's root window, for the boxes'
    // own connections to place their windows on.
    Display* home = nullptr;
    std::vector<std::unique_ptr<MessageWindow>> windows;
    for (;;)
    {
        std::vector<Pending> arrived;
        {
            std::lock_guard lock(mMutex);
            if (mStopping)
                break;
            // Only the free places are filled. For example, with 3 windows open and 5 waiting,
            // kMaxOpen 4 takes just 1 message.
            while (windows.size() + arrived.size() < static_cast<size_t>(kMaxOpen) && !mWaiting.empty())
            {
                arrived.push_back(std::move(mWaiting.front()));
                mWaiting.pop_front();
            }
            // Counted before the windows open, so that outstanding() still sees these messages
            // while they are outside mWaiting.
            mOpen += static_cast<int>(arrived.size());
        }
        for (const Pending& message : arrived)
        {
            if (!home)
                home = XOpenDisplay(nullptr);
            std::unique_ptr<MessageWindow> w;
            if (home)
                w = MessageWindow::open(DefaultRootWindow(home), message.title, message.text, message.centred,
                                        static_cast<int>(windows.size()));
            if (w)
                windows.push_back(std::move(w));
            else
                toStandardError(message.title, message.text);
        }
        // Windows whose pump returns false have been closed, and erasing them destroys them.
        std::erase_if(windows, [](const std::unique_ptr<MessageWindow>& w) { return !w->pump(); });

        std::vector<pollfd> fds{{mWakeFd, POLLIN, 0}};
        bool more = false;
        {
            std::lock_guard lock(mMutex);
            mOpen = static_cast<int>(windows.size());
            more = !mWaiting.empty() && windows.size() < static_cast<size_t>(kMaxOpen);
        }
        if (more)
            continue; // a box closed and a message waits for its place
        for (const auto& w : windows)
            fds.push_back({w->connection(), POLLIN, 0});
        // There is no timeout: the worker sleeps until a wake or a window event. EINTR goes round
        // again, and any other error ends the worker.
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            break;
        uint64_t count = 0;
        // This read resets the wake counter. When poll woke only for a window, the non-blocking
        // read finds 0 and fails harmlessly.
        [[maybe_unused]] const ssize_t n = ::read(mWakeFd, &count, sizeof count);
    }
    windows.clear();
    if (home)
        XCloseDisplay(home);
    // Leftovers are taken under the lock and written out after it is released.
    std::deque<Pending> left;
    {
        std::lock_guard lock(mMutex);
        left.swap(mWaiting);
        mOpen = 0;
    }
    for (const Pending& message : left)
        toStandardError(message.title, message.text);
}
