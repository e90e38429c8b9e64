/*
 * Tests SearchViewModel against fake services held by a shared fixture. Each test stores entries
 * through the fixture, builds a model on the shared API and watcher and a chosen pasteboard, then
 * awaits its search, loadMore or copyResult calls. It judges the outcome by the model's results
 * and flags, the fixture's record of requests, and captured log lines and signals. The fixture and
 * the watcher's ignore flag are reset before every test, so stored items and watcher state from
 * one test don't reach the next. The paging rows expect a first page of 20 when 25 entries are
 * stored.
 */
#include "support/ServiceFixture.h"

#include "services/APIError.h"
#include "services/APIService.h"
#include "services/ClipboardWatcher.h"
#include "support/Await.h"
#include "support/FakePasteboard.h"
#include "support/LogCapture.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "viewmodels/SearchViewModel.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;
using TestSupport::await;

namespace {

using Route = DevItemRoutes::Route;

// The pasteboard defaults to the shared one; copy tests pass a FakePasteboard so they can read its
// writes. The caller owns the returned model.
std::unique_ptr<SearchViewModel> makeModel(Pasteboard &pasteboard = TestSupport::services().pasteboard())
{
    return std::make_unique<SearchViewModel>(TestSupport::services().api(), TestSupport::services().watcher(),
                                             pasteboard);
}

} // namespace

class SearchViewModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void paging_data();
    void paging();
    void failedSearchLeavesNoPagesToLoad();
    void emptyQuerySendsNothing();
    void overtakenReplyChangesNothing();
    void signalsFollowEachStep();
    void clearForgetsTheResults();
    void copy_data();
    void copy();

private:
    // Adds count text entries named "prefix 0" up to "prefix count-1"; with the default prefix
    // every one of them matches the query "meeting".
    void store(int count, const QString &prefix = QStringLiteral("meeting note"));

    TestSupport::ServiceFixture m_fixture;
};

void SearchViewModelTest::init()
{
    m_fixture.reset();
    // A successful copy sets the shared watcher to skip its next change, and clearing the flag
    // here stops that state from reaching the next test.
    TestSupport::services().watcher().setIgnoringNext(false);
}

void SearchViewModelTest::store(int count, const QString &prefix)
{
    for (int i = 0; i < count; ++i)
        m_fixture.addText(prefix + QStringLiteral(" %1").arg(i));
}

void SearchViewModelTest::paging_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("loadMoreStatus"); // 0: answered as usual
    QTest::addColumn<int>("firstPage");
    QTest::addColumn<bool>("moreAfterFirst");
    QTest::addColumn<int>("afterLoadMore");
    QTest::addColumn<bool>("moreAfterLoadMore");
    // page is currentPage after Load More, and requests counts GET /clipboard/items over both
    // calls, so a row expecting 1 shows that Load More sent nothing.
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("requests");

    // With 5 stored the first page is short and hasMore is false, so loadMore returns without a
    // request and the page stays 1.
    QTest::newRow("one short page: Load More sends nothing") << 5 << 0 << 5 << false << 5 << false << 1 << 1;
    // 25 stored: page 1 holds 20 with more to come, page 2 adds the last 5 and hasMore turns
    // false.
    QTest::newRow("a second page completes the list") << 25 << 0 << 20 << true << 25 << false << 2 << 2;
    // After a second full page hasMore still ends false, so no third request is expected.
    QTest::newRow("exactly two full pages") << 40 << 0 << 20 << true << 40 << false << 2 << 2;
    // A 500 on Load More keeps the 20 results, leaves hasMore true and keeps currentPage at 1, so
    // a retry asks for page 2 again.
    QTest::newRow("a failed Load More keeps the list and its next page")
        << 25 << 500 << 20 << true << 20 << true << 1 << 2;
    // A 401 on Load More is expected to leave the list exactly as a 500 does.
    QTest::newRow("signed out during Load More") << 25 << 401 << 20 << true << 20 << true << 1 << 2;
}

void SearchViewModelTest::paging()
{
    QFETCH(int, stored);
    QFETCH(int, loadMoreStatus);
    store(stored);
    const auto model = makeModel();

    await(model->search(QStringLiteral("meeting")));
    QTEST(int(model->results().size()), "firstPage");
    QTEST(model->hasMore(), "moreAfterFirst");
    QVERIFY(model->hasSearched());
    QVERIFY(!model->isSearching());

    // The forced status is set only after the first search, so only the loadMore request fails.
    if (loadMoreStatus != 0)
        m_fixture.routes().forceNextStatus(Route::ListItems, loadMoreStatus);
    await(model->loadMore());
    QTEST(int(model->results().size()), "afterLoadMore");
    QTEST(model->hasMore(), "moreAfterLoadMore");
    QTEST(model->currentPage(), "page");
    QTEST(m_fixture.countRequests("GET", QStringLiteral("/clipboard/items")), "requests");
    QVERIFY(!model->isSearching());
}

// A failing fresh search empties the results and clears hasMore even though the previous search
// had a next page, so a later loadMore sends nothing.
void SearchViewModelTest::failedSearchLeavesNoPagesToLoad()
{
    store(25);
    const auto model = makeModel();
    await(model->search(QStringLiteral("meeting")));
    QVERIFY(model->hasMore());

    // The capture starts just before the failing search, so its single expected line is the error
    // report.
    TestSupport::LogCapture log;
    m_fixture.routes().forceNextStatus(Route::ListItems, 500);
    await(model->search(QStringLiteral("meeting")));
    QCOMPARE(log.lines(), QStringList(QStringLiteral("⚡️ [SearchView] search error: ") + APIError::unknown(500).description()));
    QVERIFY(model->results().isEmpty());
    QVERIFY(!model->hasMore());
    QVERIFY(model->hasSearched());
    QVERIFY(!model->isSearching());

    // Requests are cleared so that the empty check below covers only the loadMore.
    m_fixture.routes().clearRequests();
    await(model->loadMore());
    QVERIFY(m_fixture.requestLines().isEmpty());
}

// An empty query returns at once: no request, no changed signal, and hasSearched stays false.
void SearchViewModelTest::emptyQuerySendsNothing()
{
    const auto model = makeModel();
    QSignalSpy changed(model.get(), &SearchViewModel::changed);
    await(model->search(QString()));
    QVERIFY(!model->hasSearched());
    QCOMPARE(changed.size(), 0);
    QVERIFY(m_fixture.requestLines().isEmpty());
}

// The "meeting" search (3 matches) starts but is not awaited, then "shopping" (1 match) completes,
// and only then does the first reply arrive. The results must still hold the single shopping entry
// with isSearching false, so the overtaken reply changes nothing.
void SearchViewModelTest::overtakenReplyChangesNothing()
{
    store(3, QStringLiteral("meeting"));
    store(1, QStringLiteral("shopping"));
    const auto model = makeModel();
    auto first = model->search(QStringLiteral("meeting"));
    await(model->search(QStringLiteral("shopping")));
    await(std::move(first));
    QCOMPARE(model->results().size(), 1);
    QVERIFY(model->results().at(0).content->startsWith(QLatin1String("shopping")));
    QVERIFY(!model->isSearching());
}

// The view redraws on changed() and rebuilds its cards on resultsChanged(): a request shows as
// busy while it runs, and the list is whole before the flags that describe it are read.
void SearchViewModelTest::signalsFollowEachStep()
{
    store(25);
    const auto model = makeModel();
    // Each signal appends what the model shows at that moment, so the list gives both the order of
    // the signals and the state each one sees.
    QList<QString> steps;
    connect(model.get(), &SearchViewModel::changed, this,
            [&] { steps << (model->isSearching() ? QStringLiteral("busy") : QStringLiteral("idle")); });
    connect(model.get(), &SearchViewModel::resultsChanged, this,
            [&] { steps << QStringLiteral("results %1").arg(model->results().size()); });

    await(model->search(QStringLiteral("meeting")));
    // A search emits changed while busy, resultsChanged with all 20 items, then changed once idle.
    QCOMPARE(steps, (QList<QString>{u"busy"_s, u"results 20"_s, u"idle"_s}));
    steps.clear();
    await(model->loadMore());
    QCOMPARE(steps, (QList<QString>{u"busy"_s, u"results 25"_s, u"idle"_s}));
    steps.clear();
    await(model->loadMore()); // nothing left: no step at all
    QVERIFY(steps.isEmpty());
}

// Clearing forgets the pages that would have followed the results too: a Load More after it
// would put the old query's next page into the empty list.
void SearchViewModelTest::clearForgetsTheResults()
{
    // kPageSize + 2 makes sure a second page exists whatever the page size is.
    store(SearchViewModel::kPageSize + 2);
    const auto model = makeModel();
    await(model->search(QStringLiteral("meeting")));
    QVERIFY(model->hasMore());
    // The spy is made after the search, so it counts only the single emission from clearResults.
    QSignalSpy results(model.get(), &SearchViewModel::resultsChanged);
    model->clearResults();
    QVERIFY(model->results().isEmpty());
    QVERIFY(!model->hasSearched());
    QVERIFY(!model->hasMore());
    QCOMPARE(results.size(), 1);
    await(model->loadMore());
    QVERIFY(model->results().isEmpty());
}

void SearchViewModelTest::copy_data()
{
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("displayImageData");
    QTest::addColumn<bool>("copied");
    QTest::addColumn<QStringList>("writes");

    // A whole PNG in base64, in the form displayImageData holds for an image that can be copied.
    const QString png = QString::fromLatin1(TestSupport::ServiceFixture::pngBytes(Qt::green).toBase64());
    // writes records "clear" and then the kind written, so a successful copy empties the
    // pasteboard before it writes.
    QTest::newRow("text") << u"text"_s << u"the result"_s << QString() << true << QStringList{u"clear"_s, u"text"_s};
    QTest::newRow("image") << u"image"_s << QString() << png << true << QStringList{u"clear"_s, u"image"_s};
    const QByteArray whole = TestSupport::ServiceFixture::pngBytes(Qt::green);
    // Half of the PNG, base64-encoded: the pixels don't decode, so copyResult returns false and
    // nothing is written.
    QTest::newRow("PNG cut in half: a sound header, pixels that do not decode")
        << u"image"_s << QString() << QString::fromLatin1(whole.left(whole.size() / 2).toBase64()) << false
        << QStringList();
    // A path instead of image data is refused, and requestLines staying empty shows that no
    // download is tried.
    QTest::newRow("image held by path only") << u"image"_s << QString() << u"/files/abc/image.png"_s << false
                                             << QStringList();
}

void SearchViewModelTest::copy()
{
    QFETCH(QString, contentType);
    QFETCH(QString, content);
    QFETCH(QString, displayImageData);
    QFETCH(bool, copied);
    TestSupport::FakePasteboard pasteboard;
    ClipboardEntry entry;
    entry.id = QStringLiteral("r1");
    entry.contentType = contentType;
    // Empty table values leave the optional fields unset rather than holding an empty string.
    if (!content.isEmpty())
        entry.content = content;
    if (!displayImageData.isEmpty())
        entry.displayImageData = displayImageData;

    const auto model = makeModel(pasteboard);
    QCOMPARE(await(model->copyResult(entry)), copied);
    QTEST(pasteboard.writes(), "writes");
    // The watcher skips only the change the copy makes; a refused copy leaves it capturing.
    QCOMPARE(TestSupport::services().watcher().isIgnoringNext(), copied);
    QVERIFY(m_fixture.requestLines().isEmpty());
    // A successful copy leaves the shared watcher ignoring its next change, so the flag is cleared
    // here as well as in init.
    TestSupport::services().watcher().setIgnoringNext(false);
}

ZELMIO_TEST_MAIN_WITH(SearchViewModelTest, TestSupport::fakeParts({.keyring = true}))
#include "tst_searchviewmodel.moc"
