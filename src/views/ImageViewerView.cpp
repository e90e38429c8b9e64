/*
 * Builds the viewer's content inside a RoundedBox: a toolbar row, a scroll area with either the
 * fitted picture or a failure label, and an optional size badge, all coloured once after building.
 * The raw bytes are kept as given and read three ways: decoded() decodes them bounded by the
 * primary screen for display, encodeForSaving() decodes them again without that bound, and
 * sizeLine() reads only the header. Copy prepares a clipboard payload on a worker and writes it
 * back on this object's thread. Save opens ImageSavePanel and writes through QSaveFile from its
 * completion handler. Both paths end in showToast(), and placeToast() keeps the toast near the
 * box's bottom centre on every resize.
 */
#include "views/ImageViewerView.h"

#include "core/Log.h"
#include "models/ImageDecoder.h"
#include "platform/Pasteboard.h"
#include "viewmodels/ClipboardPayload.h"
#include "views/components/BadgeLabel.h"
#include "views/components/IconButton.h"
#include "views/components/ModalLoop.h"
#include "views/components/PlainLabel.h"
#include "views/components/RoundedBox.h"
#include "views/components/RoundedClip.h"
#include "views/components/Theme.h"
#include "views/components/ToastCapsule.h"
#include "views/ImageSavePanel.h"

#include <QBuffer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSaveFile>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Used only when the chosen name ends in jpg or jpeg; PNG output never sets a quality.
constexpr int kJpegQuality = 95;

// The minimum size and the box itself are both built from this one style, so the size reserved for
// the shadow matches the style the box draws with.
RoundedBox::Style boxStyle()
{
    return {.shadowOpacity = 0.5};
}

// The image scaled to fit the widget, keeping its aspect ratio, centred.
class FittedImage final : public QWidget
{
public:
    FittedImage(QImage image, QWidget *parent)
        : QWidget(parent)
        , m_image(std::move(image))
    {
        // With an Ignored policy, the picture's pixel size never becomes a size hint, so a large
        // image does not force the scroll area or window to grow; the widget simply takes the
        // space the layout gives it.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_image.isNull() || width() <= 0 || height() <= 0)
            return;
        // Example: a 1600 × 800 image in a 400 × 300 widget scales to 400 × 200 and is placed at
        // (0, 50), which leaves 50 px empty above and below.
        const QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        QPainter painter(this);
        // Filters the scaled pixels instead of picking the nearest one, because the picture is
        // drawn at the widget's size rather than its own.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

BadgeLabel *badge(QLabel *label)
{
    // Only valid for m_information, which buildInformationLine() creates as a BadgeLabel even
    // though the member is declared as a plain QLabel.
    return static_cast<BadgeLabel *>(label);
}

} // namespace

// The default clock reads the current time; setClock() replaces it so the proposed file name can
// be fixed.
ImageViewerView::ImageViewerView(const QByteArray &imageData, const QString &title, Pasteboard &pasteboard,
                                 QWidget *parent)
    : QWidget(parent)
    , m_pasteboard(pasteboard)
    , m_imageData(imageData)
    , m_clock([] { return QDateTime::currentDateTime(); })
{
    RoundedBox::prepareWindow(this);
    // The window never gets smaller than a 400 × 300 box plus the room its shadow needs.
    setMinimumSize(RoundedBox::outerSize({400, 300}, boxStyle()));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_box = new RoundedBox(boxStyle(), this);
    outer->addWidget(m_box);
    m_column = new QVBoxLayout(m_box);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    // Each builder appends to m_column, so the call order is the visual order: toolbar on top,
    // image area with stretch 1 in the middle, size badge at the bottom. buildInformationLine()
    // relies on m_unableToLoad, which buildImageArea() sets.
    buildToolbar(title);
    buildImageArea();
    buildInformationLine();

    // The toast is parented to the box but not added to any layout, so it floats over the content
    // and placeToast() alone positions it.
    m_toast = new ToastCapsule(QStringLiteral("Copied"), m_box);
    m_toast->hide();

    // Must run last, because it reads m_imageArea and m_information, which the builders set.
    colourParts();
}

void ImageViewerView::buildToolbar(const QString &title)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(8);
    m_title = plainLabel(title, Theme::font(14, QFont::DemiBold), &Theme::primaryText, m_box);
    row->addWidget(m_title);
    row->addStretch();

    auto *save = new IconButton(QStringLiteral("💾"), 14, 28, m_box);
    save->setToolTip(QStringLiteral("Save Image"));
    auto *copy = new IconButton(QStringLiteral("📋"), 14, 28, m_box);
    copy->setToolTip(QStringLiteral("Copy to Clipboard"));
    auto *close = new IconButton(QStringLiteral("✕"), 14, 28, m_box);
    close->setToolTip(QStringLiteral("Close (Esc)"));
    for (IconButton *button : {save, copy, close})
        row->addWidget(button);
    connect(save, &QPushButton::clicked, this, &ImageViewerView::saveImage);
    connect(copy, &QPushButton::clicked, this, &ImageViewerView::copyImage);
    // When the view is opened through showImageViewer, window() is the ImageViewerPanel, so
    // close() closes the whole panel and not just this view.
    connect(close, &QPushButton::clicked, this, [this] {
        ModalLoop::stop();
        window()->close();
    });
    m_column->addLayout(row);
}

void ImageViewerView::buildImageArea()
{
    auto *area = new QScrollArea(m_box);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    auto *content = new QWidget(area);
    auto *padding = new QVBoxLayout(content);
    padding->setContentsMargins(12, 12, 12, 12);
    // A null image covers both bytes that are no image and bytes that fail to decode. In either
    // case a centred message replaces the picture, and m_unableToLoad also suppresses the size
    // badge later.
    const QImage image = decoded();
    if (image.isNull()) {
        m_unableToLoad = plainLabel(QStringLiteral("Unable to load image"), Theme::font(13), &Theme::secondaryText,
                                    content);
        m_unableToLoad->setAlignment(Qt::AlignCenter);
        padding->addWidget(m_unableToLoad);
    } else {
        padding->addWidget(new FittedImage(image, content));
    }
    area->setWidget(content);
    content->setAutoFillBackground(false); // setWidget() turns it on; the surface shows through
    new RoundedClip(area, 8);
    // Kept as a plain QWidget; colourParts() casts it back to QScrollArea to reach the viewport.
    m_imageArea = area;

    auto *margins = new QVBoxLayout;
    margins->setContentsMargins(12, 0, 12, 12);
    margins->addWidget(area);
    // Stretch 1 lets the image area take all the height the toolbar and badge leave free.
    m_column->addLayout(margins, 1);
}

void ImageViewerView::buildInformationLine()
{
    // Only beside a picture: bytes whose header reads but whose data does not decode get none.
    const std::optional<QString> line = m_unableToLoad ? std::nullopt : sizeLine(m_imageData);
    // The badge is also skipped when the header itself cannot be read.
    if (!line)
        return;
    auto *row = new QHBoxLayout;
    // The stretch pushes the badge right, and the 20 px right and bottom margins keep it off the
    // box's lower-right corner.
    row->setContentsMargins(0, 0, 20, 20);
    row->addStretch();
    m_information = new BadgeLabel(*line, 4, m_box);
    m_information->setFont(Theme::font(11));
    m_information->setContentsMargins(8, 4, 8, 4);
    row->addWidget(m_information);
    m_column->addLayout(row);
}

void ImageViewerView::colourParts()
{
    Theme::setColors(m_imageArea, {{QPalette::Window, &Theme::surface}, {QPalette::Base, &Theme::surface}});
    // The viewport paints the surface colour set just above; the content widget leaves its own
    // fill off, so this is what shows around the picture.
    static_cast<QScrollArea *>(m_imageArea)->viewport()->setAutoFillBackground(true);
    if (m_information) {
        Theme::setForeground(m_information, &Theme::secondaryText);
        // The badge background is the window colour at 0.8 opacity.
        badge(m_information)->setColors(ThemeColor(&Theme::windowBackground, 0.8), QColor());
    }
}

QImage ImageViewerView::decoded() const
{
    // The viewer can grow no larger than the screen: a bigger picture would only be scaled down
    // again while painting, and would hold tens of megabytes while the viewer is open.
    QSize bound;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        bound = (QSizeF(screen->size()) * screen->devicePixelRatio()).toSize();
    return ImageDecoder::decode(m_imageData, bound);
}

QFuture<void> ImageViewerView::copyImage()
{
    // Decoded on a worker first: a picture whose pixels do not decode leaves the clipboard alone.
    // (The future is cancelled if the viewer closes meanwhile.)
    return ClipboardPayload::preparedLater(m_imageData).then(this, [this](const ClipboardPayload &payload) {
        // An empty payload writes nothing and shows no toast.
        if (payload.isEmpty())
            return;
        // No ignore flag: the watcher captures this write like a copy made anywhere else.
        payload.write(m_pasteboard);
        showToast();
    });
}

void ImageViewerView::saveImage()
{
    // With no bytes, the save panel never opens.
    if (m_imageData.isEmpty())
        return;
    // The panel reports later, through its completion handler; the QPointer makes sure a view
    // deleted in the meantime is never written through.
    QPointer<ImageViewerView> self(this);
    // The name comes from m_clock, so a replaced clock fixes it; the panel places it in its own
    // start folder.
    ImageSavePanel::begin(window(), proposedFileName(m_clock()), [self](const std::optional<QString> &path) {
        if (self && path)
            self->writeImageFile(*path);
    });
}

void ImageViewerView::writeImageFile(const QString &path)
{
    // Decoded again without the screen bound that decoded() passes, so the saved file is not
    // limited to the display copy's size.
    const std::optional<QByteArray> bytes = encodeForSaving(m_imageData, path);
    // A failed encode returns quietly: no file is touched and no toast appears.
    if (!bytes)
        return;
    QSaveFile file(path);
    // With no direct-write fallback, an existing file at path is only replaced when the temporary
    // file commits.
    file.setDirectWriteFallback(false);
    // Failing to open, a short write and a failed commit are all treated alike: the error text is
    // logged and no toast is shown.
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit()) {
        Log::line(QStringLiteral("Failed to save image: ") + file.errorString());
        file.cancelWriting();
        return;
    }
    // Shown one event-loop turn later; because the timer is bound to this, nothing happens if the
    // view is deleted first.
    QTimer::singleShot(0, this, &ImageViewerView::showToast);
}

void ImageViewerView::showToast()
{
    m_toast->show();
    // Raised so it sits above the image area, which was added to the box earlier.
    m_toast->raise();
    placeToast();
    // Every event schedules its own reset, so a second one within the time ends with the first.
    QTimer::singleShot(m_toastDuration, m_toast, &QWidget::hide);
}

bool ImageViewerView::isToastShown() const
{
    // Reads the widget's own hidden flag, so the answer follows show() and hide() even while the
    // window itself is not on screen.
    return !m_toast->isHidden();
}

void ImageViewerView::placeToast()
{
    // Sized to its text before the centre calculation uses its width.
    m_toast->adjustSize();
    const QRect box = m_box->contentsRect();
    // Example: with a box content rect of 800 × 600 at the origin and a 100 × 30 toast, the toast
    // goes to x = 399 − 50 = 349 and y = 599 − 30 − 30 = 539.
    m_toast->move(box.center().x() - m_toast->width() / 2, box.bottom() - 30 - m_toast->height());
}

void ImageViewerView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the toast in place when the box grows or shrinks while it is showing.
    placeToast();
}

QString ImageViewerView::proposedFileName(const QDateTime &now)
{
    // Converted to local time first, so a clock that returns UTC still names the file by local
    // time.
    return QStringLiteral("Zelmio_Image_") + now.toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmmss"))
           + QStringLiteral(".png");
}

std::optional<QByteArray> ImageViewerView::encodeForSaving(const QByteArray &imageData, const QString &path)
{
    const QImage image = ImageDecoder::decode(imageData);
    if (image.isNull())
        return std::nullopt;
    // Only the suffix is compared, case-insensitively: "a.JPG" gives JPEG, while "a.webp" gives
    // PNG bytes under the webp name.
    const QString extension = QFileInfo(path).suffix().toLower();
    const bool jpeg = extension == QLatin1String("jpg") || extension == QLatin1String("jpeg");
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The whole image is encoded into memory before any file is opened, so a failed encode leaves
    // the target untouched.
    QImageWriter writer(&buffer, jpeg ? QByteArrayLiteral("jpeg") : QByteArrayLiteral("png"));
    if (jpeg)
        writer.setQuality(kJpegQuality);
    if (!writer.write(image))
        return std::nullopt;
    return bytes;
}

std::optional<QString> ImageViewerView::sizeLine(const QByteArray &imageData)
{
    // The header's size is the decoded picture's (at a device pixel ratio of 1): no decode needed.
    const auto header = ImageDecoder::header(imageData);
    if (!header)
        return std::nullopt;
    const QSizeF points = header->size;
    // Example: a 1920 × 1080 header for 245,000 bytes gives "1920 × 1080 • 245 KB".
    return QString::number(qint64(points.width())) + QStringLiteral(" \u00D7 ") + QString::number(qint64(points.height()))
           + QStringLiteral(" \u2022 ") + formatByteCount(imageData.size());
}

QString ImageViewerView::formatByteCount(qint64 bytes)
{
    // A zero count is written as "Zero KB", and one byte takes the singular form.
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    if (bytes == 1)
        return QStringLiteral("1 byte");
    if (bytes < 1000)
        return QString::number(bytes) + QStringLiteral(" bytes");
    // Decimal units, checked from the largest down: 12,345 gives "12 KB", 3,400,000 gives "3.4 MB"
    // and 1,234,567,890 gives "1.23 GB".
    const struct { double size; const char *unit; int decimals; } units[] = {
        {1e12, "TB", 2}, {1e9, "GB", 2}, {1e6, "MB", 1}, {1e3, "KB", 0}};
    for (const auto &unit : units) {
        if (double(bytes) >= unit.size)
            return QString::number(double(bytes) / unit.size, 'f', unit.decimals) + QLatin1Char(' ')
                   + QLatin1String(unit.unit);
    }
    return {};
}
