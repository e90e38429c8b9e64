// The strict JSON reader under every record decoder: whole-document parsing, then each typed
// accessor on every key of an object, including the id rule (integer as decimal text, or text).
#include "FuzzJson.h"

namespace {

void readEveryWay(const JsonReader &reader, const QString &key)
{
    using FuzzJson::tolerateRefusal;
    tolerateRefusal([&] { reader.requiredString(key); });
    tolerateRefusal([&] { reader.optionalString(key); });
    tolerateRefusal([&] { reader.requiredBool(key); });
    tolerateRefusal([&] { reader.optionalBool(key); });
    tolerateRefusal([&] { reader.requiredInt(key); });
    tolerateRefusal([&] { reader.optionalInt(key); });
    tolerateRefusal([&] { reader.requiredArray(key); });
    tolerateRefusal([&] {
        const QString id = reader.requiredIdText(key);
        // An integer id is its decimal text; the reader never invents an empty one from a number.
        if (const auto number = JsonReader::integerOf(reader.value(key)))
            FuzzInput::require(id == QString::number(*number));
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto value = FuzzJson::parse(data, size);
    if (!value)
        return 0;
    FuzzJson::tolerateRefusal([&] {
        const QJsonObject object = JsonReader::asObject(*value);
        const JsonReader reader(object);
        for (const QString &key : object.keys())
            readEveryWay(reader, key);
        readEveryWay(reader, QStringLiteral("missing"));
    });
    FuzzJson::tolerateRefusal([&] { JsonReader::asArray(*value); });
    return 0;
}
