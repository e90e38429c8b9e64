#include "app/OAuthCallback.h"
#include "support/TestMain.h"

class OAuthCallbackTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tokenFrom_data();
    void tokenFrom();
    void loggableFormNeverShowsQueryOrFragment_data();
    void loggableFormNeverShowsQueryOrFragment();
};

void OAuthCallbackTest::tokenFrom_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("token"); // "-" = not a callback

    QTest::newRow("valid") << "zelmio://oauth/callback?token=abc123" << "abc123";
    // When token is repeated, the first value wins.
    QTest::newRow("first of two tokens") << "zelmio://oauth/callback?token=one&token=two" << "one";
    QTest::newRow("other items first") << "zelmio://oauth/callback?state=x&token=t" << "t";
    // Percent escapes are decoded: %2B gives '+', %3D gives '='.
    QTest::newRow("percent-encoded") << "zelmio://oauth/callback?token=a%2Bb%3D" << "a+b=";
    // A literal '+' stays '+' rather than becoming a space.
    QTest::newRow("plus kept") << "zelmio://oauth/callback?token=a+b" << "a+b";
    QTest::newRow("fragment after") << "zelmio://oauth/callback?token=abc#frag" << "abc";
    // Scheme, host and path are matched exactly: case counts and a trailing slash is rejected.
    QTest::newRow("upper-case scheme") << "ZELMIO://oauth/callback?token=abc" << "-";
    QTest::newRow("upper-case host") << "zelmio://OAuth/callback?token=abc" << "-";
    QTest::newRow("trailing slash") << "zelmio://oauth/callback/?token=abc" << "-";
    QTest::newRow("other host") << "zelmio://evil/callback?token=abc" << "-";
    QTest::newRow("other path") << "zelmio://oauth/login?token=abc" << "-";
    QTest::newRow("other scheme") << "https://oauth/callback?token=abc" << "-";
    QTest::newRow("no query") << "zelmio://oauth/callback" << "-";
    // A token item without '=' or with an empty value gives no token.
    QTest::newRow("token without =") << "zelmio://oauth/callback?token" << "-";
    QTest::newRow("empty token") << "zelmio://oauth/callback?token=" << "-";
    QTest::newRow("token in fragment only") << "zelmio://oauth/callback#token=abc" << "-";
    QTest::newRow("Token name case") << "zelmio://oauth/callback?Token=abc" << "-";
    // Tokens that decode to a line break or a space are rejected.
    QTest::newRow("token with line break") << "zelmio://oauth/callback?token=a%0D%0Ab" << "-";
    QTest::newRow("token with space") << "zelmio://oauth/callback?token=a%20b" << "-";
    QTest::newRow("empty text") << "" << "-";
    QTest::newRow("garbage") << "\x01\x02 not a url" << "-";
    // A 10000-character token is rejected.
    QTest::newRow("oversized") << QStringLiteral("zelmio://oauth/callback?token=") + QString(10000, QLatin1Char('a')) << "-";
}

void OAuthCallbackTest::tokenFrom()
{
    QFETCH(QString, url);
    QFETCH(QString, token);
    const auto parsed = OAuthCallback::tokenFrom(url);
    // The "-" row value means tokenFrom must return an empty optional.
    if (token == QLatin1String("-"))
        QVERIFY(!parsed);
    else
        QCOMPARE(parsed, std::optional<QString>(token));
}

void OAuthCallbackTest::loggableFormNeverShowsQueryOrFragment_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("logged");
    QTest::newRow("query") << "zelmio://oauth/callback?token=secret" << "zelmio://oauth/callback";
    QTest::newRow("fragment") << "zelmio://oauth/callback#token=secret" << "zelmio://oauth/callback";
    // An address with no query or fragment is logged unchanged.
    QTest::newRow("plain") << "zelmio://oauth/other" << "zelmio://oauth/other";
}

void OAuthCallbackTest::loggableFormNeverShowsQueryOrFragment()
{
    QFETCH(QString, url);
    QFETCH(QString, logged);
    QCOMPARE(OAuthCallback::loggableForm(url), logged);
}

ZELMIO_TEST_MAIN(OAuthCallbackTest)
#include "tst_oauthcallback.moc"
