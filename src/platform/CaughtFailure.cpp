/*
 * Rethrows the exception being handled and sorts it by type to pick the failure's text.
 */
#include "CaughtFailure.h"

#include <exception>
#include <new>

Outcome caughtFailure(const QString &fallback) noexcept
{
    // The outer catch also takes anything thrown while the text is made, so fallback is returned.
    try {
        try {
            throw;
        } catch (const std::bad_alloc &) {
            return Outcome::failed(ResultError, QStringLiteral("Out of memory."));
        } catch (const std::exception &e) {
            return Outcome::failed(ResultError, QString::fromLocal8Bit(e.what()));
        }
    } catch (...) {
    }
    return Outcome{ResultError, fallback};
}
