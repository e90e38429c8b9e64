/*
 * Serves the dev service's update endpoints from in-memory state. The constructor registers two
 * routes on the given server. The public setters fill a file table that the download route reads
 * at each request. publishPackage stores a package, plus a signature made by this run's key under
 * "<name>.sig"; setSignature and removePackage change those entries. Each incoming request is
 * recorded before it is answered. The version route needs a bearer account from the store; the
 * download route needs none.
 */
#include "DevUpdateRoutes.h"

#include "DevHttp.h"
#include "DevStore.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>

namespace {

// The one rule that pairs a package with its signature entry: publish, setSignature and remove all
// derive the key from it, so "app.tar" pairs with "app.tar.sig".
QLatin1String signatureSuffix()
{
    return QLatin1String(".sig");
}

QHttpServerResponse notFoundPage()
{
    // HTML rather than the service's JSON error, so an unknown download looks like a plain web
    // server's 404.
    return QHttpServerResponse(QByteArrayLiteral("text/html"),
                               QByteArrayLiteral("<html><head><title>404 Not Found</title></head>"
                                                 "<body><h1>Not Found</h1></body></html>\n"),
                               QHttpServerResponse::StatusCode::NotFound);
}

} // namespace

DevUpdateRoutes::DevUpdateRoutes(QHttpServer &server, DevStore &store)
    : m_store(store)
{
    addRoutes(server);
}

void DevUpdateRoutes::publishPackage(const QString &fileName, const QByteArray &bytes)
{
    m_files.insert(fileName, bytes);
    // Publishing the same name again re-signs the new bytes and replaces any signature a
    // setSignature call stored.
    m_files.insert(fileName + signatureSuffix(), m_key.signPackage(fileName, bytes));
}

void DevUpdateRoutes::setSignature(const QString &fileName, const QByteArray &signature)
{
    // A null array removes the entry, so the route answers 404; an empty but non-null array is
    // kept and served as a zero-length body.
    if (signature.isNull())
        m_files.remove(fileName + signatureSuffix());
    else
        m_files.insert(fileName + signatureSuffix(), signature);
}

void DevUpdateRoutes::removePackage(const QString &fileName)
{
    m_files.remove(fileName);
    m_files.remove(fileName + signatureSuffix());
}

void DevUpdateRoutes::addRoutes(QHttpServer &server)
{
    server.route(QStringLiteral("/version/check"), QHttpServerRequest::Method::Post,
                 [this](const QHttpServerRequest &request) {
                     // Recorded before the account check, so rejected requests show up in
                     // checkRequests() too.
                     m_checkRequests.append({request.value(QByteArrayLiteral("Authorization")),
                                             request.value(QByteArrayLiteral("Content-Type")),
                                             request.body()});
                     if (!m_store.bearerAccount(request))
                         return DevHttp::error(QHttpServerResponse::StatusCode::Unauthorized,
                                               QStringLiteral("Not authenticated"));
                     return DevHttp::json(m_versionReply);
                 });

    server.route(QStringLiteral("/downloads/<arg>"),
                 QHttpServerRequest::Method::Get | QHttpServerRequest::Method::Head,
                 [this](const QString &fileName, const QHttpServerRequest &request) {
                     const bool head = request.method() == QHttpServerRequest::Method::Head;
                     // Logged before the lookup, so requests for names that 404 are listed as
                     // well.
                     m_downloadRequests.append(QLatin1String(head ? "HEAD " : "GET ") + fileName);
                     const auto file = m_files.constFind(fileName);
                     if (file == m_files.constEnd())
                         return notFoundPage();
                     // HEAD finds the same entry and status as GET but sends an empty body.
                     return QHttpServerResponse(QByteArrayLiteral("application/octet-stream"),
                                                head ? QByteArray() : *file);
                 });
}
