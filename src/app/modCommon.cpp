#include "modCommon.h"

#include "ui/Seams.h"

void modCommon::ShowMessage(const QString &message, int icon, const QString &title, QWidget *parent)
{
    Seams::message(message, icon, title, parent);
}
