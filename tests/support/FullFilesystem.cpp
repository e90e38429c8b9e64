/*
 * Mounts a size-limited tmpfs over a folder in the constructor and lazily detaches it in the
 * destructor, while fill and drain create and delete one filler file inside it. Construction never
 * throws: when the process is not root or the mount fails, m_mounted stays false and m_error holds
 * the reason.
 */
#include "support/FullFilesystem.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace TestSupport {

namespace {

QString fillerPath(const QString &folder)
{
    return folder + QLatin1String("/.filler");
}

} // namespace

FullFilesystem::FullFilesystem(const QString &folder, int sizeKiB)
    : m_folder(folder)
{
    if (geteuid() != 0) {
        m_error = QStringLiteral("mounting a tmpfs needs root");
        return;
    }
    QDir().mkpath(folder);
    // For example, sizeKiB 64 gives "size=64k,mode=0700".
    const QByteArray options = "size=" + QByteArray::number(sizeKiB) + "k,mode=0700";
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
        m_error = QStringLiteral("mount: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    m_mounted = true;
}

FullFilesystem::~FullFilesystem()
{
    // MNT_DETACH unmounts even while files inside are still open, releasing the mount once they
    // close.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

bool FullFilesystem::fill()
{
    const int fd = ::open(QFile::encodeName(fillerPath(m_folder)).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0)
        return false;
    const QByteArray chunk(4096, 'x');
    int lastErrno = 0;
    // Page-sized writes first, then single bytes for whatever a partial page leaves.
    for (qsizetype size : {chunk.size(), qsizetype(1)}) {
        // Writes until write() returns 0 or -1. After the page-sized pass stops on a nearly full
        // file system, the one-byte pass uses up the remainder.
        while (::write(fd, chunk.constData(), size_t(size)) > 0) {
        }
        lastErrno = errno;
    }
    ::close(fd);
    // Only ENOSPC counts as full; any other error, or a failed open, reports false.
    return lastErrno == ENOSPC;
}

void FullFilesystem::drain()
{
    QFile::remove(fillerPath(m_folder));
}

} // namespace TestSupport
