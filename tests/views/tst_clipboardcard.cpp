/*
 * Tests ClipboardCardView on its own, outside any list. It checks which layout, badges and buttons
 * a ClipboardEntry gets, where each part sits for hit testing and which tooltip it has, what the
 * card paints with and without hover, and how tall a text or picture card is. RelativeAge's
 * wording of an entry's age is also checked, in the default locale and in others. Each slot builds
 * its cards from the CardFixtures entries at a fixed width and measures ages against fixedNow, so
 * neither text nor pixels depend on the real clock.
 */
#include "CardFixtures.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "views/components/ClipboardCardView.h"
#include "views/components/RelativeAge.h"
#include "views/components/Theme.h"

#include <QPainter>

using namespace CardFixtures;
using namespace Qt::Literals::StringLiterals;
using Target = ClipboardCardView::Target;
using UploadBadge = ClipboardCardView::UploadBadge;

namespace {

// Paints the card into an image 8 px larger each way and offset by 4 px, so parts drawn past the
// card's edge, such as the failed badge over its corner, still land inside; callers shift card
// rects by (4, 4) to match. Hover 0 is the card without the pointer and 1 the fully hovered card.
QImage render(const ClipboardCardView &card, qreal hover, const QImage *picture = nullptr)
{
    QImage image(card.size().toSize() + QSize(8, 8), QImage::Format_ARGB32_Premultiplied);
    // The dark window background around the card lets the pixel checks tell the card's own surface
    // from what lies outside it.
    image.fill(Theme::dark().windowBackground);
    QPainter painter(&image);
    painter.translate(4, 4);
    // The paint state carries the hover amount, the optional picture, fixedNow as the drawing time
    // and a last field left at 0.
    card.paint(painter, Theme::dark(), {hover, picture, fixedNow(), 0});
    return image;
}

} // namespace

class TestClipboardCard final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs an entry with the layout and badges it must get; the upload badge is an int
    // column because the enum is compared through its int value.
    void visibility_data()
    {
        QTest::addColumn<ClipboardEntry>("entry");
        QTest::addColumn<bool>("imageLayout");
        QTest::addColumn<int>("uploadBadge");
        QTest::addColumn<bool>("thumbnailBadge");
        QTest::addColumn<bool>("downloadBadge");
        QTest::addColumn<QString>("bookmark");

        // The rows show the precedence: Uploading wins over Failed, either upload badge hides the
        // thumbnail badge, and only image entries can show thumbnail or download badges.
        const auto text = textEntry(u"1"_s, u"hello"_s);
        QTest::newRow("text") << text << false << int(UploadBadge::None) << false << false << u"♡"_s;

        auto url = textEntry(u"2"_s, u"https://example.org/a"_s);
        // Content types "url" and "file" both keep the text layout; only the image fixture gets
        // the image layout here.
        url.contentType = u"url"_s;
        QTest::newRow("url uses the text layout") << url << false << int(UploadBadge::None) << false
                                                  << false << u"♡"_s;

        auto other = textEntry(u"3"_s, u"x"_s);
        other.contentType = u"file"_s;
        QTest::newRow("any other type uses the text layout")
            << other << false << int(UploadBadge::None) << false << false << u"♡"_s;

        const auto image = imageEntry(u"4"_s, u"/x.png"_s);
        QTest::newRow("image") << image << true << int(UploadBadge::None) << false << false << u"♡"_s;

        auto uploading = image;
        uploading.isUploading = true;
        uploading.isThumbnail = true;
        QTest::newRow("uploading hides the thumbnail badge")
            << uploading << true << int(UploadBadge::Uploading) << false << false << u"♡"_s;

        auto both = uploading;
        both.uploadFailed = true;
        QTest::newRow("uploading and failed: uploading only")
            << both << true << int(UploadBadge::Uploading) << false << false << u"♡"_s;

        auto failed = text;
        failed.uploadFailed = true;
        QTest::newRow("failed draft") << failed << false << int(UploadBadge::Failed) << false << false
                                      << u"♡"_s;

        auto failedThumb = image;
        failedThumb.uploadFailed = true;
        failedThumb.isThumbnail = true;
        QTest::newRow("failed image hides the thumbnail badge")
            << failedThumb << true << int(UploadBadge::Failed) << false << false << u"♡"_s;

        auto thumbnail = image;
        thumbnail.isThumbnail = true;
        QTest::newRow("thumbnail") << thumbnail << true << int(UploadBadge::None) << true << false
                                   << u"♡"_s;

        auto textThumbnail = text;
        textThumbnail.isThumbnail = true;
        QTest::newRow("a text never shows the thumbnail badge")
            << textThumbnail << false << int(UploadBadge::None) << false << false << u"♡"_s;

        auto downloading = thumbnail;
        downloading.isDownloadingOriginal = true;
        QTest::newRow("downloading") << downloading << true << int(UploadBadge::None) << true << true
                                     << u"♡"_s;

        auto bookmarked = text;
        bookmarked.isBookmarked = true;
        // A bookmarked entry swaps the outline heart for the filled one.
        QTest::newRow("bookmarked") << bookmarked << false << int(UploadBadge::None) << false << false
                                    << u"❤"_s;
    }

    void visibility()
    {
        QFETCH(ClipboardEntry, entry);
        QFETCH(bool, imageLayout);
        QFETCH(int, uploadBadge);
        QFETCH(bool, thumbnailBadge);
        QFETCH(bool, downloadBadge);
        QFETCH(QString, bookmark);

        // At width 400 a picture card has 376 px inside its 24 px of padding.
        const ClipboardCardView card(entry, 400);
        QCOMPARE(ClipboardCardView::isImage(entry), imageLayout);
        QCOMPARE(int(card.uploadBadge()), uploadBadge);
        QCOMPARE(card.showsThumbnailBadge(), thumbnailBadge);
        QCOMPARE(card.showsDownloadBadge(), downloadBadge);
        QCOMPARE(card.bookmarkLabel(), bookmark);
        // Image cards view, every other card edits; delete and bookmark are always there.
        QCOMPARE(card.rectOf(Target::ViewImage).isEmpty(), !imageLayout);
        QCOMPARE(card.rectOf(Target::Edit).isEmpty(), imageLayout);
        QVERIFY(!card.rectOf(Target::Delete).isEmpty());
        QVERIFY(!card.rectOf(Target::ToggleBookmark).isEmpty());
        // Retry has a rect only while the badge is Failed, so an entry that is both uploading and
        // failed offers no retry button.
        QCOMPARE(card.rectOf(Target::Retry).isEmpty(), uploadBadge != int(UploadBadge::Failed));
        // A text card is 34 px of text frame plus 12 px padding; an image card 100 + 24 until
        // its picture says otherwise.
        QCOMPARE(card.size().height(), imageLayout ? 124.0 : 58.0);
    }

    // A failed text entry is used because it has every clickable part a text card can show at
    // once: edit, delete, bookmark and retry.
    void hitTestingRoutesEachPart()
    {
        auto entry = textEntry(u"1"_s, u"hello"_s);
        entry.uploadFailed = true;
        const ClipboardCardView card(entry, 400);
        for (const Target target : {Target::Edit, Target::Delete, Target::ToggleBookmark, Target::Retry}) {
            const QRectF rect = card.rectOf(target);
            QCOMPARE(card.hitTest(rect.center()), target);
        }
        // (200, 20) lies inside the card and clear of every button, so it lands on the body; x =
        // -1 is just left of the card and hits nothing.
        QCOMPARE(card.hitTest({200, 20}), Target::Body);
        QCOMPARE(card.hitTest({-1, 40}), Target::None);
        // The failed badge overlaps the corner by 4 px and takes the click there too.
        QCOMPARE(card.hitTest({-3, -3}), Target::Retry);
        // Tooltips depend on the target alone; the body has none, so hovering it shows no tip.
        QCOMPARE(ClipboardCardView::toolTip(Target::Retry), u"Click to Retry Upload"_s);
        QCOMPARE(ClipboardCardView::toolTip(Target::Edit), u"Edit"_s);
        QCOMPARE(ClipboardCardView::toolTip(Target::ViewImage), u"View Image"_s);
        QCOMPARE(ClipboardCardView::toolTip(Target::Delete), u"Delete"_s);
        QCOMPARE(ClipboardCardView::toolTip(Target::ToggleBookmark), u"Toggle Bookmark"_s);
        QVERIFY(ClipboardCardView::toolTip(Target::Body).isEmpty());
    }

    void downloadBadgeCoversTheButtons()
    {
        // No display data at all: the badge test must not depend on a picture being there.
        auto entry = imageEntry(u"1"_s, std::nullopt);
        entry.isDownloadingOriginal = true;
        const ClipboardCardView card(entry, 400);
        // Drawn over the bookmark button, the badge has no action: the click copies.
        QCOMPARE(card.hitTest(card.rectOf(Target::ToggleBookmark).center()), Target::Body);
    }

    void hoverShowsChipAndButtonsOnly()
    {
        auto entry = textEntry(u"1"_s, u"hello"_s);
        entry.isBookmarked = true;
        const ClipboardCardView card(entry, 400);
        const QImage outside = render(card, 0);
        const QImage hovered = render(card, 1);
        // The heart's rect is shifted by the same (4, 4) that render adds around the card.
        const QRect heart = card.rectOf(Target::ToggleBookmark).translated(4, 4).toAlignedRect();
        // The bookmarked heart is drawn in the danger colour only while hovered.
        QVERIFY(!TestSupport::containsColor(outside, Theme::dark().danger, 30, heart));
        QVERIFY(TestSupport::containsColor(hovered, Theme::dark().danger, 30, heart));
        // Hovered: the hover surface and the accent border; outside: the surface.
        QCOMPARE(TestSupport::pixelAt(outside, {200, 30}), Theme::dark().surface);
        QCOMPARE(TestSupport::pixelAt(hovered, {200, 30}), Theme::dark().hoverSurface);
        // Rows 4 and 5 of the image are the card's top edge, since render places the card 4 px
        // down, so the accent border must appear there.
        QVERIFY(TestSupport::containsColor(hovered, Theme::dark().accent, 20, QRect(150, 4, 50, 2)));
    }

    void uploadBadgesStayVisibleOutsideTheCard()
    {
        auto entry = textEntry(u"1"_s, u"hello"_s);
        entry.uploadFailed = true;
        const ClipboardCardView card(entry, 400);
        const QImage outside = render(card, 0);
        const QRect badge = card.rectOf(Target::Retry).translated(4, 4).toAlignedRect();
        // Even at hover 0 the failed badge's white mark is drawn, within a tolerance of 40.
        QVERIFY(TestSupport::containsColor(outside, Qt::white, 40, badge));
    }

    void emptyTextStillHasItsHeight()
    {
        auto entry = textEntry(u"1"_s, QString());
        // Resetting the content leaves no text at all, not just an empty one.
        entry.content.reset();
        const ClipboardCardView card(entry, 300);
        // An entry with no content still gets the text layout's 58 px at width 300, and a point at
        // y = 29 is still the body.
        QCOMPARE(card.size().height(), 34.0 + 24);
        QCOMPARE(card.hitTest({150, 29}), Target::Body);
    }

    void pictureHeightFollowsItsAspect()
    {
        const auto entry = imageEntry(u"1"_s, u"x"_s);
        // A wide picture at 400 px (376 inside the padding) is 376 * 50 / 800 = 23.5 px tall;
        // a tall one stops at 100.
        QCOMPARE(ClipboardCardView::heightFor(entry, 400, QSize(800, 50)), 23.5 + 24);
        // The tall picture would be 376 * 800 / 50 = 6016 px, so the 100 px cap applies: 100 + 24
        // = 124.
        QCOMPARE(ClipboardCardView::heightFor(entry, 400, QSize(50, 800)), 124.0);
        // With no known picture size the card reserves the full 100 px, the same height visibility
        // expects.
        QCOMPARE(ClipboardCardView::heightFor(entry, 400, std::nullopt), 124.0);
    }

    void ageText_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("expected");
        // Values fall to the unit below: 359 s is "5 min.", 26 h "1 day", 15 days "2 wk.", 70 days
        // "2 mo." and 800 days "2 yr.".
        QTest::newRow("seconds") << qint64(12) << u"12 sec. ago"_s;
        QTest::newRow("minutes") << qint64(5 * 60 + 59) << u"5 min. ago"_s;
        QTest::newRow("hours") << qint64(2 * 3600) << u"2 hr. ago"_s;
        QTest::newRow("one day") << qint64(26 * 3600) << u"1 day ago"_s;
        QTest::newRow("days") << qint64(3 * 86400) << u"3 days ago"_s;
        QTest::newRow("weeks") << qint64(15 * 86400) << u"2 wk. ago"_s;
        QTest::newRow("months") << qint64(70 * 86400) << u"2 mo. ago"_s;
        QTest::newRow("years") << qint64(800 * 86400) << u"2 yr. ago"_s;
        // A negative age is a time after the clock, worded forward: 180 s ahead reads "in 3 min.".
        QTest::newRow("ahead of the clock") << qint64(-180) << u"in 3 min."_s;
    }

    void ageText()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, expected);
        // addSecs with the negated value puts the timestamp secondsAgo before fixedNow.
        QCOMPARE(RelativeAge::text(fixedNow().addSecs(-secondsAgo), fixedNow()), expected);
    }

    // The chip speaks the user's language, in the formatter's short style.
    void ageInTheUserLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("expected");
        QTest::newRow("English") << u"en_US"_s << qint64(5 * 60) << u"5 min. ago"_s;
        QTest::newRow("German") << u"de_DE"_s << qint64(5 * 60) << u"vor 5 Min."_s;
        // French puts a no-break space between the number and its unit, and the comparison is
        // exact, so the expected text must use U+00A0.
        QTest::newRow("French days") << u"fr_FR"_s << qint64(3 * 86400) << u"il y a 3\u00A0j"_s;
        QTest::newRow("Chinese hours") << u"zh_CN"_s << qint64(2 * 3600) << u"2小时前"_s;
        QTest::newRow("German ahead") << u"de_DE"_s << qint64(-180) << u"in 3 Min."_s;
    }

    void ageInTheUserLocale()
    {
        QFETCH(QString, locale);
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, expected);
        // This call passes the locale explicitly; the card below has to pick it up from the
        // default instead.
        QCOMPARE(RelativeAge::text(fixedNow().addSecs(-secondsAgo), fixedNow(), QLocale(locale)), expected);

        // Cards follow the application's locale.
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        // With an age argument of 0 the entry is stamped at fixedNow, so drawing it secondsAgo
        // later shows the same age as the direct call above.
        const ClipboardCardView card(textEntry(u"1"_s, u"x"_s, 0), 300);
        const QString shown = card.ageText(fixedNow().addSecs(secondsAgo));
        // The default locale is restored before the comparison, because a failing QCOMPARE returns
        // at once and would leave later rows and slots in the wrong locale.
        QLocale::setDefault(before);
        QCOMPARE(shown, expected);
    }

    void ageIsMeasuredAtDrawTime()
    {
        const auto entry = textEntry(u"1"_s, u"x"_s, 5);
        const ClipboardCardView card(entry, 300);
        QCOMPARE(card.ageText(fixedNow()), u"5 min. ago"_s);
        // An hour later the 5-minute-old entry is 65 minutes old and reads "1 hr. ago", so the
        // card keeps its timestamp rather than a text fixed at construction.
        QCOMPARE(card.ageText(fixedNow().addSecs(3600)), u"1 hr. ago"_s);
    }
};

ZELMIO_TEST_MAIN(TestClipboardCard)
#include "tst_clipboardcard.moc"
