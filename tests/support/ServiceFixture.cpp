/*
 * Starts the dev service, points the shared test services at it, and gives each test a freshly
 * signed-in account. reset() creates the account, stores its token through the auth service, and
 * wipes the recorded requests, the first-page cache file, drafts and cached image files. The add
 * helpers seed items through the REST client, then clear the requests they caused.
 */
#include "support/ServiceFixture.h"

#include "core/AppConfig.h"
#include "services/APIService.h"
#include "services/AuthService.h"
#include "services/DraftManager.h"
#include "services/ImageCacheService.h"
#include "services/LocalCacheManager.h"
#include "services/WebSocketService.h"
#include "support/Await.h"
#include "support/TestServices.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

namespace TestSupport {

ServiceFixture::ServiceFixture()
{
    // A service that fails to start reports port 0, and the whole test run is stopped.
    if (m_service.start() == 0)
        qFatal("the dev service did not start");
    TestSupport::services().config().setApiBaseUrl(m_service.apiBaseUrl());
    // The provider reads the auth service's token when it is called rather than capturing one now,
    // so tokens saved later by reset() are seen.
    TestSupport::services().api().setTokenProvider([] { return TestSupport::services().auth().getToken(); });
    reset();
}

ServiceFixture::~ServiceFixture()
{
    TestSupport::services().api().setTokenProvider({});
    // Waits for the pending token writes so that none outlive the fixture.
    TestSupport::await(TestSupport::services().auth().waitForTokenWrites());
}

void ServiceFixture::signOut()
{
    TestSupport::services().auth().logout();
}

void ServiceFixture::makeCurrent()
{
    TestSupport::services().config().setApiBaseUrl(m_service.apiBaseUrl());
    TestSupport::services().config().setWsBaseUrl(m_service.wsBaseUrl());
}

bool ServiceFixture::connectLiveEvents(const QString &deviceId)
{
    WebSocketService &socket = TestSupport::services().webSocket();
    // With no stored token, an empty string is sent.
    socket.connect(TestSupport::services().auth().getToken().value_or(QString()), deviceId);
    return QTest::qWaitFor([&socket] { return socket.isConnected(); }, 30000);
}

void ServiceFixture::reset()
{
    ++m_accounts;
    reset(QStringLiteral("user%1@example.com").arg(m_accounts), QStringLiteral("secret-%1").arg(m_accounts));
}

void ServiceFixture::reset(const QString &email, const QString &password)
{
    DevStore::Account &account = m_service.store().createAccount(email, password);
    account.verified = true;
    m_token = m_service.store().issueToken(account.id);
    TestSupport::services().auth().saveToken(m_token);
    routes().clearRequests();
    // Removing the file leaves the next load with no cached first page.
    QFile::remove(TestSupport::services().localCache().filePath());
    TestSupport::services().drafts().clearAllDrafts();
    // Only the files: the shared cache made its folder once, when it was created.
    QDir cacheFolder(TestSupport::services().imageCache().cacheDirectory());
    for (const QString &name : cacheFolder.entryList(QDir::Files))
        cacheFolder.remove(name);
}

ClipboardEntry ServiceFixture::addText(const QString &content, bool bookmarked)
{
    ClipboardEntry stored = TestSupport::await(TestSupport::services().api().uploadTextItem(
        content, QStringLiteral("text"), QStringLiteral("other-device"), QDateTime::currentDateTimeUtc()));
    // The bookmark needs a second request, and the returned copy is updated to match instead of
    // being fetched again.
    if (bookmarked) {
        TestSupport::await(TestSupport::services().api().toggleBookmark(stored.id, true));
        stored.isBookmarked = true;
    }
    // Clearing here keeps setup uploads out of requestLines() and countRequests().
    routes().clearRequests();
    return stored;
}

ClipboardEntry ServiceFixture::addImage(const QColor &colour, QSize size)
{
    ClipboardEntry stored = TestSupport::await(TestSupport::services().api().uploadImageItem(
        pngBytes(colour, size), QStringLiteral("other-device"), QDateTime::currentDateTimeUtc()));
    routes().clearRequests();
    return stored;
}

QString ServiceFixture::addCategory(const QString &name)
{
    const Category category = TestSupport::await(TestSupport::services().api().createCategory(name));
    routes().clearRequests();
    return category.id;
}

QStringList ServiceFixture::requestLines()
{
    QStringList lines;
    for (const DevItemRoutes::RecordedRequest &request : m_service.itemRoutes().requests())
        lines << QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
    return lines;
}

// A prefix match, so "/items" also counts requests to "/items/abc".
int ServiceFixture::countRequests(const QByteArray &method, const QString &pathPrefix)
{
    int count = 0;
    for (const DevItemRoutes::RecordedRequest &request : m_service.itemRoutes().requests()) {
        if (request.method == method && request.path.startsWith(pathPrefix))
            ++count;
    }
    return count;
}

QByteArray ServiceFixture::pngBytes(const QColor &colour, QSize size)
{
    // ARGB32 keeps the alpha of `colour`, so translucent test images keep it in the PNG.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void waitForLoad(MainViewModel &vm)
{
    QSignalSpy categories(&vm, &MainViewModel::categoriesChanged);
    QCoreApplication::processEvents(); // a selection's load begins on this turn
    // Both waits are needed: isLoading may be false before the load has begun, and the category
    // signal shows that it ran to its end.
    QTRY_VERIFY(!vm.isLoading());
    QTRY_VERIFY(categories.count() > 0);
}

QStringList idsOf(const QList<ClipboardEntry> &entries)
{
    QStringList ids;
    for (const ClipboardEntry &entry : entries)
        ids << entry.id;
    return ids;
}

} // namespace TestSupport
