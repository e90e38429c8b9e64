#pragma once

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

// The disk cache of full-size images: "ImageCache/orig_<id>.png" in the support folder, one
// file per item, written once and evicted only at sign-out, when the next account must not be
// shown this one's pictures for an id they share. The id is made safe for a file name first.
// Saving may run on a worker thread; a save still running when the cache is emptied writes
// nothing.
class ImageCacheService final
{
public:

    // A cache kept in `cacheDirectory`, created when missing (the shared one uses the support
    // folder's "ImageCache").
    explicit ImageCacheService(const QString &cacheDirectory);

    QString cacheDirectory() const { return m_cacheDirectory; }

    // The item's cached file, when there is one.
    std::optional<QString> getCachedOriginalImagePath(const QString &id) const;

    // Decodes the service's Base64 text (a data-URL prefix and line breaks allowed) and writes
    // the item's file atomically; the file's path, or nullopt when the text is not strict
    // Base64 or the write fails.
    std::optional<QString> saveOriginalImage(const QString &id, const QString &base64Data) const;
    // The same on a worker thread: decoding a full-size image is too slow for the main loop.
    QFuture<std::optional<QString>> saveOriginalImageInBackground(const QString &id,
                                                                  const QString &base64Data) const;

    // The largest full-size original the cache hands out.
    static constexpr qint64 kMaxOriginalBytes = 96LL * 1024 * 1024;

    // What a cached file holds, read and checked (on a worker thread: it may be large).
    struct CachedOriginal
    {
        std::optional<QString> base64; // the picture's bytes as Base64 text
        QString error;                 // why there is none
    };
    // Reads the cached file at `path`. A file that is no picture within the bounds (empty, cut
    // short, garbage, over kMaxOriginalBytes) is deleted, so that the item is fetched again.
    static CachedOriginal readCachedOriginal(const QString &path);

    // Deletes every cached image (the orig_* files), and makes any save still under way drop
    // its file instead of writing it.
    void removeAllOriginals();

    // "orig_" + the id kept to [A-Za-z0-9._-] (other bytes as %XX) + ".png"; nullopt for the
    // ids "." and "..".
    static std::optional<QString> fileNameFor(const QString &id);
    // The Base64 text the service sent, cleaned and strictly decoded; nullopt when invalid.
    static std::optional<QByteArray> decodeBase64(const QString &base64Data);

    struct Writes; // shared with the workers that may outlive a save's caller

private:
    std::optional<QString> pathFor(const QString &id) const;
    quint64 currentGeneration() const;

    QString m_cacheDirectory;
    std::shared_ptr<Writes> m_writes;
};
