#include "services/FormEncoding.h"

#include <QUrl>

namespace FormEncoding {

QByteArray encodeValue(const QString &value)
{
    // toPercentEncoding keeps letters, digits and "-._~" already; these are the rest of the
    // query set.
    static const QByteArray kAlsoKept = QByteArrayLiteral("!$'()*,;:@/?");
    return QUrl::toPercentEncoding(value, kAlsoKept);
}

} // namespace FormEncoding
