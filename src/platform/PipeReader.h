#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class QSocketNotifier;

// Reads the read end of a pipe to its end in the main loop, a notifier's worth at a time, so a
// large transfer never holds a turn for long and a sender that never writes costs nothing. It
// ends with finished() when the sender closes its end, or failed() when more than `maxBytes`
// come, nothing comes for `idleMs`, or all of it takes longer than `totalMs`; either once.
class PipeReader final : public QObject
{
    Q_OBJECT

public:
    // Takes `fd` (made non-blocking here) and closes it when done.
    PipeReader(int fd, qint64 maxBytes, int idleMs, int totalMs, QObject *parent = nullptr);
    ~PipeReader() override;

    // How long the sender has been silent.
    qint64 idleMs() const { return m_sinceProgress.elapsed(); }

signals:
    void finished(const QByteArray &bytes);
    void failed(const QString &reason);

private:
    void readAvailable();
    void fail(const QString &reason);
    void close();

    int m_fd;
    qint64 m_maxBytes;
    QByteArray m_bytes;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_idle;
    QTimer m_total;
    QElapsedTimer m_sinceProgress;
};
