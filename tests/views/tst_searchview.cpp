/*
 * Exercises SearchView and SearchResultCard against a local DevService. initTestCase starts that
 * service, points the shared config at it, signs in as a new account and uploads 47 text items
 * that every query test searches. Each test builds its own view through makeView. makeView records
 * each entry handed to the selection callback in m_selected and shortens the toast to 50 ms. init
 * clears that list and the service's recorded requests, so a test reads only its own queries
 * through lastRequest. Layout tests show widgets, let the event loop run, then sample pixels from
 * grabbed images or compare mapped positions.
 */
#include "core/AppConfig.h"
#include "DevService.h"
#include "platform/Pasteboard.h"
#include "services/APIError.h"
#include "services/APIService.h"
#include "services/AuthService.h"
#include "services/ClipboardWatcher.h"
#include "support/Await.h"
#include "support/ClipboardRead.h"
#include "support/LogCapture.h"
#include "support/MemorySecretStore.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "views/components/RelativeAge.h"
#include "views/components/RoundedBox.h"
#include "views/components/SpinnerView.h"
#include "views/components/Theme.h"
#include "views/components/ThemeManager.h"
#include "views/components/ToastCapsule.h"
#include "views/SearchResultCard.h"
#include "views/SearchView.h"

#include <QBuffer>
#include <QScrollBar>
#include <QScrollArea>
#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using TestSupport::await;

namespace {

// Encodes a solid-colour PNG of the given size as base64 Latin-1 text, the form displayImageData
// holds; the QBuffer writes into bytes, so the image is saved before bytes is encoded.
QString pngBase64(const QColor &color, const QSize &size = QSize(40, 30))
{
    // RGB32 has no alpha channel and PNG is lossless, so each pixel decodes back to exactly the
    // fill colour the tests compare against.
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace

class SearchViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void emptyQueryDoesNothing();
    void pagesOfTwenty();
    void queryValuesAreEncoded();
    void failureAndNoResults();
    void loadMoreKeepsTheQueryOfItsResults();
    void newerSearchWins();
    void clearBringsBackThePrompt();
    void copiesText();
    void copiesImageAndRefusesUndecodable();
    void toastIsTheOutlinedCapsule();
    void imageResultsFitTheCard_data();
    void imageResultsFitTheCard();
    void resultPicturesArriveDecodedAtTheHeightShown_data();
    void resultPicturesArriveDecodedAtTheHeightShown();
    void textResultsShowThreeLinesAtMost_data();
    void textResultsShowThreeLinesAtMost();
    void queryFieldHasRoundedCorners();
    void hoverFollowsThePointerWhileScrolling();
    void searchingShowsASpinnerBesideItsText();
    void screenshots();
    void rowsSitTwentyInsideTheBox();
    void aResultsAgeIsAsOfItsDrawing();

private:
    // Gives every test a fresh view wired to the shared services, so no results, paging or toast
    // state carries over between tests.
    std::unique_ptr<SearchView> makeView();

    DevService m_service;
    TestSupport::MemorySecretStore &m_secrets = TestSupport::memoryKeyring();
    // Every entry passed to the view's selection callback, in order; init empties it so each test
    // counts only its own selections.
    QList<ClipboardEntry> m_selected;
};

void SearchViewTest::initTestCase()
{
    // The suite stops here unless start returns non-zero; every later request goes to this
    // service's base URL.
    QVERIFY(m_service.start() != 0);
    TestSupport::services().config().setApiBaseUrl(m_service.apiBaseUrl());
    // The stored token is loaded first and then replaced by one issued for a freshly created
    // account, so the uploads below run as that account.
    await(TestSupport::services().auth().loadToken());
    DevStore::Account &account = m_service.store().createAccount(QStringLiteral("s@example.com"), QStringLiteral("pw"));
    TestSupport::services().auth().saveToken(m_service.store().issueToken(account.id));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The 45 matches for "meeting" make pages of 20, 20 and 5. Each item is 60 s older than the
    // one before, so the item with i = 3 is three minutes old.
    for (int i = 0; i < 45; ++i) {
        await(TestSupport::services().api().uploadTextItem(QStringLiteral("meeting note %1").arg(i), QStringLiteral("text"),
                                                  QStringLiteral("dev-1"), now.addSecs(-60 * i)));
    }
    // The '+', '&' and '=' give queryValuesAreEncoded text that must be percent-encoded to match.
    await(TestSupport::services().api().uploadTextItem(QStringLiteral("C++ & co = fun"), QStringLiteral("text"),
                                              QStringLiteral("dev-1"), now));
    // The only item containing "shopping". It is two days old, and its five lines are the content
    // the three-line cut is tested with.
    await(TestSupport::services().api().uploadTextItem(QStringLiteral("shopping list\nmilk\neggs\nbread\nbutter"),
                                              QStringLiteral("text"), QStringLiteral("dev-1"), now.addDays(-2)));
}

void SearchViewTest::init()
{
    m_selected.clear();
    m_service.itemRoutes().clearRequests();
}

std::unique_ptr<SearchView> SearchViewTest::makeView()
{
    auto view = std::make_unique<SearchView>(TestSupport::services(), [this](const ClipboardEntry &entry) { m_selected << entry; });
    view->setToastDuration(std::chrono::milliseconds(50));
    return view;
}

// With empty text the search action is disabled and search() returns without sending a request.
// Three spaces enable it and are sent unchanged, each space as %20.
void SearchViewTest::emptyQueryDoesNothing()
{
    const auto view = makeView();
    QVERIFY(!view->isSearchEnabled());
    QCOMPARE(view->statusText(), QStringLiteral("Click Search button to search"));
    await(view->search());
    QVERIFY(!view->hasSearched());
    QVERIFY(m_service.itemRoutes().requests().isEmpty());

    view->setSearchText(QStringLiteral("   "));
    QVERIFY(view->isSearchEnabled());
    await(view->search());
    QVERIFY(view->hasSearched()); // blanks are a query, sent as they are
    QVERIFY(m_service.itemRoutes().lastRequest().query.contains(QLatin1String("search=%20%20%20")));
}

// Walks the 45 meeting notes through three pages: 20, then 40, then 45 results. Load More shows
// only while hasMore holds and no request of its own is running.
void SearchViewTest::pagesOfTwenty()
{
    const auto view = makeView();
    view->setSearchText(QStringLiteral("meeting"));
    await(view->search());
    QCOMPARE(view->results().size(), 20);
    QVERIFY(view->hasMore());
    QVERIFY(view->isLoadMoreShown());
    QCOMPARE(view->statusText(), QString());
    QVERIFY(m_service.itemRoutes().lastRequest().query.startsWith(QLatin1String("page=1&page_size=20&search=meeting")));

    // The task is kept rather than awaited, so the view's state can be read while the page-2
    // request is still in flight.
    QCoro::Task<void> second = view->loadMore();
    QVERIFY(view->isSearching());
    QVERIFY(!view->isLoadMoreShown()); // hidden while its own request runs
    await(std::move(second));
    QCOMPARE(view->results().size(), 40);
    QCOMPARE(view->currentPage(), 2);
    QVERIFY(view->isLoadMoreShown());
    await(view->loadMore());
    QCOMPARE(view->results().size(), 45);
    QCOMPARE(view->currentPage(), 3);
    QVERIFY(!view->hasMore());
    QVERIFY(!view->isLoadMoreShown());
    // The last page goes out as page 3 of size 20 and returns the remaining 5, after which hasMore
    // is false.
    QVERIFY(m_service.itemRoutes().lastRequest().query.startsWith(QLatin1String("page=3&page_size=20")));
}

// The whole query string is compared. '+' becomes %2B, '&' becomes %26 and a space becomes %20, so
// only the item holding that literal text matches.
void SearchViewTest::queryValuesAreEncoded()
{
    const auto view = makeView();
    view->setSearchText(QStringLiteral("C++ & co"));
    await(view->search());
    QCOMPARE(m_service.itemRoutes().lastRequest().query,
             QStringLiteral("page=1&page_size=20&search=C%2B%2B%20%26%20co"));
    QCOMPARE(view->results().size(), 1);
    QCOMPARE(*view->results().at(0).content, QStringLiteral("C++ & co = fun"));
}

// A forced 500 on the list route must log exactly one line and clear the 20 earlier results. It
// must also show the same "No results found" status as a query that matches nothing.
void SearchViewTest::failureAndNoResults()
{
    const auto view = makeView();
    view->setSearchText(QStringLiteral("meeting"));
    await(view->search());
    QCOMPARE(view->results().size(), 20);
    QVERIFY(view->isLoadMoreShown());

    TestSupport::LogCapture log;
    view->setSearchText(QStringLiteral("shopping"));
    m_service.itemRoutes().forceNextStatus(DevItemRoutes::Route::ListItems, 500);
    await(view->search());
    // The expected line joins the view's log prefix with APIError::unknown(500)'s description, and
    // it must be the only line captured.
    QCOMPARE(log.lines(), QStringList(QStringLiteral("⚡️ [SearchView] search error: ") + APIError::unknown(500).description()));
    QVERIFY(view->results().isEmpty());
    QCOMPARE(view->statusText(), QStringLiteral("No results found"));
    QVERIFY(!view->isSearching());
    // No "Load More" is left to list pages of "meeting" under "shopping".
    QVERIFY(!view->hasMore());
    QVERIFY(!view->isLoadMoreShown());

    view->setSearchText(QStringLiteral("nothing matches this"));
    await(view->search());
    QVERIFY(view->results().isEmpty());
    QCOMPARE(view->statusText(), QStringLiteral("No results found"));
}

// Editing the field after a search does not change what Load More fetches. Page 2 still searches
// "meeting", taking the list from 20 to 40.
void SearchViewTest::loadMoreKeepsTheQueryOfItsResults()
{
    const auto view = makeView();
    view->setSearchText(QStringLiteral("meeting"));
    await(view->search());
    view->setSearchText(QStringLiteral("shopping"));
    await(view->loadMore());
    QCOMPARE(view->results().size(), 40);
    QVERIFY(m_service.itemRoutes().lastRequest().query.contains(QLatin1String("search=meeting")));
}

// Starts a "meeting" search without awaiting it, then runs a "shopping" search to the end.
// Whatever order the replies land in, only the single shopping result may remain and the view must
// end idle.
void SearchViewTest::newerSearchWins()
{
    const auto view = makeView();
    view->setSearchText(QStringLiteral("meeting"));
    auto first = view->search();
    view->setSearchText(QStringLiteral("shopping"));
    await(view->search());
    await(std::move(first));
    QTest::qWait(50); // a late overwrite by the older search would show within this
    QCOMPARE(view->results().size(), 1);
    QVERIFY(view->results().at(0).content->startsWith(QLatin1String("shopping")));
    QVERIFY(!view->isSearching());
}

// Clearing resets the text, the results and hasSearched, so the status returns to the prompt shown
// before any search.
void SearchViewTest::clearBringsBackThePrompt()
{
    const auto view = makeView();
    view->setSearchText(QStringLiteral("meeting"));
    await(view->search());
    view->clearQuery();
    QCOMPARE(view->searchText(), QString());
    QVERIFY(view->results().isEmpty());
    QVERIFY(!view->hasSearched());
    QCOMPARE(view->statusText(), QStringLiteral("Click Search button to search"));
}

// Copying a text result writes its content to the pasteboard, sets the watcher's ignore-next flag,
// calls the selection callback once and shows a toast that hides after its 50 ms.
void SearchViewTest::copiesText()
{
    const auto view = makeView();
    view->setSearchText(QStringLiteral("shopping"));
    await(view->search());
    // The flag is cleared first, so finding it set afterwards can only come from copyResult.
    TestSupport::services().watcher().setIgnoringNext(false);
    await(view->copyResult(view->results().at(0)));
    QCOMPARE(TestSupport::readClipboard(TestSupport::services().pasteboard()).text, view->results().at(0).content);
    QVERIFY(TestSupport::services().watcher().isIgnoringNext());
    QCOMPARE(m_selected.size(), 1);
    QVERIFY(view->isToastShown());
    QTRY_VERIFY(!view->isToastShown());
    // Cleared again because the watcher is shared through TestSupport::services() and would
    // otherwise carry the flag into later tests.
    TestSupport::services().watcher().setIgnoringNext(false);
}

// A decodable image is copied pixel for pixel. Data that is a path rather than base64 PNG leaves
// the user's text, the watcher flag, the selection list and the toast all untouched.
void SearchViewTest::copiesImageAndRefusesUndecodable()
{
    const auto view = makeView();
    ClipboardEntry image;
    image.id = QStringLiteral("img");
    image.contentType = QStringLiteral("image");
    image.displayImageData = pngBase64(QColor(10, 200, 30));
    await(view->copyResult(image));
    QCOMPARE(TestSupport::readClipboardImage(TestSupport::services().pasteboard()).pixelColor(5, 5), QColor(10, 200, 30));
    QCOMPARE(m_selected.size(), 1);
    TestSupport::services().watcher().setIgnoringNext(false);
    QTRY_VERIFY(!view->isToastShown());

    // The pasteboard is set to known text so the refused copy can be shown to have written nothing
    // over it.
    TestSupport::services().pasteboard().clearContents();
    TestSupport::services().pasteboard().writeText(QStringLiteral("the user's own"));
    ClipboardEntry broken = image;
    broken.displayImageData = QStringLiteral("/files/abc/image.png");
    await(view->copyResult(broken));
    QCOMPARE(TestSupport::readClipboard(TestSupport::services().pasteboard()).text, std::optional<QString>(QStringLiteral("the user's own")));
    QVERIFY(!TestSupport::services().watcher().isIgnoringNext());
    QCOMPARE(m_selected.size(), 1);
    QVERIFY(!view->isToastShown());
    // The card's own decoder gives a null image for this data, the same outcome that made
    // copyResult refuse it.
    QVERIFY(SearchResultCard::decodeDisplayImage(broken).isNull());
}

// The "Copied" toast is the capsule the viewer shows: 1 px border, readable text in both themes.
void SearchViewTest::toastIsTheOutlinedCapsule()
{
    // Runs once per theme. Each pass switches the theme before building its view, so the toast is
    // built in that theme.
    for (const bool dark : {true, false}) {
        ThemeManager::shared().setIsDarkMode(dark);
        const auto view = makeView();
        view->show();
        ClipboardEntry entry;
        entry.id = QStringLiteral("t");
        entry.contentType = QStringLiteral("text");
        entry.content = QStringLiteral("toast");
        await(view->copyResult(entry));
        TestSupport::services().watcher().setIgnoringNext(false);
        auto *toast = view->findChild<ToastCapsule *>();
        QVERIFY(toast && toast->isVisible());
        const QImage shot = toast->grab().toImage();
        // The top-centre pixel of the toast's grab lies on its 1 px border, so it must equal the
        // theme's border colour.
        QCOMPARE(TestSupport::pixelAt(shot, QPoint(toast->width() / 2, 0)).rgb(), Theme::current().border.rgb());
        QCOMPARE(toast->palette().color(QPalette::WindowText), dark ? QColor(Qt::white) : Theme::current().primaryText);
        QTRY_VERIFY(!view->isToastShown());
    }
    // Dark mode is put back because ThemeManager::shared() outlives this test and later tests
    // expect it.
    ThemeManager::shared().setIsDarkMode(true);
}

void SearchViewTest::imageResultsFitTheCard_data()
{
    // Each row gives the encoded image size and the rectangle the card is expected to show it in.
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QSize>("shown");
    // The card is 400 px wide: 376 inside its padding.
    QTest::newRow("small stays as it is") << QSize(40, 30) << QSize(40, 30);
    // Sizes keep their aspect ratio inside a 376 x 80 box and are never scaled up. 900 x 30 scales
    // by 376/900 to 376 x 12.5, shown as 12. 100 x 300 scales by 80/300 to 26.7 x 80, shown as 26.
    // 2000 x 1000 takes the smaller factor, 80/1000, giving 160 x 80.
    QTest::newRow("wide fits the width") << QSize(900, 30) << QSize(376, 12);
    QTest::newRow("tall fits 80 px") << QSize(100, 300) << QSize(26, 80);
    QTest::newRow("large fits both") << QSize(2000, 1000) << QSize(160, 80);
}

// Hosts the card in a 400 px-wide widget with zero margins, so the card itself is 400 wide. The
// test then waits for the decoded picture and its placement at (12, 12), inside the card's
// padding.
void SearchViewTest::imageResultsFitTheCard()
{
    QFETCH(QSize, image);
    QFETCH(QSize, shown);
    ClipboardEntry entry;
    entry.id = QStringLiteral("img");
    entry.contentType = QStringLiteral("image");
    entry.displayImageData = pngBase64(QColor(200, 40, 40), image);
    entry.isThumbnail = true;
    QWidget host;
    host.setFixedWidth(400);
    auto *column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    auto *card = new SearchResultCard(entry, [] {}, &host);
    column->addWidget(card);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QTRY_VERIFY(card->hasPicture());
    // The picture joins the card after its decode; the layout places it on a later turn.
    QTRY_COMPARE(card->pictureRect(), QRect(QPoint(12, 12), shown));
    QCOMPARE(card->width(), 400);
    QVERIFY(card->minimumSizeHint().width() <= 400);
    // Its "thumbnail" badge stays inside the card, at the picture's top-right corner.
    QLabel *badge = nullptr;
    for (QLabel *label : card->findChildren<QLabel *>()) {
        if (label->text() == QStringLiteral("thumbnail"))
            badge = label;
    }
    QVERIFY(badge);
    const int badgeRight = badge->mapTo(card, QPoint(badge->width(), 0)).x();
    // The badge's right edge may reach the picture's right edge. For a picture narrower than the
    // badge, it may instead reach 8 px past a badge placed at the left padding, whichever bound is
    // larger.
    QVERIFY(badgeRight <= std::max(card->pictureRect().right() + 1, 12 + badge->width() + 8));
    // Its corners are round (radius 4): the picture shows at its very corner, not its fill.
    if (shown.height() >= badge->height() + 8) {
        const QImage shot = card->grab().toImage();
        const QPoint corner = badge->mapTo(card, QPoint(0, 0));
        const QPoint inside = badge->mapTo(card, QPoint(2, badge->height() / 2));
        // Where the radius clips the corner, the picture shows through, so that pixel differs from
        // the badge fill two pixels in.
        QVERIFY(TestSupport::pixelAt(shot, corner) != TestSupport::pixelAt(shot, inside));
    }
}

// The height is capped at 80, so a square 2000 x 2000 image shows at 80 x 80 and a 40 x 30 one
// stays as it is. Base64 of plain words decodes to no image at all.
void SearchViewTest::resultPicturesArriveDecodedAtTheHeightShown_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("shown"); // invalid: no picture
    QTest::newRow("2000 x 2000") << QSize(2000, 2000) << QSize(80, 80);
    QTest::newRow("smaller than the card") << QSize(40, 30) << QSize(40, 30);
    QTest::newRow("no image") << QSize() << QSize();
}

// The card is built without waiting for its picture: the decode runs on a worker at the card's
// 80-point height, and the picture joins the card when it is ready.
void SearchViewTest::resultPicturesArriveDecodedAtTheHeightShown()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, shown);
    ClipboardEntry entry;
    entry.id = QStringLiteral("img");
    entry.contentType = QStringLiteral("image");
    entry.isThumbnail = true;
    entry.displayImageData = picture.isValid() ? pngBase64(QColor(10, 200, 30), picture)
                                               : QString::fromLatin1(QByteArray("plain words").toBase64());
    SearchResultCard card(entry, [] {});
    // Not decoded on the main thread while the card is made, nor joined to it before the card is
    // whole, however fast the decode.
    QVERIFY(!card.hasPicture());
    // For undecodable data the test only checks that no picture ever arrives, then ends the row.
    if (!shown.isValid()) {
        QTest::qWait(100); // a picture decoded anyway would reach the card within this
        QVERIFY(!card.hasPicture());
        return;
    }
    // The card gets its size and is shown only after the check above, so the picture must join it
    // afterwards.
    card.resize(400, 200);
    card.show();
    QTRY_VERIFY(card.hasPicture());
    QTRY_COMPARE(card.pictureRect().size(), shown);
}

// Five lines are cut to the first three with an ellipsis, and two lines stay whole. One line of
// 200 words must wrap and be cut, but which words fit depends on the font, so no lines are listed
// for it.
void SearchViewTest::textResultsShowThreeLinesAtMost_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<bool>("cut");
    QTest::newRow("line breaks") << QStringLiteral("shopping list\nmilk\neggs\nbread\nbutter")
                                 << QStringList{QStringLiteral("shopping list"), QStringLiteral("milk"),
                                                QStringLiteral("eggs")}
                                 << true;
    QTest::newRow("two lines stay whole") << QStringLiteral("first\nsecond")
                                          << QStringList{QStringLiteral("first"), QStringLiteral("second")} << false;
    QTest::newRow("one long line") << QStringLiteral("word ").repeated(200).trimmed() << QStringList() << true;
}

// A 440 px card is shown and given one processEvents pass to lay out before its text label is
// read.
void SearchViewTest::textResultsShowThreeLinesAtMost()
{
    QFETCH(QString, content);
    QFETCH(QStringList, shown);
    QFETCH(bool, cut);
    ClipboardEntry entry;
    entry.id = QStringLiteral("t");
    entry.contentType = QStringLiteral("text");
    entry.content = content;
    entry.createdAt = QDateTime::currentDateTimeUtc();
    SearchResultCard card(entry, [] {});
    card.setFixedWidth(440);
    card.show();
    QCoreApplication::processEvents();

    // Relies on the text label being the first QLabel that findChildren returns for the card.
    const QLabel *text = card.findChildren<QLabel *>().constFirst();
    const QStringList lines = text->text().split(u'\n');
    QVERIFY2(lines.size() <= 3, qPrintable(text->text()));
    // A trailing '…' marks a cut and must appear exactly when the row expects one.
    QCOMPARE(text->text().endsWith(u'…'), cut);
    if (!shown.isEmpty()) {
        QCOMPARE(lines.size(), shown.size());
        for (qsizetype i = 0; i < shown.size(); ++i)
            QVERIFY2(lines.at(i).startsWith(shown.at(i)), qPrintable(lines.at(i)));
    }
    // Each line fits the card, so the label draws no more lines than it holds.
    for (const QString &line : lines)
        QVERIFY2(text->fontMetrics().horizontalAdvance(line) <= text->width(), qPrintable(line));
}

// Samples the grabbed view around the field. One pixel in from the top-left and bottom-right
// corners the colour differs from the field's colour at its left edge, while 10 px along the top
// edge it matches.
void SearchViewTest::queryFieldHasRoundedCorners()
{
    const auto view = makeView();
    view->show();
    QCoreApplication::processEvents();
    const QLineEdit *field = view->findChild<QLineEdit *>();
    QVERIFY(field);
    const QImage shot = view->grab().toImage();
    const QRect box(field->mapTo(view.get(), QPoint(0, 0)), field->size());
    const QColor surface = shot.pixelColor(box.left() + 1, box.center().y());
    // The corner shows the window background behind the radius-8 field, its edge the field.
    QVERIFY(surface != shot.pixelColor(box.topLeft() + QPoint(1, 1)));
    QVERIFY(surface != shot.pixelColor(box.bottomRight() - QPoint(1, 1)));
    QCOMPARE(shot.pixelColor(box.left() + 10, box.top() + 1), surface);
}

// Puts the real cursor over the first card, then scrolls by exactly the distance between the first
// two cards' tops, so the second card now lies under the unmoved pointer.
void SearchViewTest::hoverFollowsThePointerWhileScrolling()
{
    const auto view = makeView();
    view->show();
    view->setSearchText(QStringLiteral("meeting"));
    await(view->search());
    QCoreApplication::processEvents();
    const QList<SearchResultCard *> cards = view->findChildren<SearchResultCard *>();
    QVERIFY(cards.size() > 2);
    QCursor::setPos(cards.at(0)->mapToGlobal(cards.at(0)->rect().center()));
    QTRY_VERIFY(cards.at(0)->isHovering());

    // The wheel moves the cards under a pointer that stays where it is: the card now under it
    // is the highlighted one.
    auto *bar = view->findChild<QScrollArea *>()->verticalScrollBar();
    // The scroll bar value is changed directly, with no wheel or mouse-move event reaching the
    // cards.
    bar->setValue(bar->value() + cards.at(1)->y() - cards.at(0)->y());
    QCoreApplication::processEvents();
    QVERIFY(!cards.at(0)->isHovering());
    QVERIFY(cards.at(1)->isHovering());
    QVERIFY(!cards.at(2)->isHovering());
}

// The search task is kept unawaited so the spinner row can be inspected while the request runs.
void SearchViewTest::searchingShowsASpinnerBesideItsText()
{
    const auto view = makeView();
    view->show();
    view->setSearchText(QStringLiteral("meeting"));
    auto running = view->search();
    QCoreApplication::processEvents();
    QCOMPARE(view->statusText(), QStringLiteral("Searching..."));
    const auto labels = view->findChildren<QLabel *>();
    const auto text = std::find_if(labels.begin(), labels.end(), [](const QLabel *label) {
        return label->isVisibleTo(label->window()) && label->text() == QLatin1String("Searching...");
    });
    QVERIFY(text != labels.end());
    const auto spinner = view->findChild<SpinnerView *>();
    QVERIFY(spinner && spinner->isVisibleTo(view.get()));
    // A row: the spinner (a regular one at 0.8) left of the text, 8 points apart, both centred.
    const QRect spinnerBox(spinner->mapTo(view.get(), QPoint(0, 0)), spinner->size());
    const QRect textBox((*text)->mapTo(view.get(), QPoint(0, 0)), (*text)->size());
    // The spinner is 32 px at scale 0.8: 25.6, rounded to 26 px wide.
    QCOMPARE(spinner->width(), qRound(32 * 0.8));
    // QRect::right() is left + width - 1, so subtracting one more gives the true 8 px gap between
    // spinner and text.
    QCOMPARE(textBox.left() - spinnerBox.right() - 1, 8);
    // The two centres may differ by at most 1 px, which allows for rounding when the heights
    // differ by an odd amount.
    QVERIFY(std::abs(textBox.center().y() - spinnerBox.center().y()) <= 1);
    await(std::move(running));
    // Once the search ends the spinner is hidden within the view.
    QVERIFY(!spinner->isVisibleTo(view.get()));
}

// Saves empty and results screenshots in each theme and checks that two theme colours appear in
// the results shot.
void SearchViewTest::screenshots()
{
    for (const bool dark : {true, false}) {
        ThemeManager::shared().setIsDarkMode(dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        const auto view = makeView();
        view->show();
        TestSupport::saveScreenshot(view.get(), QStringLiteral("search-empty-") + theme);
        view->setSearchText(QStringLiteral("o"));
        await(view->search());
        // Polls settled() so the results shot is taken only once the cards are laid out.
        TestSupport::RenderingSettled settled(view.get()); // the cards laid out
        QTRY_VERIFY(settled());
        const QImage shot = TestSupport::saveScreenshot(view.get(), QStringLiteral("search-results-") + theme);
        QVERIFY(TestSupport::containsColor(shot, dark ? QColor("#1E1E2E") : QColor("#FFFFFF"), 2));
        QVERIFY(TestSupport::containsColor(shot, dark ? QColor("#2A2A3C") : QColor("#F5F5F5"), 2));
    }
    // Restores dark mode for later tests, since the theme is shared.
    ThemeManager::shared().setIsDarkMode(true);
}

// The box's rows keep the 20 px insets they are given, and nothing more: the title, the query
// field and the cards all start 20 px inside the box.
void SearchViewTest::rowsSitTwentyInsideTheBox()
{
    const auto view = makeView();
    view->show();
    view->setSearchText(QStringLiteral("o"));
    await(view->search());
    QTRY_VERIFY(!view->findChildren<SearchResultCard *>().isEmpty());
    auto *box = view->findChild<RoundedBox *>();
    QVERIFY(box);
    const QRect inside = box->contentsRect();
    // Insets are measured from the box's contentsRect, so the box's own frame and margins are not
    // counted in the 20.
    const auto leftInset = [&](const QWidget *widget) { return widget->mapTo(box, QPoint(0, 0)).x() - inside.left(); };
    const auto topInset = [&](const QWidget *widget) { return widget->mapTo(box, QPoint(0, 0)).y() - inside.top(); };
    QTRY_COMPARE(leftInset(view->findChildren<SearchResultCard *>().constFirst()), 20);
    QCOMPARE(leftInset(view->findChild<QLineEdit *>()), 20);
    for (QLabel *label : view->findChildren<QLabel *>()) {
        if (label->text() == QStringLiteral("🔍 Search Clips")) {
            QCOMPARE(leftInset(label), 20);
            QVERIFY(topInset(label) >= 20 && topInset(label) < 24); // the row is 24 px tall with the close mark
        }
    }
}

// The age line is worked out each time the card draws, not once when it was built.
void SearchViewTest::aResultsAgeIsAsOfItsDrawing()
{
    ClipboardEntry entry;
    entry.id = QStringLiteral("aged");
    entry.contentType = QStringLiteral("text");
    entry.content = QStringLiteral("kept for hours");
    entry.createdAt = QDateTime::currentDateTime().addSecs(-4);
    SearchResultCard card(entry, [] {});
    card.resize(400, 80);
    QDateTime now = entry.createdAt.addSecs(4);
    // now is captured by reference, so reassigning it below moves the card's clock without calling
    // setClock again.
    card.setClock([&now] { return now; });
    // Each grab paints the card, which is when ageText is refreshed.
    card.grab();
    QCOMPARE(card.ageText(), RelativeAge::text(entry.createdAt, now));
    const QString fresh = card.ageText();
    now = entry.createdAt.addSecs(3 * 3600);
    card.grab();
    QCOMPARE(card.ageText(), RelativeAge::text(entry.createdAt, now));
    QVERIFY(card.ageText() != fresh);
}

ZELMIO_TEST_MAIN_WITH(SearchViewTest, TestSupport::fakeParts({.keyring = true}))
#include "tst_searchview.moc"
