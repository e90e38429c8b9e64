#pragma once

#include <QNetworkRequest>

#include <QCoroTask>

#include <functional>

class QIODevice;
class QNetworkAccessManager;

// A GET whose body streams into a device as it arrives, with an upper bound on its size: a
// reply that announces or sends more than the bound is cut off at once, so a hostile or broken
// server can neither fill the disk nor the memory.
namespace BoundedDownload {

struct Outcome
{
    int status = 0;         // the HTTP status
    bool tooLarge = false;  // cut off at the bound; the device holds a prefix only
    bool writeFailed = false;
    bool isComplete() const { return status == 200 && !tooLarge && !writeFailed; }
};

// Called with the fraction received so far (0 to 1); 0 while the total is unknown.
using Progress = std::function<void(double fraction)>;

// Throws TransportError when the transfer broke off without an HTTP status, or after a 200 whose
// body did not arrive whole (a stalled server past the request's transfer time-out, a connection
// closed early). Other statuses are returned, not thrown.
QCoro::Task<Outcome> fetch(QNetworkAccessManager &network, QNetworkRequest request, QIODevice *device, qint64 maxBytes, Progress progress = {});

} // namespace BoundedDownload
