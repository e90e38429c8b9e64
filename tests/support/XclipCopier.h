#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class QProcess;

namespace TestSupport {

// Another X client copying into the CLIPBOARD: each copy runs "xclip -selection clipboard",
// which owns the clipboard with the bytes until another client takes it. The processes still
// running are ended when the copier goes.
class XclipCopier final
{
public:
    XclipCopier();
    ~XclipCopier();

    // True on the xcb platform with xclip installed; what the X11 suites need.
    static bool isAvailable();

    // `target` names the offered type ("image/png"); empty offers text. False when xclip did
    // not start.
    bool copy(const QByteArray &bytes, const QString &target = {});

private:
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

} // namespace TestSupport
