/*
 * Turns a caught exception into text in two ways. describe rethrows it and returns its own what()
 * text for log lines. forUser rethrows it and picks one fixed sentence by its type, and for API,
 * transport and update errors also by their kind, status or code, through the helper functions.
 * Every user sentence comes from the shared constants, and nothing is kept between calls.
 */
#include "viewmodels/ErrorText.h"

#include "models/DecodingError.h"
#include "services/APIError.h"
#include "services/HttpClient.h"
#include "services/InvalidAddressError.h"
#include "services/UpdateError.h"

#include <stdexcept>

namespace ErrorText {

namespace {

// Every sentence a failure can show, one per kind.
const QString kUnreachable = QStringLiteral("The Zelmio service cannot be reached. Check the network connection and try again.");
const QString kTimedOut = QStringLiteral("The Zelmio service took too long to answer. Try again.");
const QString kInsecure = QStringLiteral("A secure connection to the Zelmio service could not be made.");
const QString kSessionExpired = QStringLiteral("The session has expired. Sign in again.");
const QString kRefused = QStringLiteral("The Zelmio service refused this request.");
const QString kNotFound = QStringLiteral("The item is no longer on the Zelmio service.");
const QString kAlreadyStored = QStringLiteral("This item is already stored.");
const QString kServiceTrouble = QStringLiteral("The Zelmio service has a problem right now. Try again later.");
const QString kUnexpectedStatus = QStringLiteral("The Zelmio service gave an unexpected answer (status %1). Try again later.");
const QString kUnreadable = QStringLiteral("The Zelmio service sent an answer that cannot be read. Try again later.");
const QString kBadAddress = QStringLiteral("The address of the Zelmio service is not valid. Check the configuration.");
const QString kBadDownloadAddress = QStringLiteral("The download address of the update is not valid.");
const QString kUnverifiedPackage = QStringLiteral("The downloaded update could not be verified.");
const QString kSomethingFailed = QStringLiteral("Something went wrong. Try again.");

// A status the client reported as unknown still means what it means to the user.
QString forStatus(int status)
{
    // Checked in this order: 401, 403, 404 and 409 first, then the 5xx range. So 503 reads as a
    // service problem, 302 reads "unexpected answer (status 302)", and 0 also falls through to
    // that sentence.
    if (status == 401)
        return kSessionExpired;
    if (status == 403)
        return kRefused;
    if (status == 404)
        return kNotFound;
    if (status == 409)
        return kAlreadyStored;
    if (status >= 500 && status <= 599)
        return kServiceTrouble;
    if (status < 0)
        return kUnreadable; // no HTTP reply at all
    return kUnexpectedStatus.arg(status);
}

QString forApiError(const APIError &error)
{
    switch (error.kind()) {
    case APIError::Kind::NetworkError:
        return kUnreachable;
    case APIError::Kind::Unknown:
        // An Unknown kind still carries a status, so a 401 classed as Unknown reads the same as an
        // Unauthorized one.
        return forStatus(error.status());
    case APIError::Kind::Timeout:
        return kTimedOut;
    case APIError::Kind::Unauthorized:
        return kSessionExpired;
    case APIError::Kind::Forbidden:
        return kRefused;
    case APIError::Kind::NotFound:
        return kNotFound;
    case APIError::Kind::Conflict:
        return kAlreadyStored;
    case APIError::Kind::ServerError:
        return kServiceTrouble;
    }
    // Reached only when the kind matches none of the cases, since the switch has no default
    // branch.
    return kSomethingFailed;
}

QString forTransportError(const TransportError &error)
{
    switch (error.code()) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // the per-request time-out ends a reply this way
        return kTimedOut;
    case QNetworkReply::SslHandshakeFailedError:
        return kInsecure;
    default:
        // Every other reply code, such as a refused connection or an unknown host, reads as
        // unreachable.
        return kUnreachable;
    }
}

QString forUpdateError(const UpdateError &error)
{
    // Only invalidURL gets the address sentence. Every other update code reads as a package that
    // could not be verified.
    return error.code() == UpdateError::Code::invalidURL ? kBadDownloadAddress : kUnverifiedPackage;
}

} // namespace

QString describe(const std::exception_ptr &error)
{
    try {
        // Rethrowing is the only way to recover the stored exception's type from an exception_ptr,
        // so the catch clauses can sort it.
        std::rethrow_exception(error);
    } catch (const std::exception &caught) {
        // The bytes of what() are read as UTF-8.
        return QString::fromUtf8(caught.what());
    } catch (...) {
        // Exceptions that do not derive from std::exception carry no text to show.
        return QStringLiteral("Unknown error");
    }
}

QString forUser(const std::exception_ptr &error)
{
    try {
        // The clauses are tried top to bottom, and the first matching type wins.
        std::rethrow_exception(error);
    } catch (const APIError &caught) {
        return forApiError(caught);
    } catch (const TransportError &caught) {
        return forTransportError(caught);
    } catch (const DecodingError &) {
        return kUnreadable;
    } catch (const InvalidAddressError &) {
        return kBadAddress;
    } catch (const UpdateError &caught) {
        return forUpdateError(caught);
    } catch (...) {
        // Any type not listed, including plain std::exception, gets the generic sentence.
        return kSomethingFailed;
    }
}

} // namespace ErrorText
