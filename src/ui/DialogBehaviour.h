#pragma once
#include <functional>

class QKeyEvent;
class QScreen;
class QWidget;

// Return and Enter press the dialog's default button, Escape its cancel
// button. A dialog without such a button passes an empty function: the key
// then does nothing, rather than reaching the base class, which would close
// a QDialog on Escape. Answers true (the key taken) for these three keys and
// false for any other, which the dialog passes on to its base class.
bool answerDialogKey(QKeyEvent *event, const std::function<void()> &pressDefault,
                     const std::function<void()> &pressCancel);

// Places a sheet across the middle of its parent window's top edge; a
// window without a parent stays where it is.
void placeAsSheet(QWidget *window);
// Centres window on the available area of screen (the primary screen when
// none is given).
void centreOnScreen(QWidget *window, const QScreen *screen = nullptr);
