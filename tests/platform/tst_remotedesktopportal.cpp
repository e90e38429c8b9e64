// The paste keystroke through the RemoteDesktop portal, against a stand-in of the portal on a
// bus of the test's own. The grant's restore token: kept in the real keyring (the Secret Service
// that `make test` runs), handed to the portal at the next run, and replaced by the one the
// portal hands out; the portals installed here are version 1 and keep no grant, so the stand-in
// speaks version 2 and checks each token it is given the way a portal does: a token it issued,
// once. The keys: the portal may pass calls that are in flight together on in either order (the
// GNOME one does, under load), and so does the stand-in.
#include "platform/KeychainSecretStore.h"
#include "platform/PortalRestoreToken.h"
#include "platform/PortalRequest.h"
#include "platform/RemoteDesktopKeySynthesizer.h"
#include "support/Await.h"
#include "support/LogCapture.h"
#include "support/MemorySecretStore.h"
#include "support/PrivateBus.h"
#include "support/TestMain.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>
#include <QUuid>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using TestSupport::await;
using Status = SecretStore::Status;

namespace {

const QString kDesktopPath = u"/org/freedesktop/portal/desktop"_s;
const QString kRemoteDesktop = u"org.freedesktop.portal.RemoteDesktop"_s;

// The portal's RemoteDesktop interface as a desktop that keeps grants offers it. A Start whose
// session was handed a token this portal issued and nobody used yet is restored at once;
// any other Start "shows the dialog" (counted), which the user answers with Share. Every
// granted session asked to persist gets a new token.
class RemoteDesktopStandIn final : public QDBusVirtualObject
{
public:
    RemoteDesktopStandIn(const QDBusConnection &bus, uint version)
        : m_bus(bus)
        , m_version(version)
    {
    }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() == u"org.freedesktop.DBus.Properties" && message.member() == u"Get") {
            const QString property = message.arguments().value(1).toString();
            const uint value = property == u"version" ? m_version : 1 /* a keyboard */;
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
            return true;
        }
        if (message.interface() == u"org.freedesktop.portal.Session" && message.member() == u"Close") {
            closed << message.path();
            connection.send(message.createReply());
            return true;
        }
        if (message.interface() != kRemoteDesktop)
            return false;
        const QVariantList arguments = message.arguments();
        if (message.member() == u"NotifyKeyboardKeycode") {
            holdKey(message);
            return true;
        }
        const QVariantMap options = qdbus_cast<QVariantMap>(arguments.constLast());
        const QString request = kDesktopPath + u"/request/"_s + message.service().mid(1).replace(u'.', u'_') + u'/'
                                + options.value(u"handle_token"_s).toString();
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        if (message.member() == u"CreateSession") {
            session = kDesktopPath + u"/session/client/"_s + options.value(u"session_handle_token"_s).toString();
            respond(request, 0, {{u"session_handle"_s, session}});
        } else if (message.member() == u"SelectDevices") {
            selected << options;
            respond(request, 0, {});
        } else if (message.member() == u"Start") {
            start(request);
        }
        return true;
    }

    // A token as this portal hands them out, good for one session.
    QString issue()
    {
        const QString token = u"restore-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
        issued << token;
        m_good.insert(token);
        return token;
    }
    void spend(const QString &token) { m_good.remove(token); }

    // The desktop (or the user, in its settings) ends the session.
    void closeSession()
    {
        m_bus.send(QDBusMessage::createSignal(session, u"org.freedesktop.portal.Session"_s, u"Closed"_s)
                   << QVariantMap());
    }

    QString session;
    QList<QVariantMap> selected; // the options of each SelectDevices
    int dialogs = 0;
    QList<QPair<int, bool>> keys; // key code and pressed, as forwarded into the current session
    QStringList closed;
    QStringList issued;

private:
    // A call waits a moment before it is passed on; calls that wait together go on in any order
    // (here the last first).
    void holdKey(const QDBusMessage &message)
    {
        m_heldKeys.prepend(message);
        if (m_heldKeys.size() == 1)
            QTimer::singleShot(20, &m_timerContext, [this] { forwardHeldKeys(); });
    }
    void forwardHeldKeys()
    {
        for (const QDBusMessage &message : std::exchange(m_heldKeys, {})) {
            const QVariantList arguments = message.arguments();
            if (arguments.value(0).value<QDBusObjectPath>().path() == session)
                keys << qMakePair(arguments.value(2).toInt(), arguments.value(3).toUInt() == 1);
            m_bus.send(message.createReply());
        }
    }

    void start(const QString &request)
    {
        const QVariantMap options = selected.value(selected.size() - 1);
        const QString given = options.value(u"restore_token"_s).toString();
        if (!m_good.remove(given)) // restored without asking, once
            ++dialogs;
        QVariantMap results{{u"devices"_s, 1u}};
        if (options.contains(u"persist_mode"_s)) {
            results.insert(u"restore_token"_s, issue());
            results.insert(u"persist_mode"_s, options.value(u"persist_mode"_s));
        }
        respond(request, 0, results);
    }

    void respond(const QString &path, uint response, const QVariantMap &results) const
    {
        QDBusMessage signal = QDBusMessage::createSignal(path, u"org.freedesktop.portal.Request"_s, u"Response"_s);
        signal << response << results;
        m_bus.send(signal);
    }

    QDBusConnection m_bus;
    uint m_version;
    QSet<QString> m_good;
    QList<QDBusMessage> m_heldKeys;
    QObject m_timerContext;
};

// One stand-in portal on the private bus and a client connection to it, for one test.
struct PortalOnBus
{
    PortalOnBus(const QString &address, uint version)
        : name(u"remote-desktop-"_s + QUuid::createUuid().toString(QUuid::Id128))
        , portalBus(QDBusConnection::connectToBus(address, u"portal-"_s + name))
        , clientBus(QDBusConnection::connectToBus(address, u"client-"_s + name))
        , portal(portalBus, version)
    {
        registered = portalBus.registerVirtualObject(kDesktopPath, &portal, QDBusConnection::SubPath)
                     && portalBus.registerService(PortalRequest::kService);
    }
    ~PortalOnBus()
    {
        portalBus.unregisterService(PortalRequest::kService);
        portalBus.unregisterObject(kDesktopPath, QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus(u"portal-"_s + name);
        QDBusConnection::disconnectFromBus(u"client-"_s + name);
    }

    QString name;
    QDBusConnection portalBus;
    QDBusConnection clientBus;
    RemoteDesktopStandIn portal;
    bool registered = false;
};

// The keyring's password dialog (gnome-keyring asks it through this name) left open by the
// user: it takes the keyring's request and never answers.
class UnansweredPrompter final : public QDBusVirtualObject
{
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        asked << message.member();
        return true;
    }

    QStringList asked;
};

// A gnome-keyring of the test's own on a bus of its own: locking it locks no other suite's
// keyring. Its password only guards this throw-away keyring.
class KeyringOfItsOwn final
{
public:
    KeyringOfItsOwn()
    {
        if (m_bus.address().isEmpty() || !m_home.isValid() || !QDir(m_home.path()).mkdir(u"run"_s))
            return;
        QFile::setPermissions(m_home.filePath(u"run"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_bus.address());
        environment.insert(u"HOME"_s, m_home.path());
        environment.insert(u"XDG_RUNTIME_DIR"_s, m_home.filePath(u"run"_s));
        m_daemon.setProcessEnvironment(environment);
        m_daemon.start(u"gnome-keyring-daemon"_s, {u"--foreground"_s, u"--unlock"_s, u"--components=secrets"_s});
        m_daemon.write("zelmio-test-keyring");
        m_daemon.closeWriteChannel();
        bus = QDBusConnection::connectToBus(m_bus.address(), u"keyring-of-its-own"_s);
        m_started = QTest::qWaitFor([this] { return bus.interface()->isServiceRegistered(u"org.freedesktop.secrets"_s); }, 10000);
    }
    ~KeyringOfItsOwn()
    {
        QDBusConnection::disconnectFromBus(u"keyring-of-its-own"_s);
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }

    bool isRunning() const { return m_started; }
    bool lock()
    {
        QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.secrets"_s, u"/org/freedesktop/secrets"_s,
                                                           u"org.freedesktop.Secret.Service"_s, u"Lock"_s);
        call << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(u"/org/freedesktop/secrets/collection/login"_s)});
        return bus.call(call).type() == QDBusMessage::ReplyMessage;
    }
    // What the peer answered; the event loop runs meanwhile (the stand-in portal answers on it).
    QString runPeer(const QStringList &arguments) const
    {
        QProcess peer;
        peer.setProcessEnvironment(environment);
        peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        peer.start(QCoreApplication::applicationDirPath() + u"/remote_desktop_peer"_s, arguments);
        if (!peer.waitForStarted(5000) || !QTest::qWaitFor([&peer] { return peer.state() == QProcess::NotRunning; }, 60000))
            return u"the peer did not finish"_s;
        return QString::fromUtf8(peer.readAllStandardOutput()).trimmed();
    }

    QProcessEnvironment environment;
    QDBusConnection bus{u"none"_s};

private:
    PrivateBus m_bus;
    QTemporaryDir m_home;
    QProcess m_daemon;
    bool m_started = false;
};

enum class KeyringTrouble { None, Unavailable, Refused, Unanswered };

} // namespace

Q_DECLARE_METATYPE(KeyringTrouble)

class RemoteDesktopPortalTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void theGrantIsKeptInTheKeyringAndRestoresTheNextRun();
    void aTokenThePortalNoLongerTakesIsReplaced_data();
    void aTokenThePortalNoLongerTakesIsReplaced();
    void aKeyringThatCannotBeHadMeansAskingAgain_data();
    void aKeyringThatCannotBeHadMeansAskingAgain();
    void aLockedKeyringMeansAskingAgain_data();
    void aLockedKeyringMeansAskingAgain();
    void aPortalThatKeepsNoGrantsIsGivenNoToken();
    void keysReachThePortalInTheOrderTheyArePressed_data();
    void keysReachThePortalInTheOrderTheyArePressed();

private:
    // One paste through `keys`: the session started (true) or not, and its stroke typed.
    static bool paste(RemoteDesktopKeySynthesizer &keys, RemoteDesktopStandIn &portal);
    QString storedToken();
    // RemoteDesktopKeySynthesizer::ifOffered() with the test's keyring. It waits for the portal's
    // answer, so it runs on a thread of its own while this one's loop lets the stand-in answer.
    std::unique_ptr<KeySynthesizer> offeredSynthesizer(const QDBusConnection &bus);
    // Every file under the test's home folder (settings, caches, state) that holds `secret`.
    static QStringList filesHolding(const QString &secret);

    std::unique_ptr<PrivateBus> m_bus;
    // A service of its own, so suites running at once never share an item.
    const QString m_service = u"app.zelmio.Zelmio.test-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::unique_ptr<KeychainSecretStore> m_keyring;
};

void RemoteDesktopPortalTest::initTestCase()
{
    m_bus = std::make_unique<PrivateBus>();
    QVERIFY2(!m_bus->address().isEmpty(), "dbus-daemon must start a bus of the test's own");
    m_keyring = std::make_unique<KeychainSecretStore>(m_service);
    const SecretStore::Result probe = await(m_keyring->read(u"probe"_s));
    if (probe.status == Status::Unavailable || probe.status == Status::Failed) {
        if (TestSupport::TestEnvironment::isCi())
            QFAIL(qPrintable(u"no usable Secret Service: "_s + probe.error));
        QSKIP("no Secret Service (run under make test)");
    }
}

void RemoteDesktopPortalTest::cleanup()
{
    if (m_keyring)
        await(m_keyring->remove(PortalRestoreToken::keyringKey()));
}

bool RemoteDesktopPortalTest::paste(RemoteDesktopKeySynthesizer &keys, RemoteDesktopStandIn &portal)
{
    QSignalSpy finished(&keys, &RemoteDesktopKeySynthesizer::sessionFinishedStarting);
    portal.keys.clear();
    keys.sendPaste(KeySynthesizer::Shortcut::ControlV);
    if (!finished.wait(10000) || !finished.at(0).at(0).toBool())
        return false;
    // Control and V, down and then up.
    return QTest::qWaitFor([&portal] { return portal.keys.size() == 4; }, 5000);
}

QString RemoteDesktopPortalTest::storedToken()
{
    const SecretStore::Result stored = await(m_keyring->read(PortalRestoreToken::keyringKey()));
    return stored.status == Status::Ok ? stored.value : u"<"_s + QString::number(int(stored.status)) + u'>';
}

std::unique_ptr<KeySynthesizer> RemoteDesktopPortalTest::offeredSynthesizer(const QDBusConnection &bus)
{
    QThread *home = QThread::currentThread();
    QFuture<KeySynthesizer *> asked = QtConcurrent::run([bus, home, keyring = m_keyring.get()] {
        std::unique_ptr<KeySynthesizer> offered = RemoteDesktopKeySynthesizer::ifOffered(bus, keyring);
        if (offered)
            offered->moveToThread(home);
        return offered.release();
    });
    if (!QTest::qWaitFor([&asked] { return asked.isFinished(); }, 10000))
        return nullptr;
    return std::unique_ptr<KeySynthesizer>(asked.result());
}

QStringList RemoteDesktopPortalTest::filesHolding(const QString &secret)
{
    QStringList holding;
    QDirIterator files(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret.toUtf8()))
            holding << file.fileName();
    }
    return holding;
}

void RemoteDesktopPortalTest::theGrantIsKeptInTheKeyringAndRestoresTheNextRun()
{
    PortalOnBus bus(m_bus->address(), 2);
    QVERIFY(bus.registered);
    RemoteDesktopStandIn &portal = bus.portal;
    TestSupport::LogCapture log;

    // The first run: the user is asked, and the grant is kept.
    {
        RemoteDesktopKeySynthesizer keys(bus.clientBus, m_keyring.get());
        QVERIFY(paste(keys, portal));
        await(keys.restoreToken().waitForWrites());
        QCOMPARE(portal.dialogs, 1);
        QCOMPARE(portal.selected.size(), 1);
        QCOMPARE(portal.selected.at(0).value(u"persist_mode"_s).toUInt(), 2u); // until the user revokes it
        QVERIFY(!portal.selected.at(0).contains(u"restore_token"_s));
        QCOMPARE(portal.issued.size(), 1);
        QCOMPARE(storedToken(), portal.issued.at(0));
    }

    // The next run, as the application makes it: restored without asking; the spent token gives
    // way to the new one.
    {
        const std::unique_ptr<KeySynthesizer> offered = offeredSynthesizer(bus.clientBus);
        auto *made = qobject_cast<RemoteDesktopKeySynthesizer *>(offered.get());
        QVERIFY(made);
        RemoteDesktopKeySynthesizer &keys = *made;
        QVERIFY(paste(keys, portal));
        await(keys.restoreToken().waitForWrites());
        QCOMPARE(portal.selected.at(1).value(u"restore_token"_s).toString(), portal.issued.at(0));
        QCOMPARE(portal.dialogs, 1);
        QCOMPARE(portal.issued.size(), 2);
        QCOMPARE(storedToken(), portal.issued.at(1));
    }

    // Only the keyring holds them: no settings file, no log line.
    for (const QString &token : std::as_const(portal.issued)) {
        QCOMPARE(filesHolding(token), QStringList());
        const QStringList lines = log.lines() + log.notes(u"zelmio.portal"_s);
        QVERIFY2(std::none_of(lines.cbegin(), lines.cend(), [&token](const QString &line) { return line.contains(token); }),
                 "a restore token reached the log");
    }
    QVERIFY(log.notes(u"zelmio.portal"_s).contains(u"Kept the desktop's grant of the remote keyboard in the keyring"_s));
}

void RemoteDesktopPortalTest::aTokenThePortalNoLongerTakesIsReplaced_data()
{
    QTest::addColumn<bool>("issuedBefore");
    QTest::newRow("a token this portal never issued (another desktop's)") << false;
    QTest::newRow("a token already spent on a session") << true;
}

// The portal ignores a token it does not take and asks the user; the new grant's token must
// take the old one's place, or every run after would ask again.
void RemoteDesktopPortalTest::aTokenThePortalNoLongerTakesIsReplaced()
{
    QFETCH(bool, issuedBefore);
    PortalOnBus bus(m_bus->address(), 2);
    QVERIFY(bus.registered);
    RemoteDesktopStandIn &portal = bus.portal;
    QString stale = u"restore-from-elsewhere"_s;
    if (issuedBefore) {
        stale = portal.issue();
        portal.spend(stale);
    }
    QCOMPARE(await(m_keyring->write(PortalRestoreToken::keyringKey(), stale)).status, Status::Ok);

    RemoteDesktopKeySynthesizer keys(bus.clientBus, m_keyring.get());
    QVERIFY(paste(keys, portal));
    await(keys.restoreToken().waitForWrites());
    QCOMPARE(portal.selected.at(0).value(u"restore_token"_s).toString(), stale);
    QCOMPARE(portal.dialogs, 1);
    const QString fresh = portal.issued.constLast();
    QVERIFY(fresh != stale);
    QCOMPARE(storedToken(), fresh);

    // And it is what the next session of this run hands over: no second dialog.
    portal.closeSession();
    QTRY_COMPARE(keys.state(), RemoteDesktopKeySynthesizer::State::Idle);
    QVERIFY(paste(keys, portal));
    QCOMPARE(portal.selected.at(1).value(u"restore_token"_s).toString(), fresh);
    QCOMPARE(portal.dialogs, 1);
}

void RemoteDesktopPortalTest::aKeyringThatCannotBeHadMeansAskingAgain_data()
{
    QTest::addColumn<KeyringTrouble>("trouble");
    QTest::addColumn<QString>("note");
    QTest::newRow("no Secret Service on the session") << KeyringTrouble::Unavailable << u"No keyring on this session"_s;
    QTest::newRow("locked, the unlock refused") << KeyringTrouble::Refused << u"it asks again"_s;
    QTest::newRow("locked, waiting for the user to unlock it") << KeyringTrouble::Unanswered
                                                               << u"The keyring did not answer within 300 ms"_s;
}

// The paste goes on, asking the user, and is never reported as failed. The keyring is a fake
// here, so that it answers late exactly on cue; the real one, locked, follows.
void RemoteDesktopPortalTest::aKeyringThatCannotBeHadMeansAskingAgain()
{
    QFETCH(KeyringTrouble, trouble);
    QFETCH(QString, note);
    PortalOnBus bus(m_bus->address(), 2);
    QVERIFY(bus.registered);
    RemoteDesktopStandIn &portal = bus.portal;
    TestSupport::MemorySecretStore keyring;
    keyring.setAsynchronous(true);
    keyring.setValue(PortalRestoreToken::keyringKey(), portal.issue()); // behind the lock
    keyring.setFailure(trouble == KeyringTrouble::Unavailable ? Status::Unavailable
                       : trouble == KeyringTrouble::Refused   ? Status::Failed
                                                              : Status::Ok);
    keyring.setReadsHeld(trouble == KeyringTrouble::Unanswered);
    TestSupport::LogCapture log;

    RemoteDesktopKeySynthesizer keys(bus.clientBus, &keyring);
    keys.restoreToken().setReadLimit(300ms);
    QVERIFY(paste(keys, portal));
    QVERIFY(!portal.selected.at(0).contains(u"restore_token"_s));
    QCOMPARE(portal.dialogs, 1);
    const QString notes = log.notes(u"zelmio.portal"_s).join(u'\n');
    QVERIFY2(notes.contains(note), qPrintable(notes));

    // The keyring answering late changes nothing: the grant of this run is the newer one, and
    // the next session of the run is restored with it.
    keyring.setReadsHeld(false);
    await(keys.restoreToken().waitForWrites());
    portal.closeSession();
    QTRY_COMPARE(keys.state(), RemoteDesktopKeySynthesizer::State::Idle);
    QVERIFY(paste(keys, portal));
    QCOMPARE(portal.selected.at(1).value(u"restore_token"_s).toString(), portal.issued.at(1));
    QCOMPARE(portal.dialogs, 1);
    if (trouble == KeyringTrouble::Unanswered)
        QCOMPARE(keyring.value(PortalRestoreToken::keyringKey()), portal.issued.at(2));
}

void RemoteDesktopPortalTest::aLockedKeyringMeansAskingAgain_data()
{
    QTest::addColumn<bool>("promptLeftOpen");
    QTest::newRow("locked, nobody there to unlock it") << false;
    QTest::newRow("locked, its password dialog left open") << true;
}

// The real Secret Service, locked with a grant behind the lock: the paste asks the user again
// within the read's bound, whether the keyring refuses at once or waits for its password.
void RemoteDesktopPortalTest::aLockedKeyringMeansAskingAgain()
{
    QFETCH(bool, promptLeftOpen);
    KeyringOfItsOwn keyring;
    QVERIFY2(keyring.isRunning(), "gnome-keyring-daemon must start on a bus of the test's own");
    PortalOnBus bus(m_bus->address(), 2);
    QVERIFY(bus.registered);
    QCOMPARE(keyring.runPeer({u"write"_s, m_service, bus.portal.issue()}), u"written"_s);
    QVERIFY(keyring.lock());
    UnansweredPrompter prompter;
    if (promptLeftOpen) {
        QVERIFY(keyring.bus.registerVirtualObject(u"/org/gnome/keyring/Prompter"_s, &prompter, QDBusConnection::SubPath));
        QVERIFY(keyring.bus.registerService(u"org.gnome.keyring.SystemPrompter"_s));
    }

    QElapsedTimer took;
    took.start();
    QCOMPARE(keyring.runPeer({u"paste"_s, m_service, m_bus->address()}), u"started"_s);
    QVERIFY2(took.elapsed() < 15000, "the paste waited on the keyring's password dialog");
    QVERIFY(!bus.portal.selected.at(0).contains(u"restore_token"_s));
    QCOMPARE(bus.portal.dialogs, 1);
    if (promptLeftOpen)
        QVERIFY2(!prompter.asked.isEmpty(), "the keyring must have asked for its password");
    keyring.bus.unregisterService(u"org.gnome.keyring.SystemPrompter"_s);
    keyring.bus.unregisterObject(u"/org/gnome/keyring/Prompter"_s, QDBusConnection::UnregisterTree);
}

// A version 1 portal forgets every grant: nothing is asked to persist, and the keyring is left
// alone.
void RemoteDesktopPortalTest::aPortalThatKeepsNoGrantsIsGivenNoToken()
{
    PortalOnBus bus(m_bus->address(), 1);
    QVERIFY(bus.registered);
    QCOMPARE(await(m_keyring->write(PortalRestoreToken::keyringKey(), u"kept-for-a-newer-portal"_s)).status, Status::Ok);
    RemoteDesktopKeySynthesizer keys(bus.clientBus, m_keyring.get());
    QVERIFY(paste(keys, bus.portal));
    await(keys.restoreToken().waitForWrites());
    QVERIFY(!bus.portal.selected.at(0).contains(u"persist_mode"_s));
    QVERIFY(!bus.portal.selected.at(0).contains(u"restore_token"_s));
    QCOMPARE(bus.portal.dialogs, 1);
    QCOMPARE(storedToken(), u"kept-for-a-newer-portal"_s);
}

void RemoteDesktopPortalTest::keysReachThePortalInTheOrderTheyArePressed_data()
{
    QTest::addColumn<KeySynthesizer::Shortcut>("shortcut");
    QTest::addColumn<int>("modifier");
    QTest::addColumn<int>("key");
    // Evdev key codes of a US keyboard, the test display's.
    QTest::newRow("Ctrl+V") << KeySynthesizer::Shortcut::ControlV << 29 << 47;
    QTest::newRow("Shift+Insert (a terminal)") << KeySynthesizer::Shortcut::ShiftInsert << 42 << 110;
}

// The modifier goes down before the key and comes up after it, for the stroke typed once the
// session starts and for one typed into the running session.
void RemoteDesktopPortalTest::keysReachThePortalInTheOrderTheyArePressed()
{
    QFETCH(KeySynthesizer::Shortcut, shortcut);
    QFETCH(int, modifier);
    QFETCH(int, key);
    PortalOnBus bus(m_bus->address(), 1);
    QVERIFY(bus.registered);
    RemoteDesktopStandIn &portal = bus.portal;
    RemoteDesktopKeySynthesizer keys(bus.clientBus);
    const QList<QPair<int, bool>> stroke{{modifier, true}, {key, true}, {key, false}, {modifier, false}};

    QSignalSpy finished(&keys, &RemoteDesktopKeySynthesizer::sessionFinishedStarting);
    keys.sendPaste(shortcut);
    QVERIFY(finished.wait(10000));
    QTRY_COMPARE(portal.keys.size(), 4);
    QCOMPARE(portal.keys, stroke);

    portal.keys.clear();
    keys.sendPaste(shortcut);
    QTRY_COMPARE(portal.keys.size(), 4);
    QCOMPARE(portal.keys, stroke);
}

ZELMIO_TEST_MAIN(RemoteDesktopPortalTest)
#include "tst_remotedesktopportal.moc"
