#pragma once
#include <QString>

class QWidget;

// Shared routines. Other subsystems add their own functions to this namespace
// in their own headers (the saved-connection store, the browse-list helper).
namespace modCommon {

inline constexpr int IconNote = 0;
inline constexpr int IconCaution = 1;

// Shows a message box, modal within parent, and returns once it is dismissed.
void ShowMessage(const QString &message, int icon, const QString &title, QWidget *parent);

} // namespace modCommon
