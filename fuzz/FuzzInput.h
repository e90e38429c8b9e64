#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// What every target needs from libFuzzer's raw buffer, and the one way a target reports a
// broken promise of the code under test: abort(), which both libFuzzer and the corpus replay
// treat as a crash with the input kept.
namespace FuzzInput {

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// Invalid UTF-8 becomes replacement characters, as it would when the text arrives from Qt.
inline QString text(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

inline void require(bool promise)
{
    if (!promise)
        std::abort();
}

} // namespace FuzzInput
