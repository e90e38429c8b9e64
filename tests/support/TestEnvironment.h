#pragma once

#include <QString>
#include <QTemporaryDir>

namespace TestSupport {

// Points HOME and the XDG folders at a fresh temporary folder for the whole test process, so
// no test reads or writes the real user's files. Must be created before the QApplication.
class TestEnvironment final
{
public:
    TestEnvironment();

    QString home() const { return m_root.path(); }
    // True under CI (CI=true): a missing display or Secret Service fails instead of skipping.
    static bool isCi();
    // Folder for rendered windows ("build/screenshots"), created on demand.
    static QString screenshotDir();

private:
    QTemporaryDir m_root;
};

} // namespace TestSupport
