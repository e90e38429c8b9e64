#pragma once

#include "models/ServiceReplies.h"
#include "services/HttpClient.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

// Asks the service at start-up whether a newer version exists (at most once in six hours per
// run), makes sure the announced installer package can be fetched, and has the update window
// shown. It also runs the installer download for the update prompt: the package and its
// detached signature are fetched into a private temporary folder, verified there, and only a
// verified package is moved into the Downloads folder. Nothing here ever runs the package.
class AppConfig;
class PackageVerifier;
class AuthService;

class UpdateService final : public QObject
{
    Q_OBJECT

public:
    UpdateService(HttpClient &http, AuthService &auth, const AppConfig &config, const PackageVerifier &verifier,
                  QObject *parent = nullptr);

    static constexpr std::chrono::seconds kCheckInterval{21600};
    // The largest package accepted; a download beyond it is cut off.
    static constexpr qint64 kMaxPackageBytes = qint64(1) << 30;
    static constexpr qint64 kMaxSignatureBytes = 4096;

    using Clock = std::function<QDateTime()>;
    using TokenSource = std::function<std::optional<QString>()>;
    using Presenter = std::function<void(const VersionCheckResponse &response)>;
    using Progress = std::function<void(double fraction)>;

    // The whole check; logs its failures and never throws.
    QCoro::Task<void> checkForUpdate();

    // Fetches, verifies and moves the package at `url` into the Downloads folder; returns the
    // package's path there. Throws UpdateError::invalidURL for an address that is not an https
    // URL (http only to a loopback host), UpdateError::downloadFailed for anything that is not
    // a verified "Zelmio-<version>.pkg", and TransportError when the transfer breaks off.
    QCoro::Task<QString> downloadUpdate(QString url, Progress progress);

    std::optional<QDateTime> lastCheckTime() const { return m_lastCheckTime; }
    QString baseUrl() const; // the API base URL, without a trailing "/"

    // Opens the update window; installed by the views at start-up (services draw nothing).
    void setWindowPresenter(Presenter presenter) { m_presenter = std::move(presenter); }
    // Test seams.
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setTokenSource(TokenSource source) { m_tokenSource = std::move(source); }
    void setMaxPackageBytes(qint64 bytes) { m_maxPackageBytes = bytes; }
    // The time-outs of the version check and of the package's HEAD probe (a minute unless a
    // test shortens them).
    void setCheckTimeouts(HttpClient::Timeouts timeouts) { m_checkTimeouts = timeouts; }
    HttpClient::Timeouts checkTimeouts() const { return m_checkTimeouts; }

    // The version named when none is known: that of a build without one, and the latest
    // version of a reply that names none.
    static QString fallbackVersion();
    // The running version (fallbackVersion() when none is set).
    static QString currentVersion();
    // The announced folder without "/" at either end, then "/Zelmio-<version>.pkg".
    static QString buildDownloadUrl(const QString &baseUrl, const QString &version);
    // "Zelmio-<version>.pkg" with a plain version (digits and dots, an optional "-suffix"):
    // the only names a downloaded package may have.
    static bool isPackageFileName(const QString &fileName);

signals:
    // On the main thread, before the window opens, when a check finds an update.
    void updateAvailable(const VersionCheckResponse &response);

private:
    QCoro::Task<VersionCheckResponse> performCheck(QString token);
    QCoro::Task<bool> checkFileExists(QString url);
    void showUpdateWindow(const VersionCheckResponse &response);

    QCoro::Task<QByteArray> fetchSignature(QUrl url);
    QCoro::Task<void> fetchPackage(QUrl url, QString path, Progress progress, qint64 maxBytes);

    HttpClient &m_http;
    const AppConfig &m_config;
    const PackageVerifier &m_verifier;
    Clock m_clock;
    TokenSource m_tokenSource;
    Presenter m_presenter;
    std::optional<QDateTime> m_lastCheckTime;
    qint64 m_maxPackageBytes = kMaxPackageBytes;
    HttpClient::Timeouts m_checkTimeouts = HttpClient::kOneMinute;
};
