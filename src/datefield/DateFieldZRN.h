#pragma once
#include <QLineEdit>

// The segmented date field (placeholder until the date controls land).
class DateFieldZRN : public QLineEdit {
    Q_OBJECT
public:
    explicit DateFieldZRN(QWidget *parent = nullptr);
};
