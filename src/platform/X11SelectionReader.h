#pragma once

#include "platform/Pasteboard.h"

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

struct xcb_connection_t;

// Reads another application's CLIPBOARD on an X connection and a thread of its own, so an owner
// that answers slowly, never, or with hundreds of megabytes holds up nothing but that thread.
//
// One read asks the owner for its list of forms, then for the password manager's hint when it is
// listed, then for the first image form it lists, or else the first text form (ClipboardForms).
// Each answer may come at once or in increments (INCR); an owner that sends nothing for
// ClipboardForms::kOwnerSilence is given up on, and content over its bound is dropped unread,
// with a line on standard error. Every read has a window of its own, destroyed when it ends, so
// an answer that comes late, or increments left half read, can never reach the next read.
class X11SelectionReader final
{
public:
    // Runs on the reader's thread with what the read found (nothing when it gave up).
    using Done = std::function<void(ClipboardContent)>;

    // Opens the connection to `display` and starts the thread; nullptr when it cannot connect.
    static std::unique_ptr<X11SelectionReader> start(const QByteArray &display);

    ~X11SelectionReader();
    X11SelectionReader(const X11SelectionReader &) = delete;
    X11SelectionReader &operator=(const X11SelectionReader &) = delete;

    // Queues one read; reads run one at a time, in the order asked.
    void read(Done done);
    // Ends the read under way, if any, at once and with nothing: the clipboard changed owner, so
    // what it was reading is stale. Reads still queued run as usual.
    void abandonCurrent();

private:
    struct Atoms;
    class Transfer;

    X11SelectionReader(xcb_connection_t *connection, int screen);
    void run();
    ClipboardContent readOnce();

    xcb_connection_t *m_connection;
    quint32 m_root = 0;
    std::unique_ptr<Atoms> m_atoms;
    int m_wakeFd = -1; // an eventfd that interrupts a transfer's wait
    std::atomic<quint64> m_abandoned{0}; // bumped by abandonCurrent()

    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::deque<Done> m_queue;
    bool m_stopping = false;
    std::thread m_thread;
};
