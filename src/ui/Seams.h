#pragma once
#include <QDate>
#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

// The few places where the program meets the user's desktop: message boxes,
// file dialogs, the browser, quitting, today's date and the screen width.
// Production uses Qt; tests replace a member to record what was asked and
// answer it. restoreDefaults() puts the Qt versions back.
struct Seams {
    // Shows a modal message box within parent and returns once it is dismissed.
    // icon: 0 information, 1 caution.
    static std::function<void(const QString &message, int icon, const QString &title, QWidget *parent)> message;
    // Open-file dialog; answers the chosen path, or an empty text when cancelled.
    static std::function<QString(QWidget *parent, const QString &caption, const QString &filter)> openFile;
    // Save-file dialog; answers the chosen path, or an empty text when cancelled.
    static std::function<QString(QWidget *parent, const QString &caption, const QString &suggestedName, const QString &filter)> saveFile;
    // Opens an address in the default web browser.
    static std::function<bool(const QUrl &url)> openUrl;
    // Ends the program.
    static std::function<void()> quit;
    // Today's date, as the date fields and the calendar see it.
    static std::function<QDate()> today;
    // The available width of the screen the main window opens on.
    static std::function<int()> availableScreenWidth;

    static void restoreDefaults();
};
