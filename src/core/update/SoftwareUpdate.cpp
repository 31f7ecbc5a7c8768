/*
 * Decides the outcome of an update check from the version page's text and the running version's
 * three numbers. decide splits the body at "|" with parseVersionPage and compares field 1 as text
 * with installedVersion. Only when they differ does it run freeUpdateTest on field 2, which reads
 * each dot-separated part with partNumber. No state is kept between calls.
 */
#include "SoftwareUpdate.h"

namespace SoftwareUpdate {

QString installedVersion(int major, int minor, int revision)
{
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(revision);
}

VersionPage parseVersionPage(const QString &body)
{
    // QString::split keeps empty fields, so an empty body gives one field and "1.2.3|" gives two,
    // the second empty.
    const QStringList fields = body.split(QLatin1Char('|'));
    VersionPage page;
    page.latest = fields.value(0);
    page.hasTwoFields = fields.size() >= 2;
    page.freeUpgrade = fields.value(1);
    return page;
}

qlonglong partNumber(const QString &part)
{
    int i = 0;
    const int n = part.size();
    while (i < n && (part.at(i) == QLatin1Char(' ') || part.at(i) == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < n && (part.at(i) == QLatin1Char('+') || part.at(i) == QLatin1Char('-'))) {
        negative = part.at(i) == QLatin1Char('-');
        ++i;
    }
    // Saturates instead of overflowing: a part of twenty digits is simply very large.
    constexpr qlonglong limit = Q_INT64_C(999999999999999999);
    qlonglong value = 0;
    while (i < n && part.at(i) >= QLatin1Char('0') && part.at(i) <= QLatin1Char('9')) {
        const int digit = part.at(i).unicode() - '0';
        // Once value would pass limit it stays at limit for all remaining digits.
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
        ++i;
    }
    // Example: " -7x" gives -7 and "abc" gives 0.
    return negative ? -value : value;
}

FreeUpdate freeUpdateTest(const QString &freeUpgradeVersion, int major, int minor, int revision)
{
    const QStringList parts = freeUpgradeVersion.split(QLatin1Char('.'));
    const int running[3] = {major, minor, revision};
    for (int i = 0; i < 3; ++i) {
        // Example: "2.1" against 2.1.5 passes two parts and then runs out, giving OutsideFormat.
        // "3" against 2.x.y returns NotFree before the parts run out.
        if (i >= parts.size())
            return FreeUpdate::OutsideFormat;
        if (partNumber(parts.at(i)) > running[i])
            return FreeUpdate::NotFree;
    }
    return FreeUpdate::Free;
}

UpdateDecision decide(const QString &body, int major, int minor, int revision)
{
    const VersionPage page = parseVersionPage(body);
    if (!page.hasTwoFields)
        return UpdateDecision::OutsideFormat;
    // The match is on the exact text, so "1.02.3" is not "1.2.3" and goes on to the free-update
    // test.
    if (page.latest == installedVersion(major, minor, revision))
        return UpdateDecision::CurrentVersion;
    switch (freeUpdateTest(page.freeUpgrade, major, minor, revision)) {
    case FreeUpdate::Free:
        return UpdateDecision::OfferFree;
    case FreeUpdate::NotFree:
        return UpdateDecision::OfferNotFree;
    case FreeUpdate::OutsideFormat:
        break;
    }
    return UpdateDecision::OutsideFormat;
}

} // namespace SoftwareUpdate
