/*
 * Tests WebSocketService::parseEvent, a static function that turns a decoded JSON object plus its
 * raw text into a WebSocketEvent. A data-driven table pairs each message with the kind it should
 * decode to and the id and content to check. parseEvent checks only the fields that kind fills in.
 * A separate test builds an image item directly as a QJsonObject and checks that its content is
 * carried into displayImageData.
 */
#include "services/WebSocketService.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>

// Registering the enum as a metatype is what lets QTest::addColumn and QFETCH carry
// WebSocketEvent::Kind through the data table.
Q_DECLARE_METATYPE(WebSocketEvent::Kind)

namespace {

// Text that is not JSON, or whose top level is not an object, yields an empty QJsonObject rather
// than an error, so such input still reaches parseEvent with its raw string as the second
// argument.
QJsonObject objectOf(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

} // namespace

// Decoding of the live socket's messages into events.
class WebSocketEventsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseEvent_data();
    void parseEvent();
    void newImageItemIsPreparedForDisplay();
};

// Empty id and content columns go unchecked for Sync and Unknown rows. The table shows that a
// message whose fields are missing or of the wrong type for its kind decodes as Unknown, never as
// a partial event.
void WebSocketEventsTest::parseEvent_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<WebSocketEvent::Kind>("kind");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("content");

    using Kind = WebSocketEvent::Kind;
    // The kind is read from "event" first and from "type" only when "event" is absent or not a
    // string, as the next rows show.
    QTest::newRow("sync by event") << R"({"event":"sync"})" << Kind::Sync << "" << "";
    QTest::newRow("sync by type") << R"({"type":"sync"})" << Kind::Sync << "" << "";
    QTest::newRow("event wins over type") << R"({"event":"sync","type":"new_item"})" << Kind::Sync << "" << "";
    QTest::newRow("non-text event falls back to type") << R"({"event":5,"type":"sync"})" << Kind::Sync << "" << "";
    // "pong" is not one of the event kinds, so it decodes as Unknown like any other unrecognised
    // kind.
    QTest::newRow("pong is no event") << R"({"type":"pong"})" << Kind::Unknown << "" << "";
    QTest::newRow("no kind") << R"({"data":{"id":1}})" << Kind::Unknown << "" << "";
    QTest::newRow("unknown kind") << R"({"event":"party","data":{}})" << Kind::Unknown << "" << "";

    // An integer id becomes its decimal text, 42 giving "42"; a fractional or Boolean id, content
    // that is not a string, or data that is not an object makes the whole update Unknown.
    QTest::newRow("update, integer id") << R"({"event":"update_item","data":{"id":42,"content":"x"}})"
                                        << Kind::UpdateItem << "42" << "x";
    QTest::newRow("update, text id") << R"({"event":"item_updated","data":{"id":"a7","content":""}})"
                                     << Kind::UpdateItem << "a7" << "";
    QTest::newRow("update without content") << R"({"event":"update_item","data":{"id":42}})"
                                            << Kind::Unknown << "" << "";
    QTest::newRow("update, content not text") << R"({"event":"update_item","data":{"id":42,"content":7}})"
                                              << Kind::Unknown << "" << "";
    QTest::newRow("update, fractional id") << R"({"event":"update_item","data":{"id":4.5,"content":"x"}})"
                                           << Kind::Unknown << "" << "";
    QTest::newRow("update, Boolean id") << R"({"event":"update_item","data":{"id":true,"content":"x"}})"
                                        << Kind::Unknown << "" << "";
    QTest::newRow("update, data not an object") << R"({"event":"update_item","data":"42"})"
                                                << Kind::Unknown << "" << "";

    // A delete takes its id either as the bare string data or as an object's id field, string or
    // integer; null, an array or a bare number is refused.
    QTest::newRow("delete, id as text") << R"({"event":"delete_item","data":"17"})" << Kind::DeleteItem << "17" << "";
    QTest::newRow("delete, object with text id") << R"({"event":"item_deleted","data":{"id":"17"}})"
                                                 << Kind::DeleteItem << "17" << "";
    QTest::newRow("delete, object with integer id") << R"({"type":"delete_item","data":{"id":17}})"
                                                    << Kind::DeleteItem << "17" << "";
    QTest::newRow("delete, null id") << R"({"event":"delete_item","data":{"id":null}})" << Kind::Unknown << "" << "";
    QTest::newRow("delete, array") << R"({"event":"delete_item","data":[17]})" << Kind::Unknown << "" << "";
    QTest::newRow("delete, bare number") << R"({"event":"delete_item","data":17})" << Kind::Unknown << "" << "";

    // A new item needs content_type, but content may be absent; the entry's content is then empty
    // and value_or turns it into "" for the comparison.
    QTest::newRow("new item") << R"({"event":"new_item","data":{"id":9,"content_type":"url","content":"https://a.b"}})"
                              << Kind::NewItem << "9" << "https://a.b";
    QTest::newRow("item created") << R"({"event":"item_created","data":{"id":"9","content_type":"text"}})"
                                  << Kind::NewItem << "9" << "";
    QTest::newRow("new item without content type") << R"({"event":"new_item","data":{"id":9,"content":"x"}})"
                                                   << Kind::Unknown << "" << "";
    QTest::newRow("new item, id of the wrong type") << R"({"event":"new_item","data":{"id":[9],"content_type":"text"}})"
                                                    << Kind::Unknown << "" << "";
    QTest::newRow("new item, data not an object") << R"({"event":"new_item","data":"9"})" << Kind::Unknown << "" << "";
}

void WebSocketEventsTest::parseEvent()
{
    QFETCH(QString, message);
    QFETCH(WebSocketEvent::Kind, kind);
    QFETCH(QString, id);
    QFETCH(QString, content);

    // The raw message is passed alongside the parsed object so an Unknown event can carry it back
    // unchanged in event.text.
    const WebSocketEvent event = WebSocketService::parseEvent(objectOf(message), message);
    QCOMPARE(event.kind, kind);
    switch (kind) {
    case WebSocketEvent::Kind::NewItem:
        QCOMPARE(event.entry.id, id);
        QCOMPARE(event.entry.content.value_or(QString()), content);
        break;
    case WebSocketEvent::Kind::UpdateItem:
        QCOMPARE(event.entry.id, id);
        // An update carries only id and content, so the rest of the entry takes defaults: content
        // type "text", a valid creation time, no thumbnail or display image, and isThumbnail set.
        QCOMPARE(event.entry.contentType, QStringLiteral("text"));
        QCOMPARE(event.entry.content, std::optional<QString>(content));
        QVERIFY(event.entry.createdAt.isValid());
        QVERIFY(!event.entry.thumbnail && !event.entry.displayImageData && event.entry.isThumbnail);
        break;
    case WebSocketEvent::Kind::DeleteItem:
        QCOMPARE(event.itemId, id);
        break;
    case WebSocketEvent::Kind::Unknown:
        QCOMPARE(event.text, message); // the raw message, unchanged
        break;
    case WebSocketEvent::Kind::Sync:
        break;
    }
}

// A new image item, here with 120 'A' characters of base64 content, also gets that content in
// displayImageData. The raw text argument is empty because it is compared only for Unknown events.
void WebSocketEventsTest::newImageItemIsPreparedForDisplay()
{
    const QString base64(120, QLatin1Char('A'));
    const QJsonObject message{{QStringLiteral("event"), QStringLiteral("new_item")},
                              {QStringLiteral("data"), QJsonObject{{QStringLiteral("id"), 3},
                                                                   {QStringLiteral("content_type"), QStringLiteral("image")},
                                                                   {QStringLiteral("content"), base64}}}};
    const WebSocketEvent event = WebSocketService::parseEvent(message, QString());
    QCOMPARE(event.kind, WebSocketEvent::Kind::NewItem);
    QCOMPARE(event.entry.displayImageData, std::optional<QString>(base64));
}

// The moc include after this line is needed because the Q_OBJECT class is declared in this source
// file rather than in a header.
ZELMIO_TEST_MAIN(WebSocketEventsTest)
#include "tst_websocketevents.moc"
