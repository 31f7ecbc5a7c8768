#pragma once
#include "core/connections/ConnectionRecipe.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

// A connection as the connect dialog and the manager's details page read it
// from their fields.

// The kind chosen in a type popup; Unknown while none is. The one place where
// a type the user picks is read into its kind.
DatabaseKind kindChosenIn(const QComboBox *databaseTypes);

// The server connection the fields describe: each text trimmed, and the
// system's own login only where the kind has one and its box is enabled and
// ticked (neither dialog ever enables it). No database is chosen yet.
ConnectionDetails connectionFromFields(DatabaseKind kind, const QLineEdit *host, const QLineEdit *port,
                                       const QLineEdit *username, const QLineEdit *password,
                                       const QCheckBox *windowsAuthentication);
