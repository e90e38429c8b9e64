/*
 * Tests the strict decoders for service replies (category, categories, login, version check, error
 * and user records) and their encoders. Decoders and round trips are stored as std::function
 * values in QTest data columns, which is why both types are declared as metatypes. Each strict row
 * either decodes or throws a DecodingError naming the refused key, and each round-trip row must
 * encode back to exactly the object it decoded.
 */
#include "models/Category.h"
#include "models/JsonReader.h"
#include "models/ServiceReplies.h"
#include "support/TestMain.h"

#include <functional>

using Decoder = std::function<void(const QJsonValue &)>;
Q_DECLARE_METATYPE(Decoder)
// Decodes a body and encodes the record again.
using RoundTrip = std::function<QJsonObject(const QJsonValue &)>;
Q_DECLARE_METATYPE(RoundTrip)

class RepliesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void strictRecords_data();
    void strictRecords();
    void categoryFields();
    void categoriesFailAsAWhole();
    void versionReplyWithOnlyTheFlag();
    void everyRecordEncodesWhatItDecoded_data();
    void everyRecordEncodesWhatItDecoded();
};

void RepliesTest::strictRecords_data()
{
    QTest::addColumn<Decoder>("decode");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("failingKey"); // empty = decodes

    // Each lambda throws the decoded record away; only whether decoding throws, and with which
    // key, matters.
    const Decoder category = [](const QJsonValue &v) { Category::fromJson(v); };
    const Decoder login = [](const QJsonValue &v) { LoginResponse::fromJson(v); };
    const Decoder version = [](const QJsonValue &v) { VersionCheckResponse::fromJson(v); };
    const Decoder error = [](const QJsonValue &v) { ErrorResponse::fromJson(v); };
    const Decoder user = [](const QJsonValue &v) { UserInfo::fromJson(v); };

    // A numeric category id is accepted but null is not; name is required, and item_count and
    // created_at are refused when sent in the wrong JSON type.
    QTest::newRow("category number id") << category << R"({"id":7,"name":"Work"})" << "";
    QTest::newRow("category null id") << category << R"({"id":null,"name":"Work"})" << "id";
    QTest::newRow("category no name") << category << R"({"id":"c1"})" << "name";
    QTest::newRow("category count as text") << category << R"({"id":1,"name":"W","item_count":"3"})"
                                            << "item_count";
    QTest::newRow("category created_at number") << category << R"({"id":1,"name":"W","created_at":5})"
                                                << "created_at";
    QTest::newRow("token reply") << login << R"({"access_token":"t","token_type":"bearer"})" << "";
    // token_type is required, as is update_available in the version reply.
    QTest::newRow("token reply without type") << login << R"({"access_token":"t"})" << "token_type";
    QTest::newRow("version without flag") << version << R"({"latest_version":"2.0"})" << "update_available";
    QTest::newRow("version mandatory as text") << version << R"({"update_available":true,"is_mandatory":"yes"})"
                                               << "is_mandatory";
    QTest::newRow("error detail") << error << R"({"detail":"Email already registered"})" << "";
    // detail must be text, and a list of messages is refused.
    QTest::newRow("error detail as list") << error << R"({"detail":[{"msg":"x"}]})" << "detail";
    QTest::newRow("user") << user << R"({"id":3,"email":"a@b.c","is_verified":true})" << "";
    // A user id must be a number, unlike a category id.
    QTest::newRow("user id as text") << user << R"({"id":"3","email":"a@b.c"})" << "id";
    // A body that is not an object is refused with the record's type name as the key.
    QTest::newRow("not an object") << login << R"([1])" << "LoginResponse";
}

void RepliesTest::strictRecords()
{
    QFETCH(Decoder, decode);
    QFETCH(QString, body);
    QFETCH(QString, failingKey);
    const QJsonValue value = JsonReader::parse(body.toUtf8());
    try {
        decode(value);
        // Reached when decoding succeeded, which only rows with an empty key allow.
        QVERIFY2(failingKey.isEmpty(), "decoding should have thrown");
    } catch (const DecodingError &e) {
        QCOMPARE(e.key(), failingKey);
    }
}

void RepliesTest::categoryFields()
{
    const Category a = Category::fromJson(JsonReader::parse(R"({"id":7,"name":"Work","is_shared":false})"));
    // The numeric id is kept as text, an absent item_count stays empty, a sent false is kept
    // rather than treated as absent, and the local selection starts off.
    QCOMPARE(a.id, QStringLiteral("7"));
    QVERIFY(!a.itemCount);
    QCOMPARE(a.isShared, std::optional<bool>(false));
    QVERIFY(!a.isSelected);
    const Category b = Category::fromJson(JsonReader::parse(R"({"id":"7","name":"Other"})"));
    // Category equality goes by id alone, so 7 and "7" compare equal despite different names.
    QVERIFY(a == b);
}

void RepliesTest::categoriesFailAsAWhole()
{
    QCOMPARE(CategoriesResponse::fromJson(JsonReader::parse(R"({"categories":[{"id":1,"name":"A"}]})"))
                 .categories.size(),
             1);
    // One bad element makes the whole list throw rather than being skipped.
    QVERIFY_THROWS_EXCEPTION(DecodingError,
                             CategoriesResponse::fromJson(JsonReader::parse(
                                 R"({"categories":[{"id":1,"name":"A"},{"id":2,"name":"B","item_count":"x"}]})")));
}

void RepliesTest::versionReplyWithOnlyTheFlag()
{
    const auto reply = VersionCheckResponse::fromJson(JsonReader::parse(R"({"update_available":false})"));
    QVERIFY(!reply.updateAvailable);
    // Every other version field stays empty.
    QVERIFY(!reply.latestVersion && !reply.isMandatory && !reply.releaseNotes && !reply.downloadUrl);
}

void RepliesTest::everyRecordEncodesWhatItDecoded_data()
{
    QTest::addColumn<RoundTrip>("roundTrip");
    QTest::addColumn<QString>("body");

    const RoundTrip category = [](const QJsonValue &v) { return Category::fromJson(v).toJson(); };
    const RoundTrip categories = [](const QJsonValue &v) { return CategoriesResponse::fromJson(v).toJson(); };
    const RoundTrip user = [](const QJsonValue &v) { return UserInfo::fromJson(v).toJson(); };
    const RoundTrip login = [](const QJsonValue &v) { return LoginResponse::fromJson(v).toJson(); };
    const RoundTrip version = [](const QJsonValue &v) { return VersionCheckResponse::fromJson(v).toJson(); };
    const RoundTrip error = [](const QJsonValue &v) { return ErrorResponse::fromJson(v).toJson(); };

    // Optional keys are written only when present; nothing local (the selection mark) is written.
    QTest::newRow("category, required only") << category << R"({"id":"c1","name":"Work"})";
    // Category ids are written as text here, because a numeric id decodes to text and would not
    // compare equal to the input.
    QTest::newRow("category, every key")
        << category
        << R"({"id":"7","name":"Work","item_count":3,"is_shared":false,"allow_member_edit":true,)"
           R"("is_joined":false,"is_creator":true,"created_at":"2025-01-02"})";
    QTest::newRow("categories") << categories << R"({"categories":[{"id":"1","name":"A"},{"id":"2","name":"B","item_count":0}]})";
    QTest::newRow("no categories") << categories << R"({"categories":[]})";
    QTest::newRow("user, required only") << user << R"({"id":3,"email":"a@b.c"})";
    QTest::newRow("user, every key")
        << user
        << R"({"id":3,"email":"a@b.c","storage_used":10,"storage_limit":1000,"is_verified":true,)"
           R"("is_active":false,"created_at":"2025-01-02T03:04:05Z"})";
    QTest::newRow("token reply") << login << R"({"access_token":"t","token_type":"bearer"})";
    QTest::newRow("version, flag only") << version << R"({"update_available":false})";
    QTest::newRow("error body") << error << R"({"detail":"email_not_verified"})";
}

void RepliesTest::everyRecordEncodesWhatItDecoded()
{
    QFETCH(RoundTrip, roundTrip);
    QFETCH(QString, body);
    const QJsonValue value = JsonReader::parse(body.toUtf8());
    // The encoded object must equal the parsed input key for key, so no optional key is added and
    // none is lost.
    QCOMPARE(roundTrip(value), value.toObject());
}

ZELMIO_TEST_MAIN(RepliesTest)
#include "tst_replies.moc"
