// Main-thread cost of the history list's three busiest changes: a new first page, a live item
// on top of a long list, and an uploaded row taking the service's id.
#include "core/AppConfig.h"
#include "core/Notifications.h"
#include "DevService.h"
#include "models/ClipboardListResponse.h"
#include "services/APIService.h"
#include "services/LocalCacheManager.h"
#include "support/Await.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "viewmodels/MainViewModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QListView>

using namespace Qt::StringLiterals;

namespace {

ClipboardEntry textEntry(int number)
{
    ClipboardEntry entry;
    entry.id = QString::number(number);
    entry.contentType = u"text"_s;
    entry.content = u"Clipboard text number %1, long enough to look like a real copy."_s.arg(number);
    entry.createdAt = QDateTime::currentDateTimeUtc();
    return entry;
}

// A page as the service sends it: texts with every tenth entry an image thumbnail.
QByteArray pageJson(int count)
{
    QJsonArray items;
    for (int i = 0; i < count; ++i) {
        QJsonObject item = textEntry(i + 1).toJson();
        if (i % 10 == 0) {
            item.insert(u"content_type"_s, u"image"_s);
            item.insert(u"content"_s, QJsonValue::Null);
            item.insert(u"thumbnail"_s, u"/files/key%1/thumbnail.png"_s.arg(i));
            item.insert(u"original_deleted"_s, true); // no downloads in the measurement
        }
        items.append(item);
    }
    return QJsonDocument(QJsonObject{{u"items"_s, items}}).toJson(QJsonDocument::Compact);
}

QList<ClipboardEntry> longList(int count)
{
    QList<ClipboardEntry> entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i)
        entries.append(textEntry(i + 1));
    return entries;
}

} // namespace

class MainViewModelBench : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What the main thread does with a 50-item reply: decode it, prepare the image rows and
    // show it in an attached list view.
    void applyFiftyItemPage()
    {
        const QByteArray body = pageJson(50);
        ClipboardItemModel model;
        QListView view;
        view.setModel(&model);
        QBENCHMARK {
            ClipboardListResponse page = ClipboardListResponse::fromJson(QJsonDocument::fromJson(body).object());
            for (ClipboardEntry &entry : page.items)
                entry.initializeImageState();
            model.setEntries(page.items);
        }
        QCOMPARE(model.size(), 50);
    }

    // The first-page cache write of that page, which the view model leaves to a worker thread.
    void firstPageCacheWrite()
    {
        ClipboardListResponse page = ClipboardListResponse::fromJson(QJsonDocument::fromJson(pageJson(50)).object());
        QBENCHMARK {
            TestSupport::services().localCache().saveItems(page.items);
        }
    }

    // The whole road through the dev service on loopback: both requests, decoding and applying.
    // Wall time, so an upper bound on the main thread's share.
    void loadDataRoundTrip()
    {
        DevService service;
        QVERIFY(service.start());
        TestSupport::services().config().setApiBaseUrl(service.apiBaseUrl());
        DevStore::Account &account = service.store().createAccount(u"bench@example.com"_s, u"pw"_s);
        const QString token = service.store().issueToken(account.id);
        TestSupport::services().api().setTokenProvider([token] { return std::optional<QString>(token); });
        for (int i = 0; i < 50; ++i)
            TestSupport::await(TestSupport::services().api().uploadTextItem(u"bench text %1"_s.arg(i), u"text"_s,
                                                                   u"bench"_s, QDateTime::currentDateTimeUtc()));
        MainViewModel vm(TestSupport::services());
        QBENCHMARK {
            TestSupport::await(vm.loadData());
        }
        QCOMPARE(vm.items()->size(), 50);
        TestSupport::services().api().setTokenProvider({});
    }

    // A live new item on top of 2,000 rows: the notification's delivery, the duplicate check
    // over the whole list and the row insertion, with a list view attached.
    void insertLiveItemIntoLongList()
    {
        MainViewModel vm(TestSupport::services());
        vm.items()->setEntries(longList(2000));
        QListView view;
        view.setModel(vm.items());
        int next = 100000;
        QBENCHMARK {
            Q_EMIT Notifications::shared().webSocketMessage(WebSocketEvent::newItem(textEntry(++next)));
            QCoreApplication::processEvents();
        }
        QCOMPARE(vm.items()->at(0).id, QString::number(next));
    }

    // An uploaded capture at the far end of 2,000 rows takes the service's id.
    void swapUploadedRowId()
    {
        MainViewModel vm(TestSupport::services());
        QList<ClipboardEntry> entries = longList(2000);
        entries.last().id = u"LOCAL-0"_s;
        entries.last().isUploading = true;
        vm.items()->setEntries(entries);
        QListView view;
        view.setModel(vm.items());
        int round = 0;
        QBENCHMARK {
            const QString localId = u"LOCAL-%1"_s.arg(round);
            ClipboardEntry server = textEntry(0);
            server.id = u"LOCAL-%1"_s.arg(++round); // the next round's local id
            Q_EMIT Notifications::shared().uploadCompleted(localId, server);
            QCoreApplication::processEvents();
        }
        QCOMPARE(vm.items()->at(1999).id, u"LOCAL-%1"_s.arg(round));
    }
};

ZELMIO_TEST_MAIN(MainViewModelBench)
#include "bench_mainviewmodel.moc"
