#include "services/UpdateService.h"

#include "app/Log.h"
#include "models/JsonReader.h"
#include "platform/PackageVerifier.h"
#include "services/AppConfig.h"
#include "services/BoundedDownload.h"
#include "services/HttpClient.h"
#include "services/UpdateError.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <QCoroFuture>

#include <stdexcept>

namespace {

constexpr char16_t kTag[] = u"UpdateService";

QString loggable(const QUrl &url)
{
    return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

// A request with the shared time-out and no headers of its own.
QNetworkRequest plainRequest(const QUrl &url, QNetworkRequest::RedirectPolicy redirects)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(int(HttpClient::shared().timeout().count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, redirects);
    return request;
}

// An absolute address the package may be fetched from: https, or http to a loopback host.
std::optional<QUrl> packageAddress(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || !AppConfig::isAllowedServiceUrl(url, false))
        return std::nullopt;
    return url;
}

QUrl signatureAddress(QUrl packageUrl)
{
    packageUrl.setPath(packageUrl.path(QUrl::FullyEncoded) + QLatin1String(".sig"), QUrl::TolerantMode);
    return packageUrl;
}

QString downloadsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

[[noreturn]] void refuse(const QString &why)
{
    zlog(kTag, QStringLiteral("Package refused: ") + why);
    throw UpdateError(UpdateError::Code::downloadFailed);
}

// Only a regular file (not a link, not a folder) is ever replaced in the Downloads folder.
bool mayReplace(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink()) // a dangling link too
        return false;
    return !info.exists() || info.isFile();
}

} // namespace

UpdateService &UpdateService::shared()
{
    static UpdateService *service = new UpdateService(QCoreApplication::instance());
    return *service;
}

UpdateService::UpdateService(QObject *parent)
    : QObject(parent)
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
    , m_tokenSource([]() -> std::optional<QString> { return std::nullopt; })
{
}

QString UpdateService::baseUrl() const
{
    return AppConfig::shared().apiBaseUrl();
}

QString UpdateService::currentVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("1.0.0") : version;
}

QString UpdateService::buildDownloadUrl(const QString &baseUrl, const QString &version)
{
    qsizetype begin = 0;
    qsizetype end = baseUrl.size();
    while (begin < end && baseUrl.at(begin) == QLatin1Char('/'))
        ++begin;
    while (end > begin && baseUrl.at(end - 1) == QLatin1Char('/'))
        --end;
    return baseUrl.mid(begin, end - begin) + QLatin1String("/Zelmio-") + version + QLatin1String(".pkg");
}

bool UpdateService::isPackageFileName(const QString &fileName)
{
    static const QRegularExpression pattern(
        QStringLiteral("\\AZelmio-[0-9]+(\\.[0-9]+)*(-[0-9A-Za-z]+(\\.[0-9A-Za-z]+)*)?\\.pkg\\z"));
    return pattern.match(fileName).hasMatch();
}

QCoro::Task<void> UpdateService::checkForUpdate()
{
    QPointer<UpdateService> self(this);
    const QDateTime now = m_clock();
    if (m_lastCheckTime && m_lastCheckTime->msecsTo(now) < std::chrono::milliseconds(kCheckInterval).count())
        co_return;
    const std::optional<QString> token = m_tokenSource();
    if (!token || !HttpClient::isUsableToken(*token))
        co_return;

    VersionCheckResponse response;
    try {
        response = co_await performCheck(*token);
    } catch (const std::exception &error) {
        zlog(kTag, QStringLiteral("Update check failed: ") + QString::fromUtf8(error.what()));
        co_return;
    } catch (...) {
        zlog(kTag, QStringLiteral("Update check failed: unknown error"));
        co_return;
    }
    if (!self)
        co_return;
    m_lastCheckTime = m_clock();
    if (response.updateAvailable) {
        QMetaObject::invokeMethod(
            this, [this, response] { showUpdateWindow(response); }, Qt::QueuedConnection);
    }
}

QCoro::Task<VersionCheckResponse> UpdateService::performCheck(QString token)
{
    const QUrl url(baseUrl() + QLatin1String("/version/check"), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        throw std::runtime_error("the API base URL does not form a valid address");
    QNetworkRequest request = HttpClient::shared().jsonRequest(url);
    HttpClient::authorize(request, token);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("current_version"), currentVersion()}}).toJson(QJsonDocument::Compact);

    // The status is not examined: a refusal has no "update_available" and fails to decode.
    const HttpReply reply = co_await HttpClient::shared().send(request, "POST", body);
    VersionCheckResponse response = VersionCheckResponse::fromJson(JsonReader::parse(reply.body));

    if (!response.updateAvailable || !response.downloadUrl || !response.latestVersion)
        co_return response;
    const QString packageUrl = buildDownloadUrl(*response.downloadUrl, *response.latestVersion);
    if (co_await checkFileExists(packageUrl)) {
        response.downloadUrl = packageUrl;
        co_return response;
    }
    zlog(kTag, QStringLiteral("Update file not available yet, skipping update notification"));
    co_return VersionCheckResponse{};
}

QCoro::Task<bool> UpdateService::checkFileExists(QString url)
{
    const std::optional<QUrl> address = packageAddress(url);
    if (!address)
        co_return false;
    try {
        const HttpReply reply = co_await HttpClient::shared().send(
            plainRequest(*address, QNetworkRequest::NoLessSafeRedirectPolicy), "HEAD");
        const QString status = QString::number(reply.status);
        zlog(kTag, (reply.status == 200 ? QStringLiteral("File exists (") : QStringLiteral("File not found ("))
                       + status + QLatin1String("): ") + loggable(*address));
        co_return reply.status == 200;
    } catch (const std::exception &error) {
        zlog(kTag, QStringLiteral("Check file exists error: ") + QString::fromUtf8(error.what()));
    }
    co_return false;
}

void UpdateService::showUpdateWindow(const VersionCheckResponse &response)
{
    if (onUpdateAvailable)
        onUpdateAvailable(response);
    if (m_presenter)
        m_presenter(response);
    else
        zlog(kTag, QStringLiteral("An update is available, but no update window is installed"));
}

QCoro::Task<QString> UpdateService::downloadUpdate(QString url, Progress progress)
{
    const std::optional<QUrl> address = packageAddress(url);
    if (!address)
        throw UpdateError(UpdateError::Code::invalidURL);
    // The name comes from the address, so it is checked before anything is fetched: it becomes a
    // file name in the user's Downloads folder.
    const QString fileName = address->fileName(QUrl::FullyDecoded);
    if (!isPackageFileName(fileName))
        refuse(QStringLiteral("not an installer package name: ") + loggable(*address));
    const QString folder = downloadsFolder();
    const QString destination = QDir(folder).filePath(fileName);
    if (!mayReplace(destination))
        refuse(QStringLiteral("something other than a file is in the way: ") + destination);

    // Private to this user (0700) and removed with everything in it when this frame ends, so a
    // package that fails is deleted and nothing else can swap it between check and move.
    QTemporaryDir staging(QDir(QDir::tempPath()).filePath(QStringLiteral("Zelmio-update-XXXXXX")));
    if (!staging.isValid())
        refuse(QStringLiteral("no temporary folder: ") + staging.errorString());
    const QString stagedPath = staging.filePath(fileName);

    const QByteArray signature = co_await fetchSignature(signatureAddress(*address));
    co_await fetchPackage(*address, stagedPath, std::move(progress), m_maxPackageBytes);

    PackageVerifier *verifier = &PackageVerifier::shared();
    const bool verified = co_await QtConcurrent::run(
        [verifier, stagedPath, signature] { return verifier->verify(stagedPath, signature); });
    if (!verified)
        refuse(QStringLiteral("the signature does not verify: ") + loggable(*address));

    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot create the Downloads folder");
    if (!mayReplace(destination))
        refuse(QStringLiteral("something other than a file is in the way: ") + destination);
    QFile::remove(destination); // a failure shows in the move below
    QFile staged(stagedPath);
    if (!staged.rename(destination))
        throw std::runtime_error("cannot move the package into Downloads: " + staged.errorString().toStdString());
    zlog(kTag, QStringLiteral("Package verified and saved: ") + destination);
    co_return destination;
}

QCoro::Task<QByteArray> UpdateService::fetchSignature(QUrl url)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const BoundedDownload::Outcome outcome = co_await BoundedDownload::fetch(
        plainRequest(url, QNetworkRequest::NoLessSafeRedirectPolicy), &buffer, kMaxSignatureBytes);
    if (!outcome.isComplete())
        refuse(QStringLiteral("no signature (status ") + QString::number(outcome.status)
               + QLatin1String("): ") + loggable(url));
    co_return buffer.data();
}

QCoro::Task<void> UpdateService::fetchPackage(QUrl url, QString path, Progress progress, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        refuse(QStringLiteral("cannot write the temporary file: ") + file.errorString());
    const BoundedDownload::Outcome outcome = co_await BoundedDownload::fetch(
        plainRequest(url, QNetworkRequest::NoLessSafeRedirectPolicy), &file, maxBytes, std::move(progress));
    if (outcome.tooLarge)
        refuse(QStringLiteral("larger than ") + QString::number(maxBytes) + QLatin1String(" bytes"));
    if (!outcome.isComplete() || !file.flush())
        refuse(QStringLiteral("download answered status ") + QString::number(outcome.status));
    file.close();
}
