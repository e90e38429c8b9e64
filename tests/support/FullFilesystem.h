#pragma once

#include <QString>

namespace TestSupport {

// A small tmpfs mounted over a folder for the life of this object, so that a test can fill it
// and watch the app's writes fail as on a full disk. Mounting needs root (as under CI); elsewhere
// isMounted() is false and the test skips, or fails under CI.
class FullFilesystem final
{
public:
    // Mounts `sizeKiB` of tmpfs (mode 0700) over `folder`, which is created when missing.
    FullFilesystem(const QString &folder, int sizeKiB);
    ~FullFilesystem();
    FullFilesystem(const FullFilesystem &) = delete;
    FullFilesystem &operator=(const FullFilesystem &) = delete;

    bool isMounted() const { return m_mounted; }
    QString error() const { return m_error; }

    // Writes a filler file until no byte fits any more; true once the file system is full.
    bool fill();
    // Deletes the filler again.
    void drain();

private:
    QString m_folder;
    bool m_mounted = false;
    QString m_error;
};

} // namespace TestSupport
