#pragma once

#include <QByteArray>
#include <QString>

// "application/x-www-form-urlencoded" values as the sign-in service expects them: the UTF-8
// bytes percent-encoded ("%" + two upper-case hex digits) except letters, digits and the URL
// query characters - . _ ~ ! $ ' ( ) * , ; : @ / ?. "&", "=", "+" and the space are always
// encoded, so a password holding them arrives unchanged.
namespace FormEncoding {

QByteArray encodeValue(const QString &value);

} // namespace FormEncoding
