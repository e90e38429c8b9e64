#pragma once

#include <QString>
#include <QTemporaryDir>

namespace TestSupport {

class WaylandSession;

// Another application that a paste test types into as a person would, in the Wayland session:
// a native Qt field (tests/platform/text_field_peer), foot, or xterm on XWayland. The terminals
// run a shell whose input is raw, so that each pasted byte reaches it as it comes, with no line
// editing. Each writes what it received to a file of this object's, read back by received();
// the session ends the application when it goes.
class PastePeer final
{
public:
    enum class Application { TextField, Foot, XTerm };

    // A short name for file names: "field", "foot", "xterm".
    static QString name(Application application);

    PastePeer();

    // Starts `application` in `session` and waits until it is ready for input. A terminal's
    // shell reads as many bytes of input as `expected` has in UTF-8. False when it did not
    // start or was not ready within 10 s.
    bool start(WaylandSession &session, Application application, const QString &expected);

    // What the application has received so far.
    QString received() const;

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

} // namespace TestSupport
