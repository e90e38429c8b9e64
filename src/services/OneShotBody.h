#pragma once

#include <QByteArray>
#include <QIODevice>

// A request body that can be sent only once. When a connection breaks after the request went
// out, Qt's HTTP layer sends it again on a new connection, after rewinding its body; a POST
// sent twice can store an item twice, so this body refuses the rewind once a byte has been
// read, and tells the sender, which then ends the exchange as failed.
class OneShotBody final : public QIODevice
{
    Q_OBJECT

public:
    explicit OneShotBody(QByteArray bytes, QObject *parent = nullptr);

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_bytes.size(); }
    bool reset() override;

Q_SIGNALS:
    // Qt asked to send the body again; it was refused.
    void resendRefused();

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    QByteArray m_bytes;
    bool m_handedOut = false;
};
