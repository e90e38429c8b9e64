/*
 * Serves a fixed byte array as a read-only, seekable device and refuses any rewind once a byte has
 * been read, emitting resendRefused so the sender can fail the exchange.
 */
#include "services/OneShotBody.h"

#include <cstring>

OneShotBody::OneShotBody(QByteArray bytes, QObject *parent)
    : QIODevice(parent)
    , m_bytes(std::move(bytes))
{
    open(QIODevice::ReadOnly);
}

bool OneShotBody::reset()
{
    // Before the first read a reset is still allowed, so a body not yet sent may be rewound.
    if (m_handedOut) {
        Q_EMIT resendRefused();
        return false;
    }
    return QIODevice::reset();
}

qint64 OneShotBody::readData(char *data, qint64 maxSize)
{
    const qint64 offset = pos();
    const qint64 count = qMin(maxSize, qint64(m_bytes.size()) - offset);
    if (count <= 0)
        return offset >= m_bytes.size() ? -1 : 0;
    std::memcpy(data, m_bytes.constData() + offset, size_t(count));
    m_handedOut = true;
    return count;
}

qint64 OneShotBody::writeData(const char *, qint64)
{
    return -1;
}
