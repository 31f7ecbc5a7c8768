#pragma once
#include <QWidget>

class QPlainTextEdit;
class QPushButton;

// Shows one text, read-only, under a title its caller chooses: a result
// cell's full text, or the explanation of a search. One instance; Done hides
// it, so it keeps its last title and text until the next caller replaces them.
class wdwDetail : public QWidget {
    Q_OBJECT
public:
    // The one instance, made on parent (the window it is a sheet on) when
    // there is none.
    static wdwDetail *instance(QWidget *parent);
    static wdwDetail *existing();
    explicit wdwDetail(QWidget *parent);

    QPlainTextEdit *txtValue = nullptr;
    QPushButton *cmdDone = nullptr;

    void cmdDone_Action();

private:
    // The window settings and its menu bar.
    void Layout();
    // The controls with their settings and handlers.
    void CreateControls();

    // The area below the menu bar that holds the controls.
    QWidget *content = nullptr;
};
