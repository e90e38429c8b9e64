/*
 * Table-driven tests for clipboard records: ClipboardEntry::fromJson over JsonReader::parse
 * output, the Dates text parser and writers, the display image chosen by initializeImageState, and
 * ClipboardListResponse paging. Each _data slot fills rows that its twin slot reads with QFETCH,
 * and rows mark an expected failure with an empty key, an invalid date or -1. Failures are checked
 * through the key a DecodingError reports, so each row pins which field was refused, not just that
 * decoding failed.
 */
#include "models/ClipboardEntry.h"
#include "models/ClipboardListResponse.h"
#include "models/Dates.h"
#include "models/JsonReader.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

namespace {

// Builds a UTC instant, so expected values do not depend on the machine's time zone.
QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// Gives count copies of c, used for content lengths on either side of the 100-character limit.
QString repeated(char c, int count)
{
    return QString(count, QLatin1Char(c));
}

} // namespace

class ClipboardEntryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decodesIds_data();
    void decodesIds();
    void requiredAndOptionalFields_data();
    void requiredAndOptionalFields();
    void tolerantBookmark_data();
    void tolerantBookmark();
    void createdAtFallsBackToNow_data();
    void createdAtFallsBackToNow();
    void parseDate_data();
    void parseDate();
    void storeRoundTripKeepsMilliseconds();
    void encodesStoredKeysOnly();
    void equalityIsById();
    void initializeImageState_data();
    void initializeImageState();
    void listResponse_data();
    void listResponse();
};

void ClipboardEntryTest::decodesIds_data()
{
    QTest::addColumn<QString>("idJson");
    QTest::addColumn<QString>("expected"); // empty = decoding throws

    QTest::newRow("number") << "42" << "42";
    QTest::newRow("negative number") << "-7" << "-7";
    // The large number must come back digit for digit as text, with no rounding.
    QTest::newRow("large number") << "9007199254740991" << "9007199254740991";
    QTest::newRow("text") << R"("ABC-123")" << "ABC-123";
    QTest::newRow("numeric text") << R"("0042")" << "0042";
    // Only whole numbers and text are accepted as ids; a fraction, a boolean or null makes
    // fromJson throw.
    QTest::newRow("fraction") << "4.5" << "";
    QTest::newRow("boolean") << "true" << "";
    QTest::newRow("null") << "null" << "";
}

void ClipboardEntryTest::decodesIds()
{
    QFETCH(QString, idJson);
    QFETCH(QString, expected);
    // Puts the id in the smallest object that otherwise decodes, so any failure must come from id;
    // e.g. 4.5 gives {"id":4.5,"content_type":"text"}.
    const QByteArray text = R"({"id":)" + idJson.toUtf8() + R"(,"content_type":"text"})";
    if (expected.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(DecodingError, ClipboardEntry::fromJson(JsonReader::parse(text)));
        // The repeated call here reads the error's key, which must be id for every refused row.
        try {
            ClipboardEntry::fromJson(JsonReader::parse(text));
        } catch (const DecodingError &error) {
            QCOMPARE(error.key(), QStringLiteral("id"));
        }
    } else {
        QCOMPARE(ClipboardEntry::fromJson(JsonReader::parse(text)).id, expected);
    }
}

void ClipboardEntryTest::requiredAndOptionalFields_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("failingKey"); // empty = decodes

    // Rows show that content_type is required and must be text, content may be null but not a
    // number, an object thumbnail and text flags are refused, and unknown keys are ignored.
    QTest::newRow("minimal") << R"("id":1,"content_type":"text")" << "";
    QTest::newRow("no content_type") << R"("id":1)" << "content_type";
    QTest::newRow("content_type null") << R"("id":1,"content_type":null)" << "content_type";
    QTest::newRow("content_type number") << R"("id":1,"content_type":3)" << "content_type";
    QTest::newRow("content null") << R"("id":1,"content_type":"text","content":null)" << "";
    QTest::newRow("content number") << R"("id":1,"content_type":"text","content":5)" << "content";
    QTest::newRow("thumbnail object") << R"("id":1,"content_type":"image","thumbnail":{})" << "thumbnail";
    QTest::newRow("original_deleted text")
        << R"("id":1,"content_type":"image","original_deleted":"true")" << "original_deleted";
    QTest::newRow("upload_failed text") << R"("id":1,"content_type":"text","upload_failed":"true")"
                                        << "upload_failed";
    QTest::newRow("unknown keys") << R"("id":1,"content_type":"text","colour":"red","n":[1])" << "";
}

void ClipboardEntryTest::requiredAndOptionalFields()
{
    QFETCH(QString, body);
    QFETCH(QString, failingKey);
    // QLatin1Char('{').toLatin1() yields a char, so the sum with the UTF-8 body and the closing
    // brace forms a QByteArray.
    const QJsonValue value = JsonReader::parse(QLatin1Char('{').toLatin1() + body.toUtf8() + '}');
    if (failingKey.isEmpty()) {
        const ClipboardEntry entry = ClipboardEntry::fromJson(value);
        // Any row that decodes must leave the local state at its defaults: not failed, not
        // uploading or downloading, marked as a thumbnail, and with no display data.
        QVERIFY(!entry.uploadFailed);
        QVERIFY(!entry.isUploading && !entry.isDownloadingOriginal && entry.isThumbnail);
        QVERIFY(!entry.displayImageData);
        return;
    }
    try {
        ClipboardEntry::fromJson(value);
        // Reached only if fromJson returned, which a row with a failing key must not do.
        QFAIL("decoding should have thrown");
    } catch (const DecodingError &error) {
        QCOMPARE(error.key(), failingKey);
    }
}

void ClipboardEntryTest::tolerantBookmark_data()
{
    QTest::addColumn<QString>("member"); // empty = key missing
    QTest::addColumn<bool>("expected");

    // Text TRUE and 1 read as true; yes, 0, a number 1, null and a missing key all read as false,
    // and none of these throws.
    QTest::newRow("true") << R"(,"is_bookmarked":true)" << true;
    QTest::newRow("false") << R"(,"is_bookmarked":false)" << false;
    QTest::newRow("text TRUE") << R"(,"is_bookmarked":"TRUE")" << true;
    QTest::newRow("text 1") << R"(,"is_bookmarked":"1")" << true;
    QTest::newRow("text yes") << R"(,"is_bookmarked":"yes")" << false;
    QTest::newRow("text 0") << R"(,"is_bookmarked":"0")" << false;
    QTest::newRow("number 1") << R"(,"is_bookmarked":1)" << false;
    QTest::newRow("null") << R"(,"is_bookmarked":null)" << false;
    QTest::newRow("missing") << "" << false;
}

void ClipboardEntryTest::tolerantBookmark()
{
    QFETCH(QString, member);
    QFETCH(bool, expected);
    const QByteArray text = R"({"id":1,"content_type":"text")" + member.toUtf8() + '}';
    QCOMPARE(ClipboardEntry::fromJson(JsonReader::parse(text)).isBookmarked, expected);
}

void ClipboardEntryTest::createdAtFallsBackToNow_data()
{
    QTest::addColumn<QString>("member");
    // A created_at that is missing, null, numeric or in an unaccepted text form does not throw;
    // the entry takes the current UTC time instead.
    QTest::newRow("missing") << "";
    QTest::newRow("null") << R"(,"created_at":null)";
    QTest::newRow("number") << R"(,"created_at":1714979289)";
    QTest::newRow("unreadable text") << R"(,"created_at":"06/05/2024")";
}

void ClipboardEntryTest::createdAtFallsBackToNow()
{
    QFETCH(QString, member);
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const ClipboardEntry entry = ClipboardEntry::fromJson(
        JsonReader::parse(R"({"id":1,"content_type":"text")" + member.toUtf8() + '}'));
    // The entry's time must lie between a moment taken before decoding, less one millisecond of
    // margin, and a moment taken after it.
    QVERIFY(entry.createdAt >= before.addMSecs(-1));
    QVERIFY(entry.createdAt <= QDateTime::currentDateTimeUtc());
}

void ClipboardEntryTest::parseDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected"); // invalid = no date

    // Every valid row names 2024-05-06 07:08:09 UTC plus a fraction; e.g. 09:08:09+02:00 and
    // 02:08:09.5-05:00 both shift back to 07:08:09, the latter with 500 ms.
    const QDateTime t = utc(2024, 5, 6, 7, 8, 9);
    QTest::newRow("iso fraction Z") << "2024-05-06T07:08:09.123Z" << t.addMSecs(123);
    QTest::newRow("iso Z") << "2024-05-06T07:08:09Z" << t;
    QTest::newRow("iso offset") << "2024-05-06T09:08:09+02:00" << t;
    QTest::newRow("iso negative offset fraction") << "2024-05-06T02:08:09.5-05:00" << t.addMSecs(500);
    QTest::newRow("store form") << "2024-05-06T07:08:09.123000+0000" << t.addMSecs(123);
    // Texts without a zone are read as UTC, with a T or a space and a fraction of three or six
    // digits or none; .123456 gives 123 ms.
    QTest::newRow("pattern 1") << "2024-05-06T07:08:09.123456" << t.addMSecs(123);
    QTest::newRow("pattern 2") << "2024-05-06T07:08:09.123" << t.addMSecs(123);
    QTest::newRow("pattern 3") << "2024-05-06T07:08:09" << t;
    QTest::newRow("pattern 4") << "2024-05-06 07:08:09.123456" << t.addMSecs(123);
    QTest::newRow("pattern 5") << "2024-05-06 07:08:09.123" << t.addMSecs(123);
    QTest::newRow("pattern 6") << "2024-05-06 07:08:09" << t;
    // Refused: a day-first date, a two-digit fraction without a zone, a zone after a
    // space-separated time, month 13, trailing text and the empty string; parse then returns an
    // empty optional.
    QTest::newRow("day first") << "06/05/2024" << QDateTime();
    QTest::newRow("no zone odd fraction") << "2024-05-06T07:08:09.12" << QDateTime();
    QTest::newRow("space with zone") << "2024-05-06 07:08:09Z" << QDateTime();
    QTest::newRow("month 13") << "2024-13-06T07:08:09Z" << QDateTime();
    QTest::newRow("trailing text") << "2024-05-06T07:08:09Zjunk" << QDateTime();
    QTest::newRow("empty") << "" << QDateTime();
}

void ClipboardEntryTest::parseDate()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const auto parsed = Dates::parse(text);
    if (!expected.isValid()) {
        QVERIFY(!parsed);
        return;
    }
    QVERIFY(parsed);
    // Compared as milliseconds since the epoch, so an equal instant held in another time spec
    // still matches.
    QCOMPARE(parsed->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
}

void ClipboardEntryTest::storeRoundTripKeepsMilliseconds()
{
    ClipboardEntry entry;
    entry.id = QStringLiteral("A1");
    entry.contentType = QStringLiteral("text");
    entry.createdAt = utc(2024, 5, 6, 7, 8, 9, 987);
    // The stored form pads the milliseconds to six digits and adds a +0000 zone, decoding it
    // restores the exact QDateTime, and the service form uses three digits and Z.
    const QString stored = entry.toJson().value(QStringLiteral("created_at")).toString();
    QCOMPARE(stored, QStringLiteral("2024-05-06T07:08:09.987000+0000"));
    QCOMPARE(ClipboardEntry::fromJson(entry.toJson()).createdAt, entry.createdAt);
    QCOMPARE(Dates::toServiceText(entry.createdAt), QStringLiteral("2024-05-06T07:08:09.987Z"));
}

void ClipboardEntryTest::encodesStoredKeysOnly()
{
    ClipboardEntry entry;
    entry.id = QStringLiteral("7");
    entry.contentType = QStringLiteral("image");
    entry.thumbnail = QStringLiteral("/thumbs/7.png");
    entry.isUploading = true;
    entry.displayImageData = QStringLiteral("/tmp/x.png");
    entry.createdAt = utc(2024, 1, 1, 0, 0, 0);
    const QJsonObject object = entry.toJson();
    // QJsonObject::keys is sorted, so this is the full set written: the absent content is left
    // out, and isUploading and displayImageData are not stored.
    QCOMPARE(object.keys(), (QStringList{QStringLiteral("content_type"), QStringLiteral("created_at"), QStringLiteral("id"), QStringLiteral("is_bookmarked"),
                                          QStringLiteral("thumbnail"), QStringLiteral("upload_failed")}));
    const ClipboardEntry back = ClipboardEntry::fromJson(object);
    // Decoding the written object therefore brings the local fields back at their defaults, while
    // the thumbnail survives.
    QVERIFY(!back.isUploading);
    QVERIFY(!back.displayImageData);
    QCOMPARE(back.thumbnail, entry.thumbnail);
}

void ClipboardEntryTest::equalityIsById()
{
    ClipboardEntry a;
    a.id = QStringLiteral("5");
    a.content = QStringLiteral("one");
    ClipboardEntry b = a;
    b.content = QStringLiteral("two");
    // Equality compares ids only: different content still compares equal, and a different id does
    // not.
    QVERIFY(a == b);
    b.id = QStringLiteral("6");
    QVERIFY(!(a == b));
}

void ClipboardEntryTest::initializeImageState_data()
{
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QString>("content");   // "-" = absent
    QTest::addColumn<QString>("thumbnail"); // "-" = absent
    QTest::addColumn<QString>("display");   // "-" = absent
    QTest::addColumn<bool>("isThumbnail");

    const QString b101 = repeated('A', 101);
    const QString b100 = repeated('A', 100);
    // For an image, content over 100 characters becomes the display data; exactly 100 falls back
    // to the thumbnail.
    QTest::newRow("101 base64 chars") << "image" << b101 << "/t.png" << b101 << true;
    QTest::newRow("100 chars uses thumbnail") << "image" << b100 << "/t.png" << "/t.png" << true;
    // Blanks around 100 characters do not lift them over the limit, and with no thumbnail nothing
    // is shown.
    QTest::newRow("padded 100 chars") << "image" << QStringLiteral("  ") + b100 + QStringLiteral("\n") << "-" << "-" << true;
    // Content starting with http is not shown directly even past the limit; the thumbnail is used.
    QTest::newRow("http content") << "image" << QStringLiteral("http") + b101 << "/t.png" << "/t.png" << true;
    // Length is counted in characters: one emoji is two UTF-16 units, an accented letter
    // written with a combining mark is two code points; each is still one character.
    const QString emoji = QStringLiteral("\U0001F600");
    const QString combined = QStringLiteral("e\u0301");
    // 51 emoji stay under the limit despite their 102 units, so the thumbnail is used; 101 emoji,
    // or 100 letters plus one emoji, reach 101 characters and are shown.
    QTest::newRow("51 emoji: 102 units, 51 characters") << "image" << emoji.repeated(51) << "/t.png" << "/t.png" << true;
    QTest::newRow("101 emoji") << "image" << emoji.repeated(101) << "/t.png" << emoji.repeated(101) << true;
    QTest::newRow("100 combined letters") << "image" << combined.repeated(100) << "/t.png" << "/t.png" << true;
    QTest::newRow("100 letters and one emoji") << "image" << b100 + emoji << "/t.png" << b100 + emoji << true;
    // A space inside keeps even more than 101 characters from being shown.
    QTest::newRow("space inside") << "image" << b101 + QStringLiteral(" x") << "/t.png" << "/t.png" << true;
    // A data URL is shown as given even with no thumbnail.
    QTest::newRow("data url") << "image" << QStringLiteral("data:image/png;base64,") + b101 << "-"
                              << QStringLiteral("data:image/png;base64,") + b101 << true;
    // Only the lower-case /original/ path here clears isThumbnail; the capitalised one leaves it
    // set.
    QTest::newRow("original thumbnail") << "image" << "-" << "/files/original/1.png" << "/files/original/1.png"
                                        << false;
    QTest::newRow("Original other case") << "image" << "-" << "/files/Original/1.png" << "/files/Original/1.png"
                                         << true;
    QTest::newRow("nothing") << "image" << "-" << "-" << "-" << true;
    // Text and url items get no display data, whatever their content or thumbnail.
    QTest::newRow("text item") << "text" << b101 << "/t.png" << "-" << true;
    QTest::newRow("url item") << "url" << b101 << "/t.png" << "-" << true;
}

void ClipboardEntryTest::initializeImageState()
{
    QFETCH(QString, contentType);
    QFETCH(QString, content);
    QFETCH(QString, thumbnail);
    QFETCH(QString, display);
    QFETCH(bool, isThumbnail);
    // Maps the "-" marker to an absent optional, so rows can state missing fields.
    auto optionalOf = [](const QString &text) {
        return text == QLatin1String("-") ? std::nullopt : std::optional<QString>(text);
    };
    ClipboardEntry entry;
    entry.contentType = contentType;
    entry.content = optionalOf(content);
    entry.thumbnail = optionalOf(thumbnail);
    entry.initializeImageState();
    QCOMPARE(entry.displayImageData, optionalOf(display));
    QCOMPARE(entry.isThumbnail, isThumbnail);
}

void ClipboardEntryTest::listResponse_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("items"); // -1 = throws
    QTest::addColumn<int>("total"); // -1 = absent
    QTest::addColumn<bool>("hasMore");

    const QString item = QStringLiteral(R"({"id":1,"content_type":"text"})");
    // A bare array is a single page: total and page size are its length, page is 1 and hasMore is
    // not true.
    QTest::newRow("bare array of three") << QStringLiteral("[") + item + QStringLiteral(",") + item + QStringLiteral(",") + item + QStringLiteral("]") << 3 << 3 << false;
    QTest::newRow("empty array") << "[]" << 0 << 0 << false;
    QTest::newRow("page object") << QStringLiteral(R"({"items":[)") + item + QStringLiteral(R"(],"total":40,"page":2,"page_size":20,"has_more":true})")
                                 << 1 << 40 << true;
    // In the page object, total, page, page_size and has_more are optional, and total stays absent
    // when not sent.
    QTest::newRow("page without optionals") << R"({"items":[]})" << 0 << -1 << false;
    // One bad element, a missing items array or a total sent as text makes the whole response
    // throw.
    QTest::newRow("array with bad element") << R"([{"id":1}])" << -1 << -1 << false;
    QTest::newRow("object without items") << R"({"total":1})" << -1 << -1 << false;
    QTest::newRow("total as text") << R"({"items":[],"total":"1"})" << -1 << -1 << false;
}

void ClipboardEntryTest::listResponse()
{
    QFETCH(QString, body);
    QFETCH(int, items);
    QFETCH(int, total);
    QFETCH(bool, hasMore);
    const QJsonValue value = JsonReader::parse(body.toUtf8());
    if (items < 0) {
        QVERIFY_THROWS_EXCEPTION(DecodingError, ClipboardListResponse::fromJson(value));
        return;
    }
    const ClipboardListResponse page = ClipboardListResponse::fromJson(value);
    QCOMPARE(page.items.size(), items);
    QCOMPARE(page.total.has_value(), total >= 0);
    if (total >= 0)
        QCOMPARE(*page.total, total);
    // hasMore is read through value_or(false), so an absent flag and false both satisfy a false
    // row.
    QCOMPARE(page.hasMore.value_or(false), hasMore);
    // Page and size are checked only for arrays, where the decoder derives them from the element
    // count.
    if (value.isArray()) {
        QCOMPARE(page.page, std::optional<qint64>(1));
        QCOMPARE(page.pageSize, std::optional<qint64>(items));
    }
}

ZELMIO_TEST_MAIN(ClipboardEntryTest)
#include "tst_clipboardentry.moc"
