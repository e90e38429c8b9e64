#include "models/Bounds.h"
#include "support/BlankPicture.h"
#include "support/FakePasteboard.h"
#include "support/LogCapture.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "views/components/ModalLoop.h"
#include "views/components/ScreenFit.h"
#include "views/components/ThemeManager.h"
#include "views/ImageSavePanel.h"
#include "views/ImageViewerPanel.h"
#include "views/ImageViewerView.h"
#include "views/ImageViewerWindow.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QThreadPool>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

namespace {

QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

QImage sampleImage(int width = 300, int height = 200)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x3A, 0x7B, 0xD5));
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, QColor(0xF2, 0xB1, 0x34));
    painter.fillRect(width / 2, height / 2, width / 2, height / 2, QColor(0x2E, 0xCC, 0x71));
    return image;
}

const QByteArray kPngMagic("\x89PNG\r\n\x1a\n", 8);
const QByteArray kJpegMagic("\xFF\xD8\xFF", 3);

QPushButton *buttonWithTooltip(QWidget *root, const QString &tooltip)
{
    for (QPushButton *button : root->findChildren<QPushButton *>()) {
        if (button->toolTip() == tooltip)
            return button;
    }
    return nullptr;
}

bool showsText(QWidget *root, const QString &text)
{
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->text() == text && label->isVisibleTo(root))
            return true;
    }
    return false;
}

// Answers the save panel instead of a person: records the proposed path, picks `answer`.
struct SavePanelAnswer
{
    explicit SavePanelAnswer(std::optional<QString> answer)
    {
        ImageSavePanel::setPresenter([this, answer](QWidget *, const QString &proposed, ImageSavePanel::Completion done) {
            proposals << proposed;
            done(answer);
        });
    }
    ~SavePanelAnswer() { ImageSavePanel::setPresenter({}); }
    QStringList proposals;
};

} // namespace

class ImageViewerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void encoderFollowsTheExtension_data();
    void encoderFollowsTheExtension();
    void proposedNameCarriesTheLocalTime();
    void saveWritesTheChosenFile();
    void savePanelOpensInPicturesThenInTheLastFolder();
    void cancelledOrFailedSaveShowsNothing();
    void copyLeavesOnlyTheImage();
    void largePhotoShowsCopiesAndSaves();
    void aPictureCutShortIsNeverCopied();
    void bytesThatAreNoImage_data();
    void bytesThatAreNoImage();
    void sizeLine_data();
    void sizeLine();
    void panelRunsModallyUntilClosed();
    void screenshots_data();
    void screenshots();

private:
    QTemporaryDir m_dir;
    QByteArray m_png;
    TestSupport::FakePasteboard m_pasteboard; // "Copy" never reaches the desktop's clipboard
};

void ImageViewerTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_png = encoded(sampleImage(), "png");
}

void ImageViewerTest::encoderFollowsTheExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("jpeg");
    QTest::newRow("x.JPG") << "x.JPG" << true;
    QTest::newRow("x.jpeg") << "x.jpeg" << true;
    QTest::newRow("x.Jpeg") << "x.Jpeg" << true;
    QTest::newRow("x.png") << "x.png" << false;
    QTest::newRow("x.tiff") << "x.tiff" << false;
    QTest::newRow("no extension") << "x" << false;
    QTest::newRow("jpg only in the folder") << "photos.jpg/x" << false;
}

void ImageViewerTest::encoderFollowsTheExtension()
{
    QFETCH(QString, name);
    QFETCH(bool, jpeg);
    const std::optional<QByteArray> bytes = ImageViewerView::encodeForSaving(m_png, m_dir.filePath(name));
    QVERIFY(bytes);
    QVERIFY(bytes->startsWith(jpeg ? kJpegMagic : kPngMagic));
    if (jpeg) // quality 95, not the writer's default
        QCOMPARE(*bytes, encoded(sampleImage(), "jpeg", 95));
    QCOMPARE(QImage::fromData(*bytes).size(), QSize(300, 200));
}

void ImageViewerTest::proposedNameCarriesTheLocalTime()
{
    const QDateTime at(QDate(2026, 2, 3), QTime(9, 5, 7), Qt::LocalTime);
    QCOMPARE(ImageViewerView::proposedFileName(at), QStringLiteral("Zelmio_Image_20260203_090507.png"));

    SavePanelAnswer answer(std::nullopt);
    ImageViewerView view(m_png, QStringLiteral("Image Viewer"), m_pasteboard);
    view.setClock([at] { return at; });
    view.saveImage();
    QCOMPARE(answer.proposals.size(), 1);
    QCOMPARE(QFileInfo(answer.proposals.constFirst()).fileName(), QStringLiteral("Zelmio_Image_20260203_090507.png"));
}

void ImageViewerTest::saveWritesTheChosenFile()
{
    const QString path = m_dir.filePath(QStringLiteral("saved.JPG"));
    SavePanelAnswer answer(path);
    ImageViewerView view(m_png, QStringLiteral("Image Viewer"), m_pasteboard);
    // Long enough to be seen between two looks of the waits below: shown and hidden again within
    // one turn of the loop, the toast would never be seen at all.
    view.setToastDuration(std::chrono::milliseconds(300));
    view.saveImage();
    QFile file(path);
    QTRY_VERIFY(file.exists()); // encoded on a worker
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().startsWith(kJpegMagic)); // under the very name chosen
    QTRY_VERIFY(view.isToastShown());
    QTRY_VERIFY(!view.isToastShown());
}

void ImageViewerTest::savePanelOpensInPicturesThenInTheLastFolder()
{
    // The desktop names the Pictures folder in the user's XDG folder list.
    const QString pictures = QDir::homePath() + QStringLiteral("/Bilder");
    QVERIFY(QDir().mkpath(pictures));
    const QString userDirs = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                             + QStringLiteral("/user-dirs.dirs");
    QFile list(userDirs);
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write("XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    list.close();
    const QDateTime at(QDate(2026, 2, 3), QTime(9, 5, 7), Qt::LocalTime);
    const QString name = QStringLiteral("/Zelmio_Image_20260203_090507.png");
    ImageViewerView view(m_png, QStringLiteral("Image Viewer"), m_pasteboard);
    view.setClock([at] { return at; });
    view.setToastDuration(std::chrono::milliseconds(0));

    auto elsewhere = std::make_unique<QTemporaryDir>();
    {
        SavePanelAnswer saved(elsewhere->filePath(QStringLiteral("kept.png")));
        view.saveImage();
    }
    {
        SavePanelAnswer cancelled(std::nullopt);
        view.saveImage(); // where the last one was saved
        view.saveImage(); // a cancel changes nothing
        QCOMPARE(cancelled.proposals, QStringList(2, elsewhere->path() + name));
    }
    elsewhere.reset();
    SavePanelAnswer cancelled(std::nullopt);
    view.saveImage(); // that folder is gone: Pictures again
    QCOMPARE(cancelled.proposals, QStringList{pictures + name});
    QVERIFY(QFile::remove(userDirs));
}

void ImageViewerTest::cancelledOrFailedSaveShowsNothing()
{
    ImageViewerView view(m_png, QStringLiteral("Image Viewer"), m_pasteboard);
    {
        SavePanelAnswer cancelled(std::nullopt);
        view.saveImage();
        QCOMPARE(cancelled.proposals.size(), 1);
    }
    TestSupport::LogCapture log;
    SavePanelAnswer unwritable(m_dir.filePath(QStringLiteral("no/such/folder/x.png")));
    view.saveImage();
    // The bare line, neither mark nor tag, with the error's own description.
    QTRY_VERIFY(!log.lines().isEmpty());
    QCOMPARE(log.lines(), QStringList(QStringLiteral("Failed to save image: No such file or directory")));
    QCoreApplication::processEvents();
    QVERIFY(!view.isToastShown());
}

void ImageViewerTest::copyLeavesOnlyTheImage()
{
    TestSupport::FakePasteboard pasteboard;
    pasteboard.copyText(QStringLiteral("earlier text"));
    ImageViewerView view(m_png, QStringLiteral("Image Viewer"), pasteboard);
    view.setToastDuration(std::chrono::milliseconds(100));
    const QFuture<void> copy = view.copyImage();
    QTRY_VERIFY(copy.isFinished());
    QCOMPARE(pasteboard.writes(), (QStringList{QStringLiteral("clear"), QStringLiteral("image")}));
    QVERIFY(!pasteboard.text());
    QCOMPARE(pasteboard.image().size(), QSize(300, 200));
    QVERIFY(view.isToastShown());
    QTRY_VERIFY(!view.isToastShown());
}

// A 48 MP phone photo, past what one decode of the screen's size holds: shown scaled to the
// screen, copied as the whole picture, saved at its full size.
void ImageViewerTest::largePhotoShowsCopiesAndSaves()
{
    const QByteArray photo = TestSupport::blankPicture({8000, 6000}, "JPEG");
    TestSupport::FakePasteboard pasteboard;
    const QString path = m_dir.filePath(QStringLiteral("photo.jpg"));
    SavePanelAnswer answer(path);
    ImageViewerView view(photo, QStringLiteral("Image Viewer"), pasteboard);
    view.setToastDuration(std::chrono::milliseconds(0));
    view.show();
    QVERIFY(!showsText(&view, QStringLiteral("Unable to load image")));
    QVERIFY(ImageViewerView::sizeLine(photo)->startsWith(QStringLiteral("8000 \u00D7 6000 \u2022 ")));

    view.copyImage();
    QTRY_COMPARE(pasteboard.writes(), (QStringList{QStringLiteral("clear"), QStringLiteral("image")}));
    QTRY_COMPARE(pasteboard.image().size(), QSize(8000, 6000));

    view.saveImage();
    QTRY_VERIFY(QFile::exists(path));
    QTRY_COMPARE(QImageReader(path).size(), QSize(8000, 6000));
}

// A sound header over pixels that end too soon (a download or a file cut short): the viewer says
// it cannot load the picture, and its copy leaves the user's clipboard as it was.
void ImageViewerTest::aPictureCutShortIsNeverCopied()
{
    QByteArray whole = m_png;
    const QByteArray cut = whole.left(whole.size() / 2);
    TestSupport::FakePasteboard pasteboard;
    pasteboard.copyText(QStringLiteral("kept"));
    ImageViewerView view(cut, QStringLiteral("Image Viewer"), pasteboard);
    view.show();
    QVERIFY(showsText(&view, QStringLiteral("Unable to load image")));
    const QFuture<void> copy = view.copyImage();
    QTRY_VERIFY(copy.isFinished());
    QVERIFY(pasteboard.writes().isEmpty());
    QCOMPARE(pasteboard.text(), QStringLiteral("kept"));
    QVERIFY(!view.isToastShown());
}

void ImageViewerTest::bytesThatAreNoImage_data()
{
    QTest::addColumn<QByteArray>("notAnImage");
    QTest::newRow("HTML") << QByteArray("<html>not an image</html>");
    // A valid picture one pixel wider than every decode of the app takes: the header says so
    // before anything is decoded.
    QTest::newRow("a picture past the side bound") << TestSupport::blankPicture({Bounds::kMaxImageSide + 1, 1});
}

void ImageViewerTest::bytesThatAreNoImage()
{
    QFETCH(QByteArray, notAnImage);
    TestSupport::FakePasteboard pasteboard;
    pasteboard.copyText(QStringLiteral("kept"));
    SavePanelAnswer answer(m_dir.filePath(QStringLiteral("never.png")));
    ImageViewerView view(notAnImage, QStringLiteral("Image Viewer"), pasteboard);
    view.show();
    QVERIFY(showsText(&view, QStringLiteral("Unable to load image")));
    QVERIFY(!ImageViewerView::sizeLine(notAnImage));
    for (QLabel *label : view.findChildren<QLabel *>())
        QVERIFY2(!label->text().contains(u'\u00D7'), qPrintable(label->text()));

    const QFuture<void> copy = view.copyImage();
    QTRY_VERIFY(copy.isFinished());
    QVERIFY(pasteboard.writes().isEmpty());
    QCOMPARE(pasteboard.text(), QStringLiteral("kept"));
    view.saveImage(); // the panel opens, but nothing is written
    QThreadPool::globalInstance()->waitForDone(); // the worker that would encode it
    QCoreApplication::processEvents();
    QCOMPARE(answer.proposals.size(), 1);
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("never.png"))));
    QVERIFY(!view.isToastShown());
}

void ImageViewerTest::sizeLine_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("zero") << qint64(0) << "Zero KB";
    QTest::newRow("one") << qint64(1) << "1 byte";
    QTest::newRow("bytes") << qint64(999) << "999 bytes";
    QTest::newRow("kilobytes") << qint64(12345) << "12 KB";
    QTest::newRow("megabytes") << qint64(3456789) << "3.5 MB";
    QTest::newRow("gigabytes") << qint64(1234567890) << "1.23 GB";
}

void ImageViewerTest::sizeLine()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, shown);
    QCOMPARE(ImageViewerView::formatByteCount(bytes), shown);
    QCOMPARE(ImageViewerView::sizeLine(m_png),
             QStringLiteral("300 \u00D7 200 \u2022 ") + ImageViewerView::formatByteCount(m_png.size()));
}

void ImageViewerTest::panelRunsModallyUntilClosed()
{
    QPointer<ImageViewerPanel> seen;
    bool found = false;
    QSize size;
    QSize minimum;
    bool blocksTheOthers = false;
    // Looks for the panel from inside its modal loop, then closes it with its own button.
    QTimer closer;
    closer.setInterval(10);
    connect(&closer, &QTimer::timeout, this, [&] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *panel = qobject_cast<ImageViewerPanel *>(window); panel && panel->isVisible())
                seen = panel;
        }
        if (!seen)
            return;
        closer.stop();
        found = true;
        size = seen->size();
        minimum = seen->minimumSize();
        QVERIFY(seen->windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(ModalLoop::depth(), 1);
        // The popup and the other windows take no input while the viewer is open: a click on
        // them could open a second panel whose loop this one's close button would end.
        blocksTheOthers = QApplication::activeModalWidget() == seen.data();
        QTest::mouseClick(buttonWithTooltip(seen, QStringLiteral("Close (Esc)")), Qt::LeftButton);
    });
    closer.start();
    showImageViewer(m_png, QStringLiteral("Image Viewer"), m_pasteboard);
    QCOMPARE(ModalLoop::depth(), 0); // returns at once; the panel opens on the next turn
    QTRY_VERIFY(found);
    QVERIFY(blocksTheOthers);
    QTRY_VERIFY(!seen); // closed and deleted once its loop ended
    QCOMPARE(ModalLoop::depth(), 0);
    // The box and its shadow margin, as far as the screen (800 wide offscreen) has room.
    QCOMPARE(size, ScreenFit::bounded(QSize(800 + 40, 600 + 40)));
    QCOMPARE(minimum, QSize(400 + 40, 300 + 40));
}

void ImageViewerTest::screenshots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("image");
    QTest::newRow("dark") << true << true;
    QTest::newRow("light") << false << true;
    QTest::newRow("dark, no image") << true << false;
    QTest::newRow("light, no image") << false << false;
}

void ImageViewerTest::screenshots()
{
    QFETCH(bool, dark);
    QFETCH(bool, image);
    ThemeManager::shared().setIsDarkMode(dark);
    TestSupport::FakePasteboard pasteboard;
    ImageViewerView view(image ? m_png : QByteArray("garbage"), QStringLiteral("Image Viewer"), pasteboard);
    view.resize(840, 640);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    if (image) {
        const QFuture<void> copy = view.copyImage(); // with its toast
        QTRY_VERIFY(copy.isFinished());
    }
    const QString name = QLatin1String(image ? "image_viewer_" : "image_viewer_unloadable_")
                         + QLatin1String(dark ? "dark" : "light");
    const QImage shot = TestSupport::saveScreenshot(&view, name);
    QVERIFY(TestSupport::containsColor(shot, dark ? QColor(0x2A, 0x2A, 0x3C) : QColor(0xF5, 0xF5, 0xF5)));
    if (image)
        QVERIFY(TestSupport::containsColor(shot, QColor(0xF2, 0xB1, 0x34), 10));
}

ZELMIO_TEST_MAIN(ImageViewerTest)
#include "tst_imageviewer.moc"
