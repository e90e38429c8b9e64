#include "app/SingleInstanceManager.h"
#include "support/TestMain.h"

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>

class SingleInstanceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void secondCopyActivatesTheFirst();
    void secondCopyForwardsItsUrl();
    void staleSocketIsRecovered();
    void socketIsUserOnly();
    void garbageIsDropped();
};

void SingleInstanceTest::secondCopyActivatesTheFirst()
{
    SingleInstanceManager first(QStringLiteral("t1.socket"));
    QVERIFY(first.ensureSingleInstance());
    QSignalSpy activated(&first, &SingleInstanceManager::activationRequested);

    SingleInstanceManager second(QStringLiteral("t1.socket"));
    QVERIFY(!second.ensureSingleInstance());
    QVERIFY(activated.wait(3000));
    QCOMPARE(activated.size(), 1);
}

void SingleInstanceTest::secondCopyForwardsItsUrl()
{
    SingleInstanceManager first(QStringLiteral("t2.socket"));
    QVERIFY(first.ensureSingleInstance());
    QSignalSpy urls(&first, &SingleInstanceManager::urlReceived);
    QSignalSpy activated(&first, &SingleInstanceManager::activationRequested);

    SingleInstanceManager second(QStringLiteral("t2.socket"));
    QVERIFY(!second.ensureSingleInstance({QStringLiteral("zelmio://oauth/callback?token=abc")}));
    QVERIFY(urls.wait(3000));
    QCOMPARE(urls.at(0).at(0).toString(), QStringLiteral("zelmio://oauth/callback?token=abc"));
    QCOMPARE(activated.size(), 0);
}

void SingleInstanceTest::staleSocketIsRecovered()
{
    const QString name = QStringLiteral("t3.socket");
    SingleInstanceManager probe(name);
    // a socket file nobody listens on, as a crashed copy leaves it
    QFile stale(probe.socketPath());
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();

    SingleInstanceManager fresh(name);
    QVERIFY(fresh.ensureSingleInstance());
    QLocalSocket client;
    client.connectToServer(fresh.socketPath());
    QVERIFY(client.waitForConnected(2000));
}

void SingleInstanceTest::socketIsUserOnly()
{
    SingleInstanceManager first(QStringLiteral("t4.socket"));
    QVERIFY(first.ensureSingleInstance());
    const auto permissions = QFile::permissions(first.socketPath());
    QCOMPARE(permissions & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
             QFileDevice::Permissions());
}

void SingleInstanceTest::garbageIsDropped()
{
    SingleInstanceManager first(QStringLiteral("t5.socket"));
    QVERIFY(first.ensureSingleInstance());
    QSignalSpy urls(&first, &SingleInstanceManager::urlReceived);
    QSignalSpy activated(&first, &SingleInstanceManager::activationRequested);

    QLocalSocket client;
    client.connectToServer(first.socketPath());
    QVERIFY(client.waitForConnected(2000));
    client.write("hello\n\x01\x02\nactivatex\n");
    client.write(QByteArray(20000, 'x'));
    QVERIFY(client.waitForBytesWritten(2000));
    QTest::qWait(200);
    QCOMPARE(urls.size(), 0);
    QCOMPARE(activated.size(), 0);
}

ZELMIO_TEST_MAIN(SingleInstanceTest)
#include "tst_singleinstance.moc"
