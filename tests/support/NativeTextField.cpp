/*
 * Runs the text_field_peer program as a separate Wayland client and reads back its text and focus
 * from two files in a temporary folder. The destructor kills it if it still runs.
 */
#include "support/NativeTextField.h"

#include <QFile>

namespace TestSupport {

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file reads as empty bytes, so text() is empty and hasFocus() false
    // until the peer has written them.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

NativeTextField::NativeTextField()
{
    QProcessEnvironment native = QProcessEnvironment::systemEnvironment();
    native.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    m_process.setProcessEnvironment(native);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

NativeTextField::~NativeTextField()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}

bool NativeTextField::start(const QString &title)
{
    m_process.start(qEnvironmentVariable("ZELMIO_TEST_BINARY_DIR") + QLatin1String("/tests/platform/text_field_peer"),
                    {title, m_dir.filePath(QStringLiteral("text")), m_dir.filePath(QStringLiteral("focus"))});
    return m_dir.isValid() && m_process.waitForStarted(5000);
}

QString NativeTextField::text() const
{
    return QString::fromUtf8(fileBytes(m_dir.filePath(QStringLiteral("text"))));
}

bool NativeTextField::hasFocus() const
{
    return fileBytes(m_dir.filePath(QStringLiteral("focus"))) == "1";
}

} // namespace TestSupport
