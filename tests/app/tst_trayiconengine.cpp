// The tray's picture is worked out when it is first drawn, not when the tray icon is built, and
// then it is the clipboard picture at the size asked for.
#include "app/StatusItem.h"
#include "app/TrayIconEngine.h"
#include "support/TestMain.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTemporaryDir>

namespace {

// Pixels a viewer would see: not fully transparent.
int visiblePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    }
    return count;
}

} // namespace

class TrayIconEngineTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nothingIsMadeUntilTheIconIsUsed();
    void thePictureIsDrawnAtEachTraySize_data();
    void thePictureIsDrawnAtEachTraySize();
    void paintingDrawsThePicture();
    void aTrayIconBuiltWithItStillShowsAPicture();
    void aThemedIconIsPreferredAndKeepsItsName();
    void withoutAThemedIconTheApplicationsOwnIconIsDrawn();
};

void TrayIconEngineTest::nothingIsMadeUntilTheIconIsUsed()
{
    auto *engine = new TrayIconEngine;
    const QIcon icon(engine);
    QSystemTrayIcon tray(icon);
    tray.setToolTip(QStringLiteral("Zelmio"));
    QVERIFY(!icon.isNull());
    QVERIFY(!engine->isResolved());

    QVERIFY(!icon.pixmap(22).isNull());
    QVERIFY(engine->isResolved());
}

void TrayIconEngineTest::thePictureIsDrawnAtEachTraySize_data()
{
    QTest::addColumn<int>("size");
    for (int size : {16, 22, 24, 32, 48, 64})
        QTest::addRow("%d px", size) << size;
}

void TrayIconEngineTest::thePictureIsDrawnAtEachTraySize()
{
    QFETCH(int, size);
    const QIcon icon(new TrayIconEngine);
    const QImage picture = icon.pixmap(size).toImage();
    QCOMPARE(picture.size(), QSize(size, size));
    if (size == 64)
        QVERIFY(picture.save(TestSupport::TestEnvironment::screenshotDir() + QStringLiteral("/tray_icon_64.png")));
    // The picture covers a good part of its square, not a stray dot.
    QVERIFY2(visiblePixels(picture) > size * size / 10, qPrintable(QString::number(visiblePixels(picture))));
}

void TrayIconEngineTest::paintingDrawsThePicture()
{
    auto *engine = new TrayIconEngine;
    const QIcon icon(engine);
    QImage canvas(32, 32, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    icon.paint(&painter, canvas.rect());
    painter.end();
    QVERIFY(engine->isResolved());
    QVERIFY(visiblePixels(canvas) > 32 * 32 / 10);
}

void TrayIconEngineTest::aTrayIconBuiltWithItStillShowsAPicture()
{
    StatusItem item;
    const QIcon icon = item.trayIcon()->icon();
    QVERIFY(!icon.isNull());
    QVERIFY(visiblePixels(icon.pixmap(22).toImage()) > 22 * 22 / 10);
}

void TrayIconEngineTest::aThemedIconIsPreferredAndKeepsItsName()
{
    // No theme of the test machine has "edit-paste": the application's icon is drawn, and has no name.
    QCOMPARE(QIcon(new TrayIconEngine).name(), QString());

    // A desktop whose theme has it: a 22 px red square stands for the theme's picture.
    QTemporaryDir themes;
    QVERIFY(themes.isValid());
    const QString theme = themes.path() + QStringLiteral("/testtheme");
    QVERIFY(QDir().mkpath(theme + QStringLiteral("/22x22/actions")));
    QFile index(theme + QStringLiteral("/index.theme"));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=Test\nDirectories=22x22/actions\n\n"
                "[22x22/actions]\nSize=22\nType=Fixed\nContext=Actions\n");
    index.close();
    QImage red(22, 22, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(theme + QStringLiteral("/22x22/actions/edit-paste.png")));
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName(QStringLiteral("testtheme"));

    const QIcon icon(new TrayIconEngine);
    const QString name = icon.name();
    const QImage picture = icon.pixmap(22).toImage();
    QIcon::setThemeName(themeName);
    QIcon::setThemeSearchPaths(searchPaths);
    QCOMPARE(name, QStringLiteral("edit-paste"));
    QCOMPARE(picture.pixelColor(11, 11), QColor(Qt::red));
}

// The icon the package installs for the desktop entry: the blue tile around a white clipboard
// with its dark clip, not any other clipboard picture.
void TrayIconEngineTest::withoutAThemedIconTheApplicationsOwnIconIsDrawn()
{
    const QImage picture = QIcon(new TrayIconEngine).pixmap(64).toImage();
    const auto isNear = [&picture](QPoint at, QColor expected) {
        const QColor seen = picture.pixelColor(at);
        return qAbs(seen.red() - expected.red()) < 40 && qAbs(seen.green() - expected.green()) < 40
               && qAbs(seen.blue() - expected.blue()) < 40 && seen.alpha() > 200;
    };
    QVERIFY2(isNear({6, 32}, QColor(0x81, 0xa5, 0xf5)), "the tile at the left edge");
    QVERIFY2(isNear({17, 50}, Qt::white), "the clipboard's board");
    QVERIFY2(isNear({26, 9}, QColor(0x1e, 0x1e, 0x2e)), "the clipboard's clip");
    QVERIFY2(qAlpha(picture.pixel(0, 0)) < 60, "the tile's rounded corner");
}

ZELMIO_TEST_MAIN(TrayIconEngineTest)
#include "tst_trayiconengine.moc"
