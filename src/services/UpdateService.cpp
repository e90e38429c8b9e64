/*
 * Checks the service for a newer version and fetches a verified installer package. checkForUpdate
 * throttles itself by m_lastCheckTime, needs a usable token, and hands off to performCheck, which
 * posts the running version and, when an update is announced, probes the built package address
 * with HEAD before the window is shown on a later event-loop turn. downloadUpdate settles the
 * target name and Downloads path first, then fetches the signature, then the package into a
 * QTemporaryDir, verifies it on a pool thread, and only then renames it into place. Every refusal
 * logs its reason and throws the generic downloadFailed error.
 */
#include "services/UpdateService.h"

#include "core/AppConfig.h"
#include "core/Log.h"
#include "models/JsonReader.h"
#include "platform/PackageVerifier.h"
#include "services/AuthService.h"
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

QString loggable(const QUrl &url)
{
    // Drops user info, query and fragment, so credentials or parameters carried in an address
    // never reach the log.
    return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

// A request with the download time-out and no headers of its own.
QNetworkRequest plainRequest(const QUrl &url, QNetworkRequest::RedirectPolicy redirects, std::chrono::milliseconds timeout)
{
    QNetworkRequest request(url);
    // setTransferTimeout takes milliseconds as an int, hence the narrowing of the chrono count.
    request.setTransferTimeout(int(timeout.count()));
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
    // Only the log gets the reason; the caller and the user see the generic downloadFailed text.
    qCWarning(lcUpdate).noquote() << QStringLiteral("Package refused: ") + why;
    throw UpdateError(UpdateError::Code::downloadFailed);
}

// Only a regular file (not a link, not a folder) is ever replaced in the Downloads folder.
bool mayReplace(const QString &path)
{
    const QFileInfo info(path);
    // Checked before exists(), which follows the link: a dangling link reports as not existing and
    // would otherwise pass.
    if (info.isSymLink()) // a dangling link too
        return false;
    return !info.exists() || info.isFile();
}

struct PackageTarget
{
    QUrl url;
    QString fileName;
    QString destination; // in the Downloads folder
};

// Everything about the address is settled before anything is fetched: the name becomes a file
// name in the user's Downloads folder.
PackageTarget packageTarget(const QString &text)
{
    const std::optional<QUrl> url = packageAddress(text);
    if (!url)
        throw UpdateError(UpdateError::Code::invalidURL);
    const QString fileName = url->fileName(QUrl::FullyDecoded);
    if (!UpdateService::isPackageFileName(fileName))
        refuse(QStringLiteral("not an installer package name: ") + loggable(*url));
    PackageTarget target{*url, fileName, QDir(downloadsFolder()).filePath(fileName)};
    // Checked here so a path in the way refuses before anything is fetched; moveIntoDownloads
    // checks again, since the download takes time.
    if (!mayReplace(target.destination))
        refuse(QStringLiteral("something other than a file is in the way: ") + target.destination);
    return target;
}

QString stagingTemplate()
{
    // QTemporaryDir replaces the trailing "XXXXXX" with random characters, so each download gets
    // its own folder.
    return QDir(QDir::tempPath()).filePath(QStringLiteral("Zelmio-update-XXXXXX"));
}

// A free function taking a pointer, so QtConcurrent::run can hand the verifier to a pool thread.
bool verifyStaged(const PackageVerifier *verifier, const QString &path, const QByteArray &signature)
{
    return verifier->verify(path, signature);
}

void moveIntoDownloads(const QString &stagedPath, const QString &destination)
{
    if (!QDir().mkpath(QFileInfo(destination).path()))
        throw std::runtime_error("cannot create the Downloads folder");
    if (!mayReplace(destination))
        refuse(QStringLiteral("something other than a file is in the way: ") + destination);
    // QFile::rename refuses when the destination exists, so an older file of the same name goes
    // first.
    QFile::remove(destination); // a failure shows in the move below
    QFile staged(stagedPath);
    if (!staged.rename(destination))
        throw std::runtime_error("cannot move the package into Downloads: " + staged.errorString().toStdString());
    qCInfo(lcUpdate).noquote() << QStringLiteral("Package verified and saved: ") + destination;
}

} // namespace


UpdateService::UpdateService(HttpClient &http, AuthService &auth, const AppConfig &config,
                             const PackageVerifier &verifier, QObject *parent)
    : QObject(parent)
    , m_http(http)
    , m_config(config)
    , m_verifier(verifier)
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
    , m_tokenSource([&auth] { return auth.getToken(); })
{
}

QString UpdateService::baseUrl() const
{
    return m_config.apiBaseUrl();
}

QString UpdateService::fallbackVersion()
{
    return QStringLiteral("1.0.0");
}

QString UpdateService::currentVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? fallbackVersion() : version;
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
    // \A and \z anchor the whole string, so no prefix, suffix or trailing newline slips through.
    // With the fixed prefix, "…-2.1.0.pkg" and "…-2.1.0-beta.1.pkg" match; "…-2..1.pkg" and
    // "…-2.1.0.pkg.sig" do not. Compiled once, on first use.
    static const QRegularExpression pattern(
        QStringLiteral("\\AZelmio-[0-9]+(\\.[0-9]+)*(-[0-9A-Za-z]+(\\.[0-9A-Za-z]+)*)?\\.pkg\\z"));
    return pattern.match(fileName).hasMatch();
}

QCoro::Task<void> UpdateService::checkForUpdate()
{
    // Lets the code after the await tell whether the service was destroyed meanwhile.
    QPointer<UpdateService> self(this);
    const QDateTime now = m_clock();
    // m_lastCheckTime is set only after a check that completed, so a failed or skipped check does
    // not start the six-hour wait and the next call tries again.
    if (m_lastCheckTime && m_lastCheckTime->msecsTo(now) < std::chrono::milliseconds(kCheckInterval).count())
        co_return;
    const std::optional<QString> token = m_tokenSource();
    if (!token || !HttpClient::isUsableToken(*token))
        co_return;

    VersionCheckResponse response;
    try {
        // Every exception from the check is caught here, which keeps this coroutine from throwing.
        response = co_await performCheck(*token);
    } catch (const std::exception &error) {
        Log::line(QStringLiteral("Update check failed: ") + QString::fromUtf8(error.what()));
        co_return;
    } catch (...) {
        Log::line(QStringLiteral("Update check failed: unknown error"));
        co_return;
    }
    if (!self)
        co_return;
    // Read again after the reply, so the interval counts from the end of the check.
    m_lastCheckTime = m_clock();
    if (response.updateAvailable) {
        // Queued with `this` as context: the window opens from the event loop after this coroutine
        // is done, and not at all if the service is gone by then. The response is captured by
        // value.
        QMetaObject::invokeMethod(
            this, [this, response] { showUpdateWindow(response); }, Qt::QueuedConnection);
    }
}

QCoro::Task<VersionCheckResponse> UpdateService::performCheck(QString token)
{
    const QUrl url(baseUrl() + QLatin1String("/version/check"), QUrl::StrictMode);
    // Thrown to checkForUpdate, which logs it as a failed check.
    if (!url.isValid() || url.isRelative())
        throw std::runtime_error("the API base URL does not form a valid address");
    QNetworkRequest request = m_http.jsonRequest(url);
    HttpClient::authorize(request, token);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // The body is the single field "current_version" with the running version.
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("current_version"), currentVersion()}}).toJson(QJsonDocument::Compact);

    // The status is not examined: a refusal has no "update_available" and fails to decode.
    const QByteArray method("POST");
    const HttpReply reply = co_await m_http.sendWithin(m_checkTimeouts, request, method, body);
    VersionCheckResponse response = VersionCheckResponse::fromJson(JsonReader::parse(reply.body));

    // Only a reply naming both a folder and a version is probed; any other is passed on as
    // decoded.
    if (!response.updateAvailable || !response.downloadUrl || !response.latestVersion)
        co_return response;
    const QString packageUrl = buildDownloadUrl(*response.downloadUrl, *response.latestVersion);
    const bool exists = co_await checkFileExists(packageUrl);
    if (exists) {
        // The window then gets the package's full address instead of the announced folder.
        response.downloadUrl = packageUrl;
        co_return response;
    }
    Log::line(QStringLiteral("Update file not available yet, skipping update notification"));
    co_return VersionCheckResponse{};
}

QCoro::Task<bool> UpdateService::checkFileExists(QString url)
{
    const std::optional<QUrl> address = packageAddress(url);
    // The same address rule as downloadUpdate, so an address the download would refuse reports as
    // missing without a request.
    if (!address)
        co_return false;
    // A plain request carries no authorization; the idle time-out also serves as the transfer
    // time-out.
    const QNetworkRequest request = plainRequest(*address, QNetworkRequest::NoLessSafeRedirectPolicy, m_checkTimeouts.idle);
    const QByteArray method("HEAD");
    try {
        const HttpReply reply = co_await m_http.sendWithin(m_checkTimeouts, request, method);
        const QString status = QString::number(reply.status);
        Log::line((reply.status == 200 ? QStringLiteral("File exists (") : QStringLiteral("File not found ("))
                  + status + QLatin1String("): ") + loggable(*address));
        // Only 200 counts, taken after any redirects the policy allows; any other status is a
        // missing file.
        co_return reply.status == 200;
    } catch (const std::exception &error) {
        Log::line(QStringLiteral("Check file exists error: ") + QString::fromUtf8(error.what()));
    }
    co_return false;
}

void UpdateService::showUpdateWindow(const VersionCheckResponse &response)
{
    // The signal goes out before the presenter runs; without a presenter only the warning follows.
    Q_EMIT updateAvailable(response);
    if (m_presenter)
        m_presenter(response);
    else
        qCWarning(lcUpdate).noquote() << QStringLiteral("An update is available, but no update window is installed");
}

QCoro::Task<QString> UpdateService::downloadUpdate(QString url, Progress progress)
{
    // Throws before any folder is made or anything fetched.
    const PackageTarget target = packageTarget(url);

    // Private to this user (0700) and removed with everything in it when this frame ends, so a
    // package that fails is deleted and nothing else can swap it between check and move.
    QTemporaryDir staging(stagingTemplate());
    if (!staging.isValid())
        refuse(QStringLiteral("no temporary folder: ") + staging.errorString());
    // The staged file already bears the final name, so the rename only changes its folder.
    const QString stagedPath = staging.filePath(target.fileName);

    // Awaited values are built first: gcc 12 may destroy a temporary of a co_await expression twice.
    const QUrl signatureUrl = signatureAddress(target.url);
    // The small signature comes first, so a missing one refuses before the large package is
    // fetched.
    const QByteArray signature = co_await fetchSignature(signatureUrl);
    co_await fetchPackage(target.url, stagedPath, std::move(progress), m_maxPackageBytes);

    // Hashing up to a gigabyte is no work for the main thread.
    QFuture<bool> verification = QtConcurrent::run(&verifyStaged, &m_verifier, stagedPath, signature);
    const bool verified = co_await verification;
    if (!verified)
        refuse(QStringLiteral("the signature does not verify: ") + loggable(target.url));
    // Runs before `staging` is destroyed, so the renamed package leaves the folder before it is
    // removed.
    moveIntoDownloads(stagedPath, target.destination);
    co_return target.destination;
}

QCoro::Task<QByteArray> UpdateService::fetchSignature(QUrl url)
{
    // Held in memory; BoundedDownload stops it at kMaxSignatureBytes (4096).
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const QNetworkRequest request = plainRequest(url, QNetworkRequest::NoLessSafeRedirectPolicy, m_http.downloadTimeout());
    const BoundedDownload::Outcome outcome = co_await BoundedDownload::fetch(m_http.network(), request, &buffer, kMaxSignatureBytes);
    if (!outcome.isComplete())
        refuse(QStringLiteral("no signature (status ") + QString::number(outcome.status)
               + QLatin1String("): ") + loggable(url));
    co_return buffer.data();
}

QCoro::Task<void> UpdateService::fetchPackage(QUrl url, QString path, Progress progress, qint64 maxBytes)
{
    QFile file(path);
    // NewOnly fails if the file already exists, so only a file created here is written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        refuse(QStringLiteral("cannot write the temporary file: ") + file.errorString());
    const QNetworkRequest request = plainRequest(url, QNetworkRequest::NoLessSafeRedirectPolicy, m_http.downloadTimeout());
    const BoundedDownload::Outcome outcome = co_await BoundedDownload::fetch(m_http.network(), request, &file, maxBytes, std::move(progress));
    // Checked before completeness, so an oversized package logs the size limit instead of a
    // status.
    if (outcome.tooLarge)
        refuse(QStringLiteral("larger than ") + QString::number(maxBytes) + QLatin1String(" bytes"));
    // Flushed before the check, so a write that failed refuses too.
    if (!outcome.isComplete() || !file.flush())
        refuse(QStringLiteral("download answered status ") + QString::number(outcome.status));
    // Closed here, so the data is complete on disk before the caller verifies it on another
    // thread.
    file.close();
}
