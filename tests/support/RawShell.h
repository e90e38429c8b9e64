#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace TestSupport {

// The command a terminal of the paste tests runs (`xterm -e`, `foot`): a shell in raw mode, so
// each pasted byte reaches it as it comes, with no line editing. It creates `ready` once it
// listens and writes the first `text`'s worth of bytes it reads to `received`.
QStringList rawShellReceiving(const QString &text, const QString &ready, const QString &received);

// An xterm on the session's X server running that shell, ended when this object goes.
class XtermReceiving final
{
public:
    explicit XtermReceiving(const QString &text);
    ~XtermReceiving();
    XtermReceiving(const XtermReceiving &) = delete;
    XtermReceiving &operator=(const XtermReceiving &) = delete;

    static bool isInstalled();
    // Starts it and waits until the shell listens; false when it did not within `timeoutMs`.
    bool start(int timeoutMs = 10000);
    // What the shell has received so far.
    QString received() const;

private:
    QString m_text;
    QTemporaryDir m_dir;
    QProcess m_process;
};

} // namespace TestSupport
