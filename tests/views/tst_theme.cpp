/*
 * Qt Test cases check the theme layer: hex colour parsing, the dark and light palettes, how
 * ThemeManager reads its stored flag and orders its notify, store and post steps, and how themed
 * widgets paint in each half. Data slots add rows that the matching test function reads through
 * QFETCH. Widget tests set the shared manager, paint or grab the widget, and probe pixels with
 * pixelAt and containsColor. Because tests change the shared manager and QSettings, cleanup puts
 * both back after every function.
 */
#include "core/Notifications.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "views/components/ColorHex.h"
#include "views/components/IconButton.h"
#include "views/components/LinkButton.h"
#include "views/components/PlainButton.h"
#include "views/components/PlainLabel.h"
#include "views/components/PrimaryButton.h"
#include "views/components/RoundedBox.h"
#include "views/components/RoundedPanel.h"
#include "views/components/Theme.h"
#include "views/components/ThemeManager.h"

#include <QFontMetrics>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QVBoxLayout>

using TestSupport::containsColor;
using TestSupport::pixelAt;

class TestTheme final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        // Dark is set before the key is removed because every assignment also stores the flag; in
        // the other order the key would come back.
        ThemeManager::shared().setIsDarkMode(true);
        QSettings().remove(QLatin1String(ThemeManager::kSettingsKey));
    }

    void colorFromHex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("expected");
        // Expected result for the rows with an unusable length or no usable text. The comparison
        // is on rgba(), so the result must match this alpha of 1 too, not only the colour
        // channels.
        const QColor marker = QColor::fromRgb(1, 1, 0, 1);
        // The three-digit form doubles each digit: F becomes FF, so the result is opaque white.
        QTest::newRow("three digits") << u"#FFF"_qs << QColor::fromRgb(255, 255, 255, 255);
        QTest::newRow("three digits, lower case") << u"#abc"_qs << QColor::fromRgb(0xAA, 0xBB, 0xCC);
        QTest::newRow("six digits") << u"#1E1E2E"_qs << QColor::fromRgb(0x1E, 0x1E, 0x2E);
        QTest::newRow("without number sign") << u"1E1E2E"_qs << QColor::fromRgb(0x1E, 0x1E, 0x2E);
        QTest::newRow("blanks around") << u"  #1E1E2E \n"_qs << QColor::fromRgb(0x1E, 0x1E, 0x2E);
        QTest::newRow("punctuation and symbols around")
            << u"🎨(#1E1E2E);"_qs << QColor::fromRgb(0x1E, 0x1E, 0x2E);
        // With eight digits the first pair is alpha: 80 gives alpha 128 and FF0000 gives red.
        QTest::newRow("eight digits, alpha first") << u"#80FF0000"_qs << QColor::fromRgb(255, 0, 0, 128);
        // Six characters pass the length check, but no digit is read, so the value is 0 with full
        // alpha: opaque black.
        QTest::newRow("no digit read") << u"#GGGGGG"_qs << QColor::fromRgb(0, 0, 0, 255);
        // Three characters, and reading stops at G. The digits 12 read as 0x012, and doubling each
        // digit gives red 0x00, green 0x11 = 17 and blue 0x22 = 34.
        QTest::newRow("reading stops at a non-digit") << u"#12G"_qs << QColor::fromRgb(0, 17, 34);
        QTest::newRow("inner blank kept, counts as a character")
            << u"#1E 1E2E"_qs << marker; // seven characters
        // Eight characters, and reading stops at the blank. The digits 1E read as 0x0000001E in
        // AARRGGBB, so alpha 0, red 0, green 0 and blue 0x1E.
        QTest::newRow("inner blank in eight characters")
            << u"#1E 1E2EF"_qs << QColor::fromRgb(0, 0, 0x1E, 0);
        // Six characters including the prefix, so the six-digit form applies. 1234 reads as
        // 0x001234: red 0, green 0x12, blue 0x34.
        QTest::newRow("hex prefix is skipped") << u"0x1234"_qs << QColor::fromRgb(0, 0x12, 0x34);
        QTest::newRow("five digits") << u"#12345"_qs << marker;
        QTest::newRow("empty") << QString() << marker;
        QTest::newRow("only punctuation") << u"#;#"_qs << marker;
        QTest::newRow("very long") << QString(10000, u'F') << marker;
        // The letter and its combining accent count as one character, so the length is three. Only
        // e is read, and 0x00E doubles to blue 0xEE.
        QTest::newRow("combining mark counts with its letter")
            << u"#e\u0301FF"_qs << QColor::fromRgb(0, 0, 0xEE); // 3 characters, reads "e"
    }

    void colorFromHex()
    {
        QFETCH(QString, text);
        QFETCH(QColor, expected);
        const QColor color = ::colorFromHex(text);
        // A spec other than Rgb fails the row even when the rgba values match.
        QCOMPARE(color.spec(), QColor::Rgb);
        QCOMPARE(color.rgba(), expected.rgba());
    }

    void paletteHalves()
    {
        QCOMPARE(Theme::dark().windowBackground, QColor(0x1E, 0x1E, 0x2E));
        QCOMPARE(Theme::light().windowBackground, QColor(0xFF, 0xFF, 0xFF));
        QCOMPARE(Theme::dark().accent, QColor(0x89, 0xB4, 0xFA));
        QCOMPARE(Theme::light().pressedAccent, QColor(0x42, 0xA5, 0xF5));
        // Success uses the same colour in both halves.
        QCOMPARE(Theme::dark().success, Theme::light().success);
        ThemeManager::shared().setIsDarkMode(false);
        // Theme::current() follows the shared manager, so after switching to light it returns the
        // light half.
        QCOMPARE(Theme::current().primaryText, QColor(0x21, 0x21, 0x21));
    }

    void storedFlagIsRead_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("expectedDark");
        // Only a stored boolean false selects light. A missing key, text, and the number 0 all
        // leave dark mode on.
        QTest::newRow("absent") << QVariant() << true;
        QTest::newRow("false") << QVariant(false) << false;
        QTest::newRow("true") << QVariant(true) << true;
        QTest::newRow("text") << QVariant(u"light"_qs) << true;
        QTest::newRow("number") << QVariant(0) << true;
    }

    void storedFlagIsRead()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, expectedDark);
        {
            QSettings settings;
            if (stored.isValid())
                settings.setValue(QLatin1String(ThemeManager::kSettingsKey), stored);
            else
                settings.remove(QLatin1String(ThemeManager::kSettingsKey));
        }
        // A fresh manager reads the stored flag when it is constructed.
        const ThemeManager manager;
        QCOMPARE(manager.isDarkMode(), expectedDark);
        // Reading does not write the value back.
        QCOMPARE(QSettings().contains(QLatin1String(ThemeManager::kSettingsKey)), stored.isValid());
    }

    // Every assignment, also of the value already held: notify observers, then store, then post.
    void everyAssignmentNotifiesStoresAndPosts()
    {
        ThemeManager manager;
        QStringList events;
        // Used as the context of both connections, so they end when this object is destroyed and
        // the lambdas never outlive events.
        QObject observer; // ends both connections with this test
        connect(&manager, &ThemeManager::isDarkModeChanged, &observer, [&events](bool dark) {
            const QVariant stored = QSettings().value(QLatin1String(ThemeManager::kSettingsKey));
            events << u"notify %1, stored %2"_qs.arg(int(dark)).arg(stored.toString());
        });
        connect(&Notifications::shared(), &Notifications::themeChanged, &observer, [&events] {
            const QVariant stored = QSettings().value(QLatin1String(ThemeManager::kSettingsKey));
            events << u"post, stored %1"_qs.arg(stored.toString());
        });

        manager.setIsDarkMode(false);
        manager.setIsDarkMode(false);
        manager.setIsDarkMode(true);
        // Each notify sees the value stored before that assignment (empty on the first one), and
        // each post sees the new value. The second false still produces both events.
        QCOMPARE(events, (QStringList{u"notify 0, stored "_qs, u"post, stored false"_qs,
                                      u"notify 0, stored false"_qs, u"post, stored false"_qs,
                                      u"notify 1, stored false"_qs, u"post, stored true"_qs}));
        QCOMPARE(manager.isDarkMode(), true);
        // A new manager reads back what the last assignment stored.
        QCOMPARE(ThemeManager(nullptr).isDarkMode(), true);
        manager.setIsDarkMode(false);
        QCOMPARE(ThemeManager(nullptr).isDarkMode(), false);
    }

    void primaryButton_data() { themes(); }
    void primaryButton()
    {
        QFETCH(bool, dark);
        ThemeManager::shared().setIsDarkMode(dark);
        const Theme theme = Theme::current();
        PrimaryButton button(u"Log In"_qs);
        button.resize(button.sizeHint());
        // The label 14 px semibold, padded 16 left and right and 8 above and below.
        QCOMPARE(button.font().pixelSize(), 14);
        QCOMPARE(button.font().weight(), QFont::DemiBold);
        // Worked size: the label's advance plus 2 × 16 wide and its height plus 2 × 8 tall. The
        // sizeHint must equal exactly this.
        const QFontMetrics label(Theme::font(14, QFont::DemiBold));
        QCOMPARE(button.sizeHint(), QSize(label.horizontalAdvance(u"Log In"_qs) + 2 * 16, label.height() + 2 * 8));

        const QImage idle = saveScreenshot(&button, dark, u"primary"_qs);
        // x = 4 at mid-height lies inside the fill, away from the rounded corners.
        QCOMPARE(pixelAt(idle, {4, idle.height() / 2}), theme.accent);
        QVERIFY(containsColor(idle, theme.windowBackground));
        // Rounded corners: the very corner pixel is not fully the fill.
        QVERIFY(pixelAt(idle, {0, 0}) != theme.accent);

        button.setDown(true);
        const QImage pressed = saveScreenshot(&button, dark, u"primary_pressed"_qs);
        QCOMPARE(pixelAt(pressed, {4, pressed.height() / 2}), theme.pressedAccent);
        // When pressed, no pixel keeps the idle accent.
        QVERIFY(!containsColor(pressed, theme.accent, 0));
    }

    void linkButton_data() { themes(); }
    void linkButton()
    {
        QFETCH(bool, dark);
        ThemeManager::shared().setIsDarkMode(dark);
        const Theme theme = Theme::current();
        LinkButton button(u"Forgot? IIII"_qs);
        button.resize(button.sizeHint());
        QCOMPARE(button.font().pixelSize(), 12);

        // The idle link is drawn in the accent colour, and only the pressed one in pressedAccent.
        const QImage idle = saveScreenshot(&button, dark, u"link"_qs);
        QVERIFY(containsColor(idle, theme.accent, 2));
        QVERIFY(!containsColor(idle, theme.pressedAccent, 2));
        button.setDown(true);
        const QImage pressed = saveScreenshot(&button, dark, u"link_pressed"_qs);
        QVERIFY(containsColor(pressed, theme.pressedAccent, 2));
        QVERIFY(!containsColor(pressed, theme.accent, 2));
    }

    void iconButton_data() { themes(); }
    void iconButton()
    {
        QFETCH(bool, dark);
        ThemeManager::shared().setIsDarkMode(dark);
        const Theme theme = Theme::current();
        IconButton button(u"M"_qs, 26, 32); // a big glyph: its stems hold exact pixels
        // The last argument sets the button's square side, 32 px.
        QCOMPARE(button.size(), QSize(32, 32));

        const QImage idle = saveScreenshot(&button, dark, u"icon"_qs);
        QVERIFY(containsColor(idle, theme.secondaryText, 2));
        // (4, 4) is a corner spot clear of the glyph, so it shows the background, not the glyph.
        QVERIFY(pixelAt(idle, {4, 4}) != theme.hoverSurface); // clear while idle
        button.setDown(true);
        const QImage pressed = saveScreenshot(&button, dark, u"icon_pressed"_qs);
        // Pressing fills the background with hoverSurface and turns the glyph from secondaryText
        // to accent.
        QCOMPARE(pixelAt(pressed, {4, 4}), theme.hoverSurface);
        QVERIFY(containsColor(pressed, theme.accent, 2));
        QVERIFY(!containsColor(pressed, theme.secondaryText, 2));
    }

    // A button drawn before a theme change is drawn with the other half afterwards.
    void buttonsFollowTheTheme()
    {
        ThemeManager::shared().setIsDarkMode(true);
        PrimaryButton button(u"Go"_qs);
        button.resize(button.sizeHint());
        // The same button is grabbed again after the switch, with no new widget, so the repaint
        // must pick up the light accent by itself.
        QCOMPARE(pixelAt(button.grab().toImage(), {4, 10}), Theme::dark().accent);
        ThemeManager::shared().setIsDarkMode(false);
        QCOMPARE(pixelAt(button.grab().toImage(), {4, 10}), Theme::light().accent);
    }

    // Widgets given theme roles, and those given none, take the other half on a change by
    // themselves - also inside a window that was never shown.
    void coloursFollowTheTheme()
    {
        ThemeManager::shared().setIsDarkMode(true);
        QWidget window;
        // The third argument gives the label a theme role; the label below gets {} and falls back
        // to primaryText.
        QLabel *caption = plainLabel(u"caption"_qs, Theme::font(12), &Theme::secondaryText, &window);
        QLabel *unstyled = plainLabel(u"body"_qs, Theme::font(12), {}, &window);
        auto *panel = new RoundedPanel(4, &window);
        // The fill is danger at alpha 0.1 and the border is plain danger. Both must be taken again
        // from the new half.
        panel->setColors(ThemeColor(&Theme::danger, 0.1), &Theme::danger);
        QCOMPARE(QApplication::palette().color(QPalette::Window), Theme::dark().windowBackground);

        ThemeManager::shared().setIsDarkMode(false);

        const Theme light = Theme::light();
        // The application palette changes along with the widgets.
        QCOMPARE(QApplication::palette().color(QPalette::Window), light.windowBackground);
        QCOMPARE(caption->palette().color(QPalette::WindowText), light.secondaryText);
        QCOMPARE(unstyled->palette().color(QPalette::WindowText), light.primaryText);
        QCOMPARE(window.palette().color(QPalette::Window), light.windowBackground);
        QCOMPARE(panel->border(), light.danger);
        // Expected fill: light danger with alpha 0.1, the same factor given to ThemeColor above.
        QColor tint = light.danger;
        tint.setAlphaF(0.1f);
        QCOMPARE(panel->fill(), tint);
        // A plain label keeps PlainText format.
        QCOMPARE(caption->textFormat(), Qt::PlainText);
    }

    // A click on the face's label presses the button underneath it.
    void plainButtonTakesClicksOnItsFace()
    {
        PlainButton button;
        auto *face = new QHBoxLayout(&button);
        face->setContentsMargins(20, 12, 20, 12);
        // adopt returns the label it was given, so the label can be added to the layout directly.
        QLabel *label = button.adopt(new QLabel(u"Continue"_qs, &button));
        face->addWidget(label);
        button.resize(button.sizeHint());
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QSignalSpy clicked(&button, &PlainButton::clicked);
        // The click lands on the label's centre, yet the button must emit clicked exactly once.
        QTest::mouseClick(&button, Qt::LeftButton, {}, label->geometry().center());
        QCOMPARE(clicked.count(), 1);
        // The horizontal margins are 20 + 20 = 40, so the button is at least that much wider than
        // the label.
        QVERIFY(button.sizeHint().width() >= 40 + label->sizeHint().width());
    }

    void roundedBox_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<qreal>("shadowOpacity");
        QTest::newRow("dark, no shadow") << true << 0.0;
        QTest::newRow("light, no shadow") << false << 0.0;
        QTest::newRow("dark, shadow") << true << 0.4;
        // The shadow rows use different opacities; the margin depends only on whether the opacity
        // is above zero.
        QTest::newRow("light, shadow") << false << 0.5;
    }

    void roundedBox()
    {
        QFETCH(bool, dark);
        QFETCH(qreal, shadowOpacity);
        ThemeManager::shared().setIsDarkMode(dark);
        const Theme theme = Theme::current();
        QWidget window;
        RoundedBox::prepareWindow(&window);
        auto *box = new RoundedBox({.shadowOpacity = shadowOpacity}, &window);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(box);
        // Worked example: a 200 × 120 box with a shadow gets a margin of 20, so the window is 240
        // × 160; without a shadow it is 200 × 120.
        window.resize(RoundedBox::outerSize({200, 120}, box->style()));
        const int margin = RoundedBox::shadowMargin(box->style());
        QCOMPARE(margin, shadowOpacity > 0 ? 20 : 0);
        QCOMPARE(window.size(), QSize(200 + 2 * margin, 120 + 2 * margin));

        const QImage image = TestSupport::saveScreenshot(
            &window, u"component_roundedbox_%1_%2"_qs.arg(dark ? u"dark"_qs : u"light"_qs)
                         .arg(shadowOpacity > 0 ? u"shadow"_qs : u"plain"_qs));
        const QPoint boxTopLeft(margin, margin);
        // (100, 60) is the box centre; (100, 0) and (0, 60) lie on the top and left border lines;
        // (100, 1) is just inside the top border.
        QCOMPARE(pixelAt(image, boxTopLeft + QPoint(100, 60)), theme.windowBackground);
        QCOMPARE(pixelAt(image, boxTopLeft + QPoint(100, 0)), theme.border);
        QCOMPARE(pixelAt(image, boxTopLeft + QPoint(0, 60)), theme.border);
        QCOMPARE(pixelAt(image, boxTopLeft + QPoint(100, 1)), theme.windowBackground);
        // Outside the round corner the window stays clear.
        QCOMPARE(pixelAt(image, boxTopLeft).alpha() < 255, true);
        if (shadowOpacity > 0) {
            const QColor nearBox = pixelAt(image, {margin - 2, margin + 60});
            const QColor farOut = pixelAt(image, {0, 0});
            // The shadow is pure black, varying only in alpha. Its alpha is stronger next to the
            // box than at the window corner.
            QCOMPARE(nearBox.red() + nearBox.green() + nearBox.blue(), 0);
            QVERIFY(nearBox.alpha() > 20);
            QVERIFY(farOut.alpha() < nearBox.alpha());
        } else {
            // Without a shadow the margin is 0, so (0, 0) is the box corner itself and fully
            // transparent.
            QCOMPARE(pixelAt(image, {0, 0}).alpha(), 0);
        }
    }

private:
    // Shared data rows for tests that run once per theme half.
    static void themes()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }

    static QImage saveScreenshot(QWidget *widget, bool dark, const QString &name)
    {
        // Names come out as component_<name>_dark or component_<name>_light, so each state and
        // theme gets its own file.
        return TestSupport::saveScreenshot(
            widget, u"component_%1_%2"_qs.arg(name, dark ? u"dark"_qs : u"light"_qs));
    }
};

ZELMIO_TEST_MAIN(TestTheme)
#include "tst_theme.moc"
