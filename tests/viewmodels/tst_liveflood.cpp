// Floods of live events from the dev service, through the real socket, into the main view model.
#include "support/ServiceFixture.h"

#include "DevLiveHub.h"
#include "services/WebSocketService.h"
#include "support/Await.h"
#include "support/LogCapture.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "viewmodels/MainViewModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <memory>

using namespace Qt::StringLiterals;
using TestSupport::idsOf;

namespace {

constexpr int kFlood = 10000;

} // namespace

class LiveFloodTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestSupport::ServiceFixture> m_fixture;

    int listRequests() { return m_fixture->countRequests("GET", u"/clipboard/items"_s); }

private Q_SLOTS:
    void initTestCase()
    {
        m_fixture = std::make_unique<TestSupport::ServiceFixture>();
        m_fixture->makeCurrent();
    }

    void init() { m_fixture->reset(); }

    void cleanup() { TestSupport::services().webSocket().disconnect(); }

    void cleanupTestCase() { m_fixture.reset(); }

    // Ten thousand sync events make one reload and at most one after it; neither is cut short
    // by the events that follow, and a sync after the flood reloads again.
    void syncFloodCoalesces()
    {
        const ClipboardEntry first = m_fixture->addText(u"first"_s);
        MainViewModel vm(TestSupport::services());
        TestSupport::await(vm.loadData());
        QVERIFY(m_fixture->connectLiveEvents(u"flood-device"_s));
        QSignalSpy received(&TestSupport::services().webSocket(), &WebSocketService::messageReceived);
        const TestSupport::LogCapture log;

        const ClipboardEntry during = m_fixture->addText(u"during the flood"_s);
        m_fixture->service().liveHub().floodAll(u"sync"_s, kFlood);
        QTRY_COMPARE_WITH_TIMEOUT(received.count(), kFlood, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!vm.isLoading() && listRequests() >= 1, 30000);
        QTest::qWait(200); // a queued reload would have begun by now
        QTRY_VERIFY(!vm.isLoading());
        // One running and one queued at a time: two reloads when the flood comes within one
        // reload's time, a few more when a slow machine spreads it out (each new event while one
        // runs queues one). Without coalescing it would be 10,001.
        QVERIFY2(listRequests() <= 5, qPrintable(QString::number(listRequests())));
        QVERIFY(!log.anyContains(u"请求被取消"_s)); // no reload was cut short by a later event
        QCOMPARE(idsOf(vm.items()->entries()), (QStringList{during.id, first.id}));

        const ClipboardEntry after = m_fixture->addText(u"after the flood"_s);
        const int before = listRequests();
        m_fixture->service().liveHub().floodAll(u"sync"_s, 1);
        QTRY_COMPARE_WITH_TIMEOUT(listRequests(), before + 1, 10000);
        QTRY_COMPARE(idsOf(vm.items()->entries()), (QStringList{after.id, during.id, first.id}));
    }

    // Ten thousand new items leave the newest 2,000 on top, the page's own rows dropped as the
    // oldest, put in with a few insertions rather than one per item.
    void newItemFloodIsBoundedAndBatched()
    {
        m_fixture->addText(u"listed"_s);
        const TestSupport::LogCapture log; // ten thousand "New item inserted" lines stay out of the output
        MainViewModel vm(TestSupport::services());
        TestSupport::await(vm.loadData());
        QCOMPARE(vm.items()->size(), 1);
        QVERIFY(m_fixture->connectLiveEvents(u"flood-device"_s));
        QAbstractItemModelTester tester(vm.items(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(vm.items(), &QAbstractItemModel::rowsInserted);
        m_fixture->routes().clearRequests();

        m_fixture->service().liveHub().floodAll(u"new_item"_s, kFlood);
        QTRY_VERIFY_WITH_TIMEOUT(vm.items()->size() > 0 && vm.items()->at(0).id == u"flood-%1"_s.arg(kFlood - 1),
                                 60000);
        const int rows = ClipboardItemModel::kMaxRows;
        QCOMPARE(vm.items()->size(), rows);
        QCOMPARE(vm.items()->rowCount(), rows);
        QCOMPARE(vm.items()->at(rows - 1).id, u"flood-%1"_s.arg(kFlood - rows));
        QVERIFY2(inserted.count() < kFlood / 20, qPrintable(QString::number(inserted.count())));
        QCOMPARE(listRequests(), 0); // new items cause no reload
    }
};

ZELMIO_TEST_MAIN_WITH(LiveFloodTest, TestSupport::fakeParts({.keyring = true}))
#include "tst_liveflood.moc"
