// The main thread while a flood of live events arrives over the real socket from the dev service
// (in this process, so its sending shares the thread: the figures are an upper bound).
#include "support/ServiceFixture.h"

#include "DevLiveHub.h"
#include "services/WebSocketService.h"
#include "support/Await.h"
#include "support/StallProbe.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "viewmodels/MainViewModel.h"

#include <QListView>
#include <QSignalSpy>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kFlood = 10000;

} // namespace

class LiveFloodBench : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestSupport::ServiceFixture> m_fixture;

    int listRequests() { return m_fixture->countRequests("GET", u"/clipboard/items"_s); }

    // A view model with a list view on its rows, loaded, its socket open; then `kind` floods in.
    void measureFlood(const QString &kind)
    {
        m_fixture->reset();
        for (int n = 0; n < 50; ++n)
            m_fixture->addText(u"listed item %1"_s.arg(n));
        MainViewModel vm(TestSupport::services());
        QListView view;
        view.setModel(vm.items());
        view.resize(420, 640);
        view.show();
        TestSupport::await(vm.loadData());
        QVERIFY(m_fixture->connectLiveEvents(u"bench-device"_s));
        WebSocketService &socket = TestSupport::services().webSocket();
        QSignalSpy received(&socket, &WebSocketService::messageReceived);
        m_fixture->routes().clearRequests();

        m_fixture->service().liveHub().floodAll(kind, kFlood); // queued on the server's socket
        QElapsedTimer wall;
        wall.start();
        TestSupport::StallProbe probe;
        QVERIFY(probe.waitUntil([&] { return received.count() == kFlood && !vm.isLoading(); }, 120000));
        probe.waitUntil([] { return false; }, 300); // turns the loop: a queued reload begins
        QVERIFY(probe.waitUntil([&] { return !vm.isLoading(); }, 30000));
        std::printf("%s x %d: all in %lld ms; longest turn %.1f ms (main-thread CPU %.1f ms); "
                    "GET /clipboard/items %d; rows %d\n",
                    qPrintable(kind), kFlood, qint64(wall.elapsed()), probe.longestMs(), probe.mostCpuMs(),
                    listRequests(), vm.items()->size());
        socket.disconnect();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_fixture = std::make_unique<TestSupport::ServiceFixture>();
        m_fixture->makeCurrent();
    }
    void cleanupTestCase() { m_fixture.reset(); }

    void syncFlood() { measureFlood(u"sync"_s); }
    void newItemFlood() { measureFlood(u"new_item"_s); }
};

ZELMIO_TEST_MAIN_WITH(LiveFloodBench, TestSupport::fakeParts({.keyring = true}))
#include "bench_liveflood.moc"
