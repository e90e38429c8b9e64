/*
 * Gathers two sources into one shared State. A Log sink appends each line and echoes it to stderr,
 * and a Qt message handler records messages from categories starting with "zelmio." and then
 * passes every message on to the handler it replaced. The handler is a plain function, so it
 * reaches the capture through g_noteState, while the sink holds its own shared_ptr. The destructor
 * undoes both, and every accessor copies the lists under the mutex.
 */
#include "support/LogCapture.h"

#include "core/Log.h"

#include <QMutexLocker>

#include <cstdio>

namespace TestSupport {

namespace {

std::shared_ptr<LogCapture::State> g_noteState; // the living capture's, read by the handler
QtMessageHandler g_previousHandler = nullptr;

void recordNote(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // A message without a category is treated as having an empty one, so it is never recorded but
    // is still passed on.
    const QString category = QString::fromLatin1(context.category ? context.category : "");
    if (category.startsWith(QLatin1String("zelmio.")) && g_noteState) {
        QMutexLocker locker(&g_noteState->mutex);
        g_noteState->notes.append({category, message});
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

LogCapture::LogCapture()
    : m_state(std::make_shared<State>())
{
    g_noteState = m_state;
    g_previousHandler = qInstallMessageHandler(recordNote);
    // The lambda holds its own reference to State, so the lines it appends stay valid whatever the
    // sink's lifetime.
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
    // If no handler was installed before, this passes nullptr, which restores Qt's default
    // handler.
    qInstallMessageHandler(g_previousHandler);
    g_previousHandler = nullptr;
    g_noteState.reset();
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

QStringList LogCapture::notes(const QString &category) const
{
    QMutexLocker locker(&m_state->mutex);
    QStringList messages;
    // Matches the category exactly: notes("zelmio.auth") leaves out messages logged under
    // "zelmio.auth.sub".
    for (const auto &[noteCategory, message] : std::as_const(m_state->notes)) {
        if (noteCategory == category)
            messages << message;
    }
    return messages;
}

void LogCapture::clear()
{
    QMutexLocker locker(&m_state->mutex);
    m_state->lines.clear();
    m_state->notes.clear();
}

} // namespace TestSupport
