/*
 * Tests how a SearchResultCard for an image result draws its picture. Each card is built from a
 * generated PNG, carried as base64 display data, inside a 400 px wide host and shown until the
 * picture has joined. One test renders the picture's child widget into PaintRecorder, whose engine
 * records each image drawn and each clip path set; it requires a single unclipped copy at the
 * shown size on every repaint. The other renders the card into an image and compares the picture
 * area pixel by pixel with a reference: the decoded picture drawn through a rounded clip of radius
 * 6. The comparison runs in dark and light themes and at device pixel ratios 1 and 2.
 */
#include "models/ClipboardEntry.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "views/components/Theme.h"
#include "views/components/ThemeManager.h"
#include "views/SearchResultCard.h"

#include <QBuffer>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <memory>

namespace {

// A picture whose every pixel differs, half transparent on its right: scaling and the window
// background under it both show in the drawn result.
QString gradientPngBase64(const QSize &size)
{
    // ARGB32 keeps the alpha channel, so the half-transparent right half survives the PNG round
    // trip.
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const int alpha = x < size.width() / 2 ? 255 : 128;
            // Red follows x, green follows y and blue is (x + y) mod 256. For a 2000 px wide
            // picture, x = 1000 gives red 1000 * 255 / 2000 = 127.
            image.setPixelColor(x, y, QColor(x * 255 / size.width(), y * 255 / size.height(), (x + y) % 256, alpha));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The card decodes its picture from this base64 text.
    return QString::fromLatin1(bytes.toBase64());
}

// A paint device that keeps what was asked of it: the images drawn (where, from which part of
// the image) and whether any clip path was set.
class PaintRecorder final : public QPaintDevice
{
public:
    struct DrawnImage
    {
        QRectF target;
        QRectF source;
    };

    explicit PaintRecorder(const QSize &size)
        : m_size(size)
        , m_engine(std::make_unique<Engine>(*this))
    {
    }
    ~PaintRecorder() override = default;

    // QPainter sends its drawing to the engine returned here, so everything the widget paints ends
    // up in the recorder.
    QPaintEngine *paintEngine() const override { return m_engine.get(); }
    const QList<DrawnImage> &images() const { return m_images; }
    int clipPaths() const { return m_clipPaths; }

protected:
    // A fixed size, 32-bit depth, 96 dpi and pixel ratio 1, so the painter adds no scaling of its
    // own to what it records.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return QPaintDevice::metric(metric);
        }
    }

private:
    class Engine final : public QPaintEngine
    {
    public:
        // Claiming every feature makes QPainter hand all operations straight to this engine,
        // without emulating any of them.
        explicit Engine(PaintRecorder &recorder) : QPaintEngine(AllFeatures), m_recorder(recorder) {}
        // Returning true lets painting start; the engine holds no state of its own to set up.
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        Type type() const override { return User; }
        void updateState(const QPaintEngineState &changed) override
        {
            // Counts only state changes that set a clip path; clearing the clip with NoClip is not
            // counted.
            if ((changed.state() & DirtyClipPath) && changed.clipOperation() != Qt::NoClip)
                ++m_recorder.m_clipPaths;
        }
        // Images and pixmaps are recorded alike, since the widget may draw its picture as either.
        void drawImage(const QRectF &target, const QImage &, const QRectF &source, Qt::ImageConversionFlags) override
        {
            m_recorder.m_images.append({target, source});
        }
        void drawPixmap(const QRectF &target, const QPixmap &, const QRectF &source) override
        {
            m_recorder.m_images.append({target, source});
        }
        // Paths, polygons and text are accepted and ignored; only image draws and clips matter
        // here.
        void drawPath(const QPainterPath &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF &, const QTextItem &) override {}

    private:
        PaintRecorder &m_recorder;
    };

    QSize m_size;
    std::unique_ptr<Engine> m_engine;
    QList<DrawnImage> m_images;
    int m_clipPaths = 0;
};

// A search card of an image result in a 400 px wide column, shown with its picture joined.
struct CardWithPicture
{
    explicit CardWithPicture(const QSize &picture)
    {
        ClipboardEntry entry;
        entry.id = QStringLiteral("img");
        entry.contentType = QStringLiteral("image");
        entry.displayImageData = gradientPngBase64(picture);
        entry.isThumbnail = false;
        // 400 px wide with zero margins below, so the card spans the full 400 px.
        host.setFixedWidth(400);
        auto *column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        // The card's callback does nothing in these tests.
        card = new SearchResultCard(entry, [] {}, &host);
        column->addWidget(card);
        // Showing the host lays out the card, and the picture joins afterwards, which is why the
        // tests wait for hasPicture.
        host.show();
        // The same entry decoded within 4096 x 80, kept as the reference picture for the pixel
        // comparison.
        decoded = SearchResultCard::decodeDisplayImage(entry, QSize(4096, 80));
    }

    // The child widget under the centre of the picture's rectangle, meaning the widget that draws
    // the picture.
    QWidget *picture() const { return card->childAt(card->pictureRect().center()); }

    QWidget host;
    SearchResultCard *card = nullptr;
    QImage decoded; // the picture as the card's decode gives it
};

} // namespace

class SearchResultCardTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void picturesAreDrawnAsPrepared_data();
    void picturesAreDrawnAsPrepared();
    void roundedPicturesKeepTheirLook_data();
    void roundedPicturesKeepTheirLook();
};

void SearchResultCardTest::picturesAreDrawnAsPrepared_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("shown");
    // The card is 400 px wide: 376 inside its padding.
    QTest::newRow("2000 x 2000") << QSize(2000, 2000) << QSize(80, 80);
    // 900 px wide exceeds the 376 px inside the padding, so it is narrowed: 30 * 376 / 900 = 12.5,
    // shown as 376 x 12.
    QTest::newRow("wide, narrowed to the card") << QSize(900, 30) << QSize(376, 12);
}

// Every picture that joins the list repaints the cards around it, so a repaint copies each
// picture as it is shown: rounded and scaled once beforehand, not clipped or scaled each time.
void SearchResultCardTest::picturesAreDrawnAsPrepared()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, shown);
    CardWithPicture shownCard(picture);
    QTRY_VERIFY(shownCard.card->hasPicture());
    QTRY_COMPARE(shownCard.card->pictureRect().size(), shown);
    QWidget *pictureView = shownCard.picture();
    // The picture must be drawn by its own child widget, not by the card itself.
    QVERIFY(pictureView && pictureView != shownCard.card);

    // Two renders show that the second repaint, too, only copies the prepared picture.
    for (int repaint = 0; repaint < 2; ++repaint) {
        PaintRecorder recorder(pictureView->size());
        pictureView->render(&recorder);
        // No clip path: the rounding is already in the prepared picture.
        QCOMPARE(recorder.clipPaths(), 0);
        QCOMPARE(recorder.images().size(), 1);
        const PaintRecorder::DrawnImage drawn = recorder.images().constFirst();
        // Target and source of equal size mean a 1:1 copy with no scaling at paint time.
        QCOMPARE(drawn.target.size(), QSizeF(shown));
        QCOMPARE(drawn.source.size(), QSizeF(shown));
    }
}

void SearchResultCardTest::roundedPicturesKeepTheirLook_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<qreal>("pixelRatio");
    QTest::newRow("2000 x 2000, dark") << QSize(2000, 2000) << true << 1.0;
    QTest::newRow("2000 x 2000, light") << QSize(2000, 2000) << false << 1.0;
    QTest::newRow("wide, narrowed to the card") << QSize(900, 30) << true << 1.0;
    QTest::newRow("small") << QSize(40, 30) << false << 1.0;
    QTest::newRow("2000 x 2000, two device pixels a point") << QSize(2000, 2000) << true << 2.0;
    QTest::newRow("wide, two device pixels a point") << QSize(900, 30) << false << 2.0;
}

// The picture on the window background, cut to a rounded rectangle of radius 6 on the card's
// surface, pixel for pixel as clipping the drawing to that outline gives it.
void SearchResultCardTest::roundedPicturesKeepTheirLook()
{
    QFETCH(QSize, picture);
    QFETCH(bool, dark);
    QFETCH(qreal, pixelRatio);
    // Set before the card is built, so the card and Theme::current() both use this theme.
    ThemeManager::shared().setIsDarkMode(dark);
    CardWithPicture shownCard(picture);
    QTRY_VERIFY(shownCard.card->hasPicture());
    TestSupport::RenderingSettled settled(&shownCard.host);
    QTRY_VERIFY(settled());
    const QRect target = shownCard.card->pictureRect();
    // The image has device pixels for the card at this ratio; setDevicePixelRatio lets render keep
    // using logical coordinates.
    QImage drawn(shownCard.card->size() * pixelRatio, QImage::Format_ARGB32_Premultiplied);
    drawn.setDevicePixelRatio(pixelRatio);
    drawn.fill(Qt::transparent);
    shownCard.card->render(&drawn);

    QImage expected(drawn.size(), QImage::Format_ARGB32_Premultiplied);
    expected.setDevicePixelRatio(pixelRatio);
    expected.fill(Qt::transparent);
    // The picture's rectangle in device pixels, where the two images are compared.
    const QRect devicePixels(target.topLeft() * pixelRatio, target.size() * pixelRatio);
    {
        // The card's own background beside the picture (its surface, or the hover one).
        const QColor cardBackground = drawn.pixelColor(devicePixels.right() + 8, devicePixels.center().y());
        const Theme theme = Theme::current();
        QPainter painter(&expected);
        // Filled first so that the corners outside the rounded outline match the card.
        painter.fillRect(target, cardBackground);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(target), 6, 6);
        painter.setClipPath(rounded);
        // The window background under the picture shows through the half-transparent right half.
        painter.fillRect(target, theme.windowBackground);
        painter.drawImage(target, shownCard.decoded);
    }
    int worst = 0;
    for (int y = devicePixels.top(); y <= devicePixels.bottom(); ++y) {
        for (int x = devicePixels.left(); x <= devicePixels.right(); ++x) {
            const QColor a = drawn.pixelColor(x, y);
            const QColor b = expected.pixelColor(x, y);
            // Alpha is not compared, only red, green and blue.
            worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                              std::abs(a.blue() - b.blue())});
        }
    }
    // A difference of 1 per channel is allowed for rounding between the two drawing paths.
    QVERIFY2(worst <= 1, qPrintable(QStringLiteral("a channel differs by %1").arg(worst)));
    // Screenshots are taken only at ratio 1. The name comes from the data tag: "2000 x 2000, dark"
    // becomes "2000-x-2000-dark".
    if (pixelRatio == 1.0) {
        QString name = QString::fromLatin1(QTest::currentDataTag());
        name.replace(QLatin1String(", "), QLatin1String("-")).replace(u' ', u'-');
        TestSupport::saveScreenshot(shownCard.card, QStringLiteral("search-picture-card-") + name);
    }
    // Dark mode is set again at the end, whatever theme the row used.
    ThemeManager::shared().setIsDarkMode(true);
}

ZELMIO_TEST_MAIN(SearchResultCardTest)
#include "tst_searchresultcard.moc"
