#pragma once

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QTimer>

class QSocketNotifier;

// Writes bytes into the write end of a pipe another client reads (our clipboard offer), in the
// main loop as the reader takes them, so a large picture or a reader that never reads holds up
// nothing. The bytes may still be in the making (a PNG encoded on a worker): writing starts
// when they are there. A reader silent for `idleMs` is given up; done() follows in every case.
class PipeWriter final : public QObject
{
    Q_OBJECT

public:
    // Takes `fd` (made non-blocking here) and closes it when done.
    PipeWriter(int fd, QFuture<QByteArray> bytes, int idleMs, QObject *parent = nullptr);
    ~PipeWriter() override;

signals:
    void done();

private:
    void start(const QByteArray &bytes);
    void writeSome();
    void finish();

    int m_fd;
    QByteArray m_bytes;
    qsizetype m_written = 0;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_idle;
};
