/*
 * Reads multipart/form-data bodies. boundaryOf takes the boundary from the Content-Type header,
 * parse walks the body from delimiter to delimiter, reading each part's header block and then its
 * data, and find picks a part by name. Any deviation makes parse return nullopt for the whole body
 * rather than a partial list. Part data is kept byte for byte between the blank line that ends the
 * headers and the CRLF before the next delimiter.
 */
#include "DevMultipart.h"

namespace DevMultipart {

namespace {

constexpr qsizetype kMaxBoundaryLength = 70; // the form-data limit

// `value` without surrounding double quotes; nullopt for an unterminated quote.
std::optional<QByteArray> unquoted(const QByteArray &value)
{
    // An unquoted value comes back as is; "abc" in quotes becomes abc, and a lone quote character
    // (size 1) is refused.
    if (!value.startsWith('"'))
        return value;
    if (value.size() < 2 || !value.endsWith('"'))
        return std::nullopt;
    return value.mid(1, value.size() - 2);
}

// "form-data; name="x"; filename="y"" into the part's name and file name.
bool readDisposition(const QByteArray &value, Part &part)
{
    const QList<QByteArray> pieces = value.split(';');
    // The first piece must be form-data, compared without regard to case.
    if (pieces.isEmpty() || pieces.first().trimmed().toLower() != "form-data")
        return false;
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QByteArray piece = pieces[i].trimmed();
        const qsizetype equals = piece.indexOf('=');
        // A piece with no '=', or one that starts with '=', refuses the whole header.
        if (equals <= 0)
            return false;
        const QByteArray key = piece.left(equals).trimmed().toLower();
        const std::optional<QByteArray> text = unquoted(piece.mid(equals + 1).trimmed());
        if (!text)
            return false;
        // Keys other than name and filename are ignored; a repeated key keeps its last value.
        if (key == "name")
            part.name = *text;
        else if (key == "filename")
            part.fileName = *text;
    }
    // filename="" still sets fileName, to an empty value; only name is required.
    return !part.name.isEmpty();
}

bool readHeaders(const QByteArray &block, Part &part)
{
    bool sawDisposition = false;
    qsizetype start = 0;
    // "<=" lets the last line, which has no trailing CRLF, be read. "A: 1\r\nB: 2" gives "A: 1"
    // (end 4, start 6) and then "B: 2" (end 11, start 13), and the loop stops. An empty block
    // yields one empty line with no colon, so it is refused.
    while (start <= block.size()) {
        qsizetype end = block.indexOf("\r\n", start);
        if (end < 0)
            end = block.size();
        const QByteArray header = block.mid(start, end - start);
        start = end + 2;
        const qsizetype colon = header.indexOf(':');
        // A line without a header name, or with a bare CR or LF inside it, refuses the part.
        if (colon <= 0 || header.contains('\n') || header.contains('\r'))
            return false;
        const QByteArray name = header.left(colon).trimmed().toLower();
        const QByteArray value = header.mid(colon + 1).trimmed();
        if (name == "content-disposition") {
            // A second Content-Disposition refuses the part.
            if (sawDisposition || !readDisposition(value, part))
                return false;
            sawDisposition = true;
        } else if (name == "content-type") {
            // Headers other than these two are ignored.
            part.contentType = value;
        }
    }
    return sawDisposition;
}

} // namespace

std::optional<QByteArray> boundaryOf(const QByteArray &contentTypeHeader)
{
    const QList<QByteArray> pieces = contentTypeHeader.split(';');
    if (pieces.first().trimmed().toLower() != "multipart/form-data")
        return std::nullopt;
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QByteArray piece = pieces[i].trimmed();
        if (!piece.toLower().startsWith("boundary="))
            continue;
        // Skips the 9 characters of "boundary="; the key is matched without regard to case, but
        // the value keeps its case.
        const std::optional<QByteArray> boundary = unquoted(piece.mid(9));
        // A quoted empty boundary and one longer than 70 bytes are both refused.
        if (!boundary || boundary->isEmpty() || boundary->size() > kMaxBoundaryLength)
            return std::nullopt;
        return boundary;
    }
    return std::nullopt;
}

std::optional<QList<Part>> parse(const QByteArray &body, const QByteArray &boundary)
{
    // For boundary "xyz" the body must start with "--xyz", and every later delimiter is
    // "\r\n--xyz".
    const QByteArray delimiter = "--" + boundary;
    const QByteArray nextDelimiter = "\r\n" + delimiter;
    if (boundary.isEmpty() || !body.startsWith(delimiter))
        return std::nullopt;

    QList<Part> parts;
    qsizetype position = delimiter.size();
    for (;;) {
        // After a delimiter: "--" closes the form, CRLF opens the next part.
        const QByteArray after = body.mid(position, 2);
        // "--xyz--" directly after the first delimiter returns an empty list, not nullopt; bytes
        // after the closing delimiter are never read.
        if (after == "--")
            return parts;
        if (after != "\r\n")
            return std::nullopt;
        position += 2;

        // The first blank line ends the header block.
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", position);
        if (headersEnd < 0)
            return std::nullopt;
        Part part;
        if (!readHeaders(body.mid(position, headersEnd - position), part))
            return std::nullopt;

        const qsizetype dataStart = headersEnd + 4;
        // The CRLF before the next delimiter belongs to the delimiter, so it is not part of the
        // data.
        const qsizetype dataEnd = body.indexOf(nextDelimiter, dataStart);
        if (dataEnd < 0)
            return std::nullopt;
        part.data = body.mid(dataStart, dataEnd - dataStart);
        parts.append(part);
        // Lands just after the boundary text, where the next turn checks for "--" or CRLF.
        position = dataEnd + nextDelimiter.size();
    }
}

const Part *find(const QList<Part> &parts, const QByteArray &name)
{
    for (const Part &part : parts) {
        if (part.name == name)
            return &part;
    }
    return nullptr;
}

} // namespace DevMultipart
