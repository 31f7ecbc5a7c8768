#pragma once
#include <QString>
#include <QStringList>

// The rules of the update check, free of widgets and of the network so that
// tests can run them as tables.
namespace SoftwareUpdate {

// Paths on the update server (ProgramSettings::updateServer() is the host).
inline constexpr const char *VersionPagePath = "/software_update/mac/version.htm";
inline constexpr const char *ReleaseNotesPath = "/software_update/mac/whats_new.htm";
inline constexpr const char *DownloadPath = "/download/Palomir.zip";

// The running version: major "." minor "." revision, each a plain decimal number.
QString installedVersion(int major, int minor, int revision);

// The version page's body split at every "|": field 1 and field 2, as received.
struct VersionPage {
    bool hasTwoFields = false; // false: fewer than two fields, outside the format
    QString latest;            // field 1
    QString freeUpgrade;       // field 2
};
VersionPage parseVersionPage(const QString &body);

// A part of the free-upgrade version as a number: its leading decimal number
// (after leading blanks, with an optional sign), 0 when it has none.
qlonglong partNumber(const QString &part);

enum class FreeUpdate {
    Free,          // every part is at most the running version's part
    NotFree,       // a comparison failed (later parts are not looked at)
    OutsideFormat, // the test reached a part that the version does not have
};
// The free-update test: p1 <= major, then p2 <= minor, then p3 <= revision,
// stopping at the first comparison that fails. Not an ordering of versions.
FreeUpdate freeUpdateTest(const QString &freeUpgradeVersion, int major, int minor, int revision);

enum class UpdateDecision {
    CurrentVersion, // field 1 equals the running version as text
    OfferFree,      // any other field 1; the free-update test holds
    OfferNotFree,   // any other field 1; the free-update test fails
    OutsideFormat,  // the reply is not a version page (see the two cases above)
};
UpdateDecision decide(const QString &body, int major, int minor, int revision);

} // namespace SoftwareUpdate
