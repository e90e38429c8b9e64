#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QImage>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class Pasteboard;
class QLabel;
class QVBoxLayout;
class RoundedBox;

// The image viewer's content: a toolbar with the title and the save, copy and close buttons,
// the image fitted into a scrollable area, and "<width> × <height> • <size>" below it. The
// bytes are decoded again wherever the image is needed; bytes that are no image show "Unable
// to load image". Copying puts only the image on the clipboard (the clipboard watcher then
// captures it like any other copy); saving writes PNG, or JPEG at quality 95 for a name ending
// in .jpg or .jpeg. Both confirm with the "Copied" toast for 1.5 s.
class ImageViewerView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kToastDuration{1500};

    // "Copy" writes to `pasteboard`.
    ImageViewerView(const QByteArray &imageData, const QString &title, Pasteboard &pasteboard,
                    QWidget *parent = nullptr);

    // Finished once the picture is written, or refused.
    QFuture<void> copyImage();
    void saveImage();
    bool isToastShown() const;

    // Test seams.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    void setToastDuration(std::chrono::milliseconds duration) { m_toastDuration = duration; }

    // "Zelmio_Image_yyyyMMdd_HHmmss.png" for the local time `now`.
    static QString proposedFileName(const QDateTime &now);
    // The bytes to write under `path`: JPEG (quality 95) for the extensions jpg and jpeg in any
    // letter case, PNG for any other or none; nothing when `imageData` is no image.
    static std::optional<QByteArray> encodeForSaving(const QByteArray &imageData, const QString &path);
    // "<width> × <height> • <byte count>", or nothing when the bytes are no image.
    static std::optional<QString> sizeLine(const QByteArray &imageData);
    // Byte counts the way file sizes are shown: "512 bytes", "12 KB", "3.4 MB", "1.23 GB".
    static QString formatByteCount(qint64 bytes);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QImage decoded() const;
    void buildToolbar(const QString &title);
    void buildImageArea();
    void buildInformationLine();
    // Gives each part its theme role, once: a theme change recolours them by itself.
    void colourParts();
    void writeImageFile(const QString &path);
    void showToast();
    void placeToast();

    Pasteboard &m_pasteboard;
    QByteArray m_imageData;
    RoundedBox *m_box = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_imageArea = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_unableToLoad = nullptr;
    QLabel *m_information = nullptr;
    QLabel *m_toast = nullptr;
    std::function<QDateTime()> m_clock;
    std::chrono::milliseconds m_toastDuration = kToastDuration;
};
