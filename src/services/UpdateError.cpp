/*
 * Gives each code its fixed generic text; downloadFailed, and any value outside the enum, share
 * the last return.
 */
#include "services/UpdateError.h"

const char *UpdateError::what() const noexcept
{
    switch (m_code) {
    case Code::invalidURL:
        return "The operation couldn\u2019t be completed. (UpdateError.invalidURL)";
    case Code::downloadFailed:
        break;
    }
    return "The operation couldn\u2019t be completed. (UpdateError.downloadFailed)";
}
