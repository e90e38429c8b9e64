/*
 * Routes every diagnostic line through one mutex-guarded sink. line() hands the text to the
 * installed sink or, when none is set, writes it to stdout as UTF-8 with a newline and flushes.
 * tagged() and zlog() only build a prefix before calling line(). escaped() rewrites text from
 * outside before it is logged. The categories defined at the end back the declarations in the
 * header.
 */
#include "core/Log.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include <cstdio>

namespace {

// A function-local static is built on its first call, whatever the order of static initialisation.
QMutex &sinkMutex()
{
    static QMutex mutex;
    return mutex;
}

Log::Sink &currentSink()
{
    static Log::Sink sink;
    return sink;
}

void writeToStdout(const QString &text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

namespace Log {

// Upload tasks log from worker threads, so the sink is guarded; lines never interleave.
void line(const QString &text)
{
    QMutexLocker locker(&sinkMutex());
    if (currentSink())
        currentSink()(text);
    else
        writeToStdout(text);
}

void tagged(QStringView tag, const QString &text)
{
    line(QLatin1Char('[') + tag + QLatin1String("] ") + text);
}

QString escaped(QStringView text)
{
    QString result;
    result.reserve(text.size());
    // Works on code points rather than UTF-16 units, so a surrogate pair is classified as the one
    // character it encodes.
    const QList<uint> codes = text.toUcs4();
    for (const uint code : codes) {
        switch (QChar::category(char32_t(code))) {
        case QChar::Other_Control:
        case QChar::Other_Format: // the bidirectional marks, embeddings and isolates among them
        case QChar::Other_Surrogate:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            result += QLatin1String("\\u{") + QString::number(code, 16).toUpper().rightJustified(4, u'0')
                + QLatin1Char('}');
            break;
        default:
            result += QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
        }
    }
    return result;
}

void setSink(Sink sink)
{
    // Takes the same lock as line(), so the sink is never replaced while another thread is writing
    // through it.
    QMutexLocker locker(&sinkMutex());
    currentSink() = std::move(sink);
}

} // namespace Log

void zlog(QStringView tag, const QString &text)
{
    // Puts the mark first, then the bracketed tag: "⚡️ [Tag] text".
    Log::line(QStringView(Log::kMark) + QLatin1String(" [") + tag + QLatin1String("] ") + text);
}

Q_LOGGING_CATEGORY(lcApp, "zelmio.app")
Q_LOGGING_CATEGORY(lcAuth, "zelmio.auth")
Q_LOGGING_CATEGORY(lcUpdate, "zelmio.update")
Q_LOGGING_CATEGORY(lcAccessibility, "zelmio.accessibility")
Q_LOGGING_CATEGORY(lcCardImage, "zelmio.cardimage")
Q_LOGGING_CATEGORY(lcImageCache, "zelmio.imagecache")
Q_LOGGING_CATEGORY(lcMainVM, "zelmio.mainvm")
Q_LOGGING_CATEGORY(lcSearch, "zelmio.search")
Q_LOGGING_CATEGORY(lcClipboard, "zelmio.clipboard")
Q_LOGGING_CATEGORY(lcFiles, "zelmio.files")
Q_LOGGING_CATEGORY(lcWayland, "zelmio.wayland")
