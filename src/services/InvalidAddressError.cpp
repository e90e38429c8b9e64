/*
 * Keeps the description as the exception's UTF-8 message, which description() reads back.
 */
#include "services/InvalidAddressError.h"

InvalidAddressError::InvalidAddressError(const QString &description)
    : std::runtime_error(description.toStdString())
{
}
