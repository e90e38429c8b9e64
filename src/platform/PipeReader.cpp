/*
 * Drains a non-blocking pipe from the main loop. The notifier calls readAvailable() whenever the
 * pipe is readable, each chunk restarts the idle timer, and the total timer runs from
 * construction. close() stops the timers, the notifier and the descriptor, so nothing fires after
 * finished() or failed().
 */
#include "platform/PipeReader.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// At most this much is read in one turn of the loop; the notifier fires again for the rest.
constexpr qint64 kBytesPerTurn = 1024 * 1024;
// The size asked of one read(), further bounded by the room left under maxBytes.
constexpr qint64 kChunk = 64 * 1024;

} // namespace

PipeReader::PipeReader(int fd, qint64 maxBytes, int idleMs, int totalMs, QObject *parent)
    : QObject(parent)
    , m_fd(fd)
    , m_maxBytes(maxBytes)
{
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PipeReader::readAvailable);
    m_idle.setSingleShot(true);
    m_idle.setInterval(idleMs);
    connect(&m_idle, &QTimer::timeout, this,
            [this] { fail(QStringLiteral("the owner sent nothing for %1 ms").arg(m_idle.interval())); });
    m_total.setSingleShot(true);
    m_total.setInterval(totalMs);
    connect(&m_total, &QTimer::timeout, this,
            [this] { fail(QStringLiteral("the transfer took longer than %1 ms").arg(m_total.interval())); });
    m_idle.start();
    m_total.start();
    // Measures the silence idleMs() reports; it is restarted with the idle timer on each chunk.
    m_sinceProgress.start();
}

PipeReader::~PipeReader()
{
    close();
}

void PipeReader::close()
{
    m_idle.stop();
    m_total.stop();
    if (m_notifier) {
        m_notifier->setEnabled(false);
        delete m_notifier;
        m_notifier = nullptr;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void PipeReader::fail(const QString &reason)
{
    close();
    Q_EMIT failed(reason);
}

void PipeReader::readAvailable()
{
    qint64 readThisTurn = 0;
    while (m_fd >= 0 && readThisTurn < kBytesPerTurn) {
        // Asks for one byte beyond the limit so an oversized offer shows itself: with maxBytes 100
        // and 100 held, room is 1, and any byte read trips the check below.
        const qint64 room = std::min(kChunk, m_maxBytes + 1 - m_bytes.size());
        const qsizetype before = m_bytes.size();
        m_bytes.resize(before + room);
        const ssize_t got = ::read(m_fd, m_bytes.data() + before, size_t(room));
        // Trims the buffer back to what arrived; a failed read adds nothing.
        m_bytes.resize(before + std::max<ssize_t>(got, 0));
        // End of file: the sender closed its end, and what came is complete.
        if (got == 0) {
            close();
            Q_EMIT finished(m_bytes);
            return;
        }
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // EAGAIN only means the pipe is empty for now, and the notifier calls again later.
            if (errno != EAGAIN)
                fail(QStringLiteral("reading the transfer failed: ") + QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        readThisTurn += got;
        m_idle.start();
        m_sinceProgress.restart();
        if (m_bytes.size() > m_maxBytes) {
            m_bytes.clear();
            fail(QStringLiteral("the offer is larger than %1 bytes").arg(m_maxBytes));
            return;
        }
    }
}
