#include "DateFieldZRN.h"

DateFieldZRN::DateFieldZRN(QWidget *parent) : QLineEdit(parent)
{
    setReadOnly(true);
    setAlignment(Qt::AlignRight);
}
