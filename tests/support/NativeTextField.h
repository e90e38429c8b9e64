#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace TestSupport {

// The other application of the Wayland paste tests: the Qt field of tests/platform/text_field_peer
// run as a native Wayland client (QT_QPA_PLATFORM=wayland) in a process of its own, ended when
// this object goes. What it holds and whether it has the keyboard focus are read from the files
// it writes at each change.
class NativeTextField final
{
public:
    NativeTextField();
    ~NativeTextField();
    NativeTextField(const NativeTextField &) = delete;
    NativeTextField &operator=(const NativeTextField &) = delete;

    // Opens the field in a window titled `title`; false when the process did not start.
    bool start(const QString &title);
    QString text() const;
    bool hasFocus() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

} // namespace TestSupport
