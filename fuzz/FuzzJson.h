#pragma once

#include "FuzzInput.h"

#include "models/DecodingError.h"
#include "models/JsonReader.h"

#include <QJsonValue>

#include <optional>

// The JSON targets' shared steps: the document as the strict reader parses it, and decoders run
// for their crashes only (a refusal is a DecodingError, which is the decoder doing its job).
namespace FuzzJson {

inline std::optional<QJsonValue> parse(const uint8_t *data, size_t size)
{
    try {
        return JsonReader::parse(FuzzInput::bytes(data, size));
    } catch (const DecodingError &) {
        return std::nullopt;
    }
}

template<typename Decode>
void tolerateRefusal(Decode &&decode)
{
    try {
        decode();
    } catch (const DecodingError &) {
    }
}

} // namespace FuzzJson
