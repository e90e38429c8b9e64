/*
 * Drives the start-up update check of UpdateService against DevService, a local development
 * service that holds an account and token made in initTestCase; the failure rows use scripted or
 * refusing local servers instead. init builds a fresh service for each test with a settable clock,
 * a token source and a window presenter. These record in m_order and m_presented whether the
 * updateAvailable signal fired and the window opened, and in which order. A check is awaited to
 * its end, then one event-loop turn lets the queued window open. cleanup puts back a no-update
 * reply and removes the published package.
 */
#include "core/AppConfig.h"
#include "DevService.h"
#include "services/UpdateService.h"
#include "support/Await.h"
#include "services/HttpClient.h"
#include "support/LogCapture.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestMain.h"
#include "support/TestServices.h"

#include <QJsonDocument>
#include <QTcpServer>

using TestSupport::await;
using namespace std::chrono_literals;

namespace {

// The reply announces the version as available and not mandatory, with download_url set to the
// folder that the package name gets appended to.
QJsonObject announcement(const QString &folder, const QString &version)
{
    return {{QStringLiteral("update_available"), true},
            {QStringLiteral("latest_version"), version},
            {QStringLiteral("is_mandatory"), false},
            {QStringLiteral("release_notes"), QStringLiteral("Faster search")},
            {QStringLiteral("download_url"), folder}};
}

} // namespace

// The start-up check: its six-hour gate, the request it sends, the package probe and what opens.
class UpdateCheckTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void sendsTheVersionWithTheBearerToken();
    void checksAgainOnlyAfterSixHours();
    void withoutAUsableTokenNothingIsSent_data();
    void withoutAUsableTokenNothingIsSent();
    void announcedPackageIsProbedThenShown();
    void missingPackageCountsAsNoUpdate();
    void noUpdateOpensNothingButCounts();
    void announcementWithoutAddressIsShownAsReceived();
    void undecodableReplyEndsTheCheck_data();
    void undecodableReplyEndsTheCheck();
    void downloadAddressIsTheFolderPlusThePackageName_data();
    void downloadAddressIsTheFolderPlusThePackageName();
    void sendsTheRunningVersionOrTheFallback_data();
    void sendsTheRunningVersionOrTheFallback();
    void transportFailuresAreLogged_data();
    void transportFailuresAreLogged();
    void aSlowAnswerOutlastsTheRestClientsBounds();

private:
    // The folder the development service serves packages from. Announcements point here so the
    // probe reaches a real route.
    QString downloads() const { return m_service.apiBaseUrl() + QLatin1String("/downloads/"); }
    DevUpdateRoutes &routes() { return m_service.updates(); }
    // Runs one check to its end, including the window it may queue.
    void runCheck();

    DevService m_service;
    QString m_token;
    std::unique_ptr<UpdateService> m_updates;
    // The time the injected clock reports; tests move it to step across the six-hour gate.
    QDateTime m_now;
    QList<VersionCheckResponse> m_presented;
    QStringList m_order;
};

void UpdateCheckTest::initTestCase()
{
    // Every test needs the service, so a zero result stops the whole case here.
    QVERIFY(m_service.start() != 0);
    // Points the shared config at the service. Tests that switch to another address put this one
    // back afterwards.
    TestSupport::services().config().setApiBaseUrl(m_service.apiBaseUrl());
    const DevStore::Account &account = m_service.store().createAccount(QStringLiteral("a@example.com"), QStringLiteral("pw"));
    m_token = m_service.store().issueToken(account.id);
}

void UpdateCheckTest::init()
{
    m_updates = TestSupport::makeUpdateService();
    // A fixed starting time lets lastCheckTime be compared exactly.
    m_now = QDateTime(QDate(2026, 2, 3), QTime(9, 0), Qt::UTC);
    m_updates->setClock([this] { return m_now; });
    m_updates->setTokenSource([this]() -> std::optional<QString> { return m_token; });
    // The service is the connection's context, so the connection goes away when the next init
    // replaces the service.
    QObject::connect(m_updates.get(), &UpdateService::updateAvailable, m_updates.get(),
                     [this] { m_order << QStringLiteral("callback"); });
    m_updates->setWindowPresenter([this](const VersionCheckResponse &response) {
        m_order << QStringLiteral("window");
        m_presented << response;
    });
    m_presented.clear();
    m_order.clear();
}

void UpdateCheckTest::cleanup()
{
    routes().setVersionReply({{QStringLiteral("update_available"), false}});
    routes().removePackage(QStringLiteral("Zelmio-2.1.0.pkg"));
}

void UpdateCheckTest::runCheck()
{
    await(m_updates->checkForUpdate());
    QCoreApplication::processEvents(); // the window is queued for the next turn
}

void UpdateCheckTest::sendsTheVersionWithTheBearerToken()
{
    const qsizetype before = routes().checkRequests().size();
    runCheck();
    QCOMPARE(routes().checkRequests().size(), before + 1);
    const DevUpdateRoutes::CheckRequest request = routes().checkRequests().constLast();
    QCOMPARE(request.authorization, QByteArray("Bearer ") + m_token.toLatin1());
    QCOMPARE(request.contentType, QByteArray("application/json"));
    // The body carries only the current version, and the token goes in a Bearer header.
    QCOMPARE(request.body, QByteArray(R"({"current_version":"1.0.0"})"));
}

void UpdateCheckTest::checksAgainOnlyAfterSixHours()
{
    const qsizetype before = routes().checkRequests().size();
    runCheck();
    QCOMPARE(m_updates->lastCheckTime(), m_now);
    const QDateTime first = m_now;

    // Five hours and fifty-nine minutes later is one minute short, so no request goes out and
    // lastCheckTime keeps the first time.
    m_now = first.addSecs(5 * 3600 + 59 * 60);
    runCheck();
    QCOMPARE(routes().checkRequests().size(), before + 1);
    QCOMPARE(m_updates->lastCheckTime(), first);

    // Exactly six hours is enough, so the gate opens at the boundary itself.
    m_now = first.addSecs(6 * 3600);
    runCheck();
    QCOMPARE(routes().checkRequests().size(), before + 2);
    QCOMPARE(m_updates->lastCheckTime(), m_now);
}

void UpdateCheckTest::withoutAUsableTokenNothingIsSent_data()
{
    QTest::addColumn<std::optional<QString>>("token");
    QTest::newRow("none") << std::optional<QString>();
    QTest::newRow("empty") << std::optional<QString>(QString());
    // A token holding a line break is treated like no token. None of the three rows sends a
    // request, records a check time or logs anything.
    QTest::newRow("with a line break") << std::optional<QString>(QStringLiteral("abc\r\nX-Evil: 1"));
}

void UpdateCheckTest::withoutAUsableTokenNothingIsSent()
{
    QFETCH(std::optional<QString>, token);
    m_updates->setTokenSource([token] { return token; });
    TestSupport::LogCapture log;
    const qsizetype before = routes().checkRequests().size();
    runCheck();
    QCOMPARE(routes().checkRequests().size(), before);
    QVERIFY(!m_updates->lastCheckTime());
    QVERIFY(log.lines().isEmpty());
}

void UpdateCheckTest::announcedPackageIsProbedThenShown()
{
    routes().publishPackage(QStringLiteral("Zelmio-2.1.0.pkg"), "package");
    // The folder ends in two extra slashes, yet the probe and the window still get a single slash
    // before the package name.
    routes().setVersionReply(announcement(downloads() + QLatin1String("//"), QStringLiteral("2.1.0")));
    TestSupport::LogCapture log;
    runCheck();

    const QString package = downloads() + QLatin1String("Zelmio-2.1.0.pkg");
    QVERIFY(routes().downloadRequests().contains(QStringLiteral("HEAD Zelmio-2.1.0.pkg")));
    QVERIFY(log.contains(QStringLiteral("File exists (200): ") + package)); // the bare line, no mark or tag
    // The updateAvailable signal fires before the queued window opens.
    QCOMPARE(m_order, (QStringList{QStringLiteral("callback"), QStringLiteral("window")}));
    QCOMPARE(m_presented.size(), 1);
    QCOMPARE(m_presented.constFirst().downloadUrl, package);
    QCOMPARE(m_presented.constFirst().latestVersion, QStringLiteral("2.1.0"));
    QCOMPARE(m_presented.constFirst().releaseNotes, QStringLiteral("Faster search"));
    QCOMPARE(m_presented.constFirst().isMandatory, false);
}

void UpdateCheckTest::missingPackageCountsAsNoUpdate()
{
    routes().setVersionReply(announcement(downloads(), QStringLiteral("2.1.0")));
    TestSupport::LogCapture log;
    runCheck();
    // A 404 on the probe logs these two lines and nothing else. Neither the signal nor the window
    // follows.
    QCOMPARE(log.lines(), (QStringList{QStringLiteral("File not found (404): ") + downloads()
                                           + QLatin1String("Zelmio-2.1.0.pkg"),
                                       QStringLiteral("Update file not available yet, skipping update notification")}));
    QVERIFY(m_presented.isEmpty());
    QVERIFY(m_order.isEmpty());
    QCOMPARE(m_updates->lastCheckTime(), m_now); // a successful check: the next one waits six hours
}

void UpdateCheckTest::noUpdateOpensNothingButCounts()
{
    runCheck();
    QVERIFY(m_presented.isEmpty());
    QCOMPARE(m_updates->lastCheckTime(), m_now);
}

void UpdateCheckTest::announcementWithoutAddressIsShownAsReceived()
{
    QJsonObject reply = announcement(downloads(), QStringLiteral("2.1.0"));
    // Without a download_url nothing is probed, and the window gets the reply as it came: no
    // address, and the mandatory flag kept.
    reply.remove(QStringLiteral("download_url"));
    reply.insert(QStringLiteral("is_mandatory"), true);
    routes().setVersionReply(reply);
    const qsizetype probes = routes().downloadRequests().size();
    runCheck();
    QCOMPARE(routes().downloadRequests().size(), probes);
    QCOMPARE(m_presented.size(), 1);
    QVERIFY(!m_presented.constFirst().downloadUrl);
    QCOMPARE(m_presented.constFirst().isMandatory, true);
}

void UpdateCheckTest::undecodableReplyEndsTheCheck_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("error");
    QTest::newRow("no update_available") << QJsonObject{{QStringLiteral("latest_version"), QStringLiteral("2.1.0")}}
                                         << QString() << QStringLiteral("key not found: \"update_available\"");
    QTest::newRow("update_available as text")
        << QJsonObject{{QStringLiteral("update_available"), QStringLiteral("yes")}} << QString()
        << QStringLiteral("type mismatch for \"update_available\": expected a Boolean, found a string");
    // A refused token is not reported as such. The 401 body is decoded like any reply and fails on
    // the missing key.
    QTest::newRow("refused token (401 detail body)") << QJsonObject{} << QStringLiteral("revoked")
                                                     << QStringLiteral("key not found: \"update_available\"");
}

void UpdateCheckTest::undecodableReplyEndsTheCheck()
{
    QFETCH(QJsonObject, reply);
    QFETCH(QString, token);
    QFETCH(QString, error);
    // An empty reply keeps the route's current reply, and an empty token keeps the token set in
    // init.
    if (!reply.isEmpty())
        routes().setVersionReply(reply);
    if (!token.isEmpty())
        m_updates->setTokenSource([token]() -> std::optional<QString> { return token; });
    TestSupport::LogCapture log;
    runCheck();
    QCOMPARE(log.lines(), QStringList(QStringLiteral("Update check failed: ") + error));
    // A failed decode leaves lastCheckTime unset, so the next start-up checks again.
    QVERIFY(!m_updates->lastCheckTime());
    QVERIFY(m_presented.isEmpty());
}

void UpdateCheckTest::downloadAddressIsTheFolderPlusThePackageName_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("package");
    QTest::newRow("plain") << "https://dl.example.com/pkgs" << "https://dl.example.com/pkgs/Zelmio-2.1.0.pkg";
    QTest::newRow("trailing slash") << "https://dl.example.com/pkgs/" << "https://dl.example.com/pkgs/Zelmio-2.1.0.pkg";
    QTest::newRow("repeated trailing slashes")
        << "https://dl.example.com/pkgs///" << "https://dl.example.com/pkgs/Zelmio-2.1.0.pkg";
    // Slashes are trimmed from both ends and one is put back before the name. "//pkgs/" becomes
    // "pkgs/", and "///" trims to nothing, leaving only "/" plus the package name.
    QTest::newRow("leading slashes") << "//pkgs/" << "pkgs/Zelmio-2.1.0.pkg";
    QTest::newRow("only slashes") << "///" << "/Zelmio-2.1.0.pkg";
}

void UpdateCheckTest::downloadAddressIsTheFolderPlusThePackageName()
{
    QFETCH(QString, folder);
    QFETCH(QString, package);
    QCOMPARE(UpdateService::buildDownloadUrl(folder, QStringLiteral("2.1.0")), package);
}

void UpdateCheckTest::sendsTheRunningVersionOrTheFallback_data()
{
    QTest::addColumn<QString>("running");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("a version set") << QStringLiteral("2.3.4") << QByteArray(R"({"current_version":"2.3.4"})");
    QTest::newRow("none set: 1.0.0") << QString() << QByteArray(R"({"current_version":"1.0.0"})");
}

// The tests' own build is 1.0.0 as well: only a version set here tells the two apart.
void UpdateCheckTest::sendsTheRunningVersionOrTheFallback()
{
    QFETCH(QString, running);
    QFETCH(QByteArray, body);
    const QString built = QCoreApplication::applicationVersion();
    // The version is changed only around the check and put back at once, so later tests keep the
    // build's value. An empty value makes the service send 1.0.0.
    QCoreApplication::setApplicationVersion(running);
    runCheck();
    QCoreApplication::setApplicationVersion(built);
    QCOMPARE(routes().checkRequests().constLast().body, body);
}

void UpdateCheckTest::transportFailuresAreLogged_data()
{
    QTest::addColumn<bool>("packageProbe"); // false: the check itself cannot reach the service
    QTest::addColumn<QStringList>("linesStart");
    QTest::addColumn<bool>("counts");
    QTest::newRow("the check") << false << QStringList{QStringLiteral("Update check failed: ")} << false;
    QTest::newRow("the package's probe")
        << true
        << QStringList{QStringLiteral("Check file exists error: "),
                       QStringLiteral("Update file not available yet, skipping update notification")}
        << true;
}

void UpdateCheckTest::transportFailuresAreLogged()
{
    QFETCH(bool, packageProbe);
    QFETCH(QStringList, linesStart);
    QFETCH(bool, counts);
    QTcpServer closed; // a loopback port that refuses: listening stops before anything is sent
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QString refusing = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    TestSupport::ScriptedHttpServer service;
    QVERIFY(service.start() != 0);
    // The announced folder points at the refusing port. In the probe row the check itself succeeds
    // on the scripted server and only the HEAD probe fails.
    QJsonObject reply = announcement(refusing + QLatin1String("/pkgs"), QStringLiteral("2.1.0"));
    service.setReply(QStringLiteral("/version/check"), {200, QJsonDocument(reply).toJson()});
    // In the check row the API base itself refuses, so the check fails before any reply arrives.
    TestSupport::services().config().setApiBaseUrl(packageProbe ? service.baseUrl() : refusing);

    TestSupport::LogCapture log;
    runCheck();
    // The address is put back before any assertion, so a failing comparison does not leave later
    // tests pointed at a dead port.
    TestSupport::services().config().setApiBaseUrl(m_service.apiBaseUrl());
    const QStringList lines = log.lines();
    QCOMPARE(lines.size(), linesStart.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QVERIFY2(lines.at(i).startsWith(linesStart.at(i)), qPrintable(lines.at(i)));
        // A prefix that ends in a space must be followed by more text, which shows the transport
        // error's own description was appended.
        QVERIFY2(lines.at(i).size() > linesStart.at(i).size() || !linesStart.at(i).endsWith(u' '),
                 "the error's own description follows");
    }
    // A failed probe still counts as a completed check; a failed check request does not.
    QCOMPARE(bool(m_updates->lastCheckTime()), counts);
    QVERIFY(m_presented.isEmpty());
}

// The check waits a minute for its answer, longer than the REST client's requests do.
void UpdateCheckTest::aSlowAnswerOutlastsTheRestClientsBounds()
{
    QCOMPARE(m_updates->checkTimeouts().idle, 60s);
    QCOMPARE(m_updates->checkTimeouts().total, 60s);
    TestSupport::ScriptedHttpServer service;
    QVERIFY(service.start() != 0);
    service.setReply(QStringLiteral("/version/check"), {200, R"({"update_available":false})"});
    // Hold keeps the request open without an answer until releaseHeld is called.
    service.setMode(TestSupport::ScriptedHttpServer::Mode::Hold);
    TestSupport::services().config().setApiBaseUrl(service.baseUrl());
    HttpClient &http = TestSupport::services().http();
    const HttpClient::Timeouts restBounds = http.timeouts();
    // The shared client's bounds are cut to 100 ms. Because the check still succeeds after 300 ms,
    // it must be running under its own one-minute bounds.
    http.setTimeouts({100ms, 100ms});

    TestSupport::LogCapture log;
    QCoro::Task<void> check = m_updates->checkForUpdate();
    // Waits until the request has actually reached the server before the delay starts.
    QTRY_COMPARE(service.heldCount(), 1);
    QTest::qWait(300); // well past the REST client's bounds
    service.releaseHeld();
    await(std::move(check));
    // Bounds and address are put back before the assertions so the shared client is not left
    // shortened.
    http.setTimeouts(restBounds);
    TestSupport::services().config().setApiBaseUrl(m_service.apiBaseUrl());
    QCOMPARE(log.lines(), QStringList());
    QCOMPARE(m_updates->lastCheckTime(), m_now);
}

ZELMIO_TEST_MAIN(UpdateCheckTest)
#include "tst_updatecheck.moc"
