#include "support/ServiceFixture.h"

#include "core/AppConfig.h"
#include "services/APIService.h"
#include "services/AuthService.h"
#include "services/DraftManager.h"
#include "services/ImageCacheService.h"
#include "services/LocalCacheManager.h"
#include "support/Await.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

namespace TestSupport {

ServiceFixture::ServiceFixture()
{
    if (m_service.start() == 0)
        qFatal("the dev service did not start");
    AppConfig::shared().setApiBaseUrl(m_service.apiBaseUrl());
    AuthService::shared().setSecretStore(&m_secrets);
    APIService::shared().setTokenProvider([] { return AuthService::shared().getToken(); });
    reset();
}

ServiceFixture::~ServiceFixture()
{
    APIService::shared().setTokenProvider({});
    TestSupport::await(AuthService::shared().waitForTokenWrites());
    AuthService::shared().setSecretStore(nullptr);
}

void ServiceFixture::signOut()
{
    AuthService::shared().logout();
}

void ServiceFixture::makeCurrent()
{
    AppConfig::shared().setApiBaseUrl(m_service.apiBaseUrl());
    AppConfig::shared().setWsBaseUrl(m_service.wsBaseUrl());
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
    AuthService::shared().saveToken(m_token);
    routes().clearRequests();
    QFile::remove(LocalCacheManager::shared().filePath());
    DraftManager::shared().clearAllDrafts();
    // Only the files: the shared cache made its folder once, when it was created.
    QDir cacheFolder(ImageCacheService::shared().cacheDirectory());
    for (const QString &name : cacheFolder.entryList(QDir::Files))
        cacheFolder.remove(name);
}

ClipboardEntry ServiceFixture::addText(const QString &content, bool bookmarked)
{
    ClipboardEntry stored = TestSupport::await(APIService::shared().uploadTextItem(
        content, QStringLiteral("text"), QStringLiteral("other-device"), QDateTime::currentDateTimeUtc()));
    if (bookmarked) {
        TestSupport::await(APIService::shared().toggleBookmark(stored.id, true));
        stored.isBookmarked = true;
    }
    routes().clearRequests();
    return stored;
}

ClipboardEntry ServiceFixture::addImage(const QColor &colour, QSize size)
{
    ClipboardEntry stored = TestSupport::await(APIService::shared().uploadImageItem(
        pngBytes(colour, size), QStringLiteral("other-device"), QDateTime::currentDateTimeUtc()));
    routes().clearRequests();
    return stored;
}

QString ServiceFixture::addCategory(const QString &name)
{
    const Category category = TestSupport::await(APIService::shared().createCategory(name));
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
