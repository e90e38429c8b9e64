#include "support/LogCapture.h"

#include "app/Log.h"

#include <QMutexLocker>

#include <cstdio>

namespace TestSupport {

LogCapture::LogCapture()
    : m_state(std::make_shared<State>())
{
    Log::setSink([state = m_state](const QString &line) {
        {
            QMutexLocker locker(&state->mutex);
            state->lines.append(line);
        }
        std::fprintf(stderr, "LOG: %s\n", line.toUtf8().constData());
    });
}

LogCapture::~LogCapture()
{
    Log::setSink({});
}

QStringList LogCapture::lines() const
{
    QMutexLocker locker(&m_state->mutex);
    return m_state->lines;
}

bool LogCapture::contains(const QString &line) const
{
    return lines().contains(line);
}

bool LogCapture::anyContains(const QString &fragment) const
{
    const QStringList all = lines();
    return std::any_of(all.cbegin(), all.cend(), [&](const QString &line) { return line.contains(fragment); });
}

void LogCapture::clear()
{
    QMutexLocker locker(&m_state->mutex);
    m_state->lines.clear();
}

} // namespace TestSupport
