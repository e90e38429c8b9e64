/*
 * Feeds our offer into a reader's pipe from the main loop. Once the future delivers the bytes,
 * start() makes a write notifier, and writeSome() writes up to 1 MiB per turn until all is sent,
 * the reader fails, or the idle timer fires. Each of those ends goes through finish(), which emits
 * done().
 */
#include "platform/PipeWriter.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qsizetype kBytesPerTurn = 1024 * 1024;

} // namespace

PipeWriter::PipeWriter(int fd, QFuture<QByteArray> bytes, int idleMs, QObject *parent)
    : QObject(parent)
    , m_fd(fd)
{
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    m_idle.setSingleShot(true);
    m_idle.setInterval(idleMs);
    connect(&m_idle, &QTimer::timeout, this, &PipeWriter::finish);
    m_idle.start();
    // start() runs in this object's thread once the bytes exist; if the idle timer has closed the
    // pipe by then, start() finds m_fd below zero and does nothing.
    bytes.then(this, [this](const QByteArray &ready) { start(ready); });
}

PipeWriter::~PipeWriter()
{
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

void PipeWriter::start(const QByteArray &bytes)
{
    if (m_fd < 0)
        return;
    m_bytes = bytes;
    m_idle.start(); // the reader's silence counts from here, not from while the bytes were made
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PipeWriter::writeSome);
    // Writes what fits at once, without waiting for the first notification.
    writeSome();
}

void PipeWriter::writeSome()
{
    qsizetype thisTurn = 0;
    while (m_fd >= 0 && m_written < m_bytes.size() && thisTurn < kBytesPerTurn) {
        const ssize_t sent = ::write(m_fd, m_bytes.constData() + m_written,
                                     size_t(std::min(m_bytes.size() - m_written, kBytesPerTurn - thisTurn)));
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN)
                finish(); // the reader went away (EPIPE)
            return;
        }
        m_written += sent;
        thisTurn += sent;
        m_idle.start();
    }
    // Everything is sent, so closing our end gives the reader its end of file.
    if (m_fd >= 0 && m_written >= m_bytes.size())
        finish();
}

void PipeWriter::finish()
{
    m_idle.stop();
    if (m_notifier)
        m_notifier->setEnabled(false);
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    Q_EMIT done();
}
