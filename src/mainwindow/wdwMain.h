#pragma once
#include <QMainWindow>
#include <QString>

class DisplayResultsThread;

// The main window. One class whose members several subsystems write: this
// header is the one place that lists them; each subsystem defines its own
// members in its own folder.
class wdwMain : public QMainWindow {
    Q_OBJECT
public:
    static wdwMain *instance();
    // The window if it exists, without creating it.
    static wdwMain *existing();
    wdwMain();
    ~wdwMain() override;

    // Connection state, written by the hand-over from the connect dialog.
    QString DatabaseType;
    QString Host;
    QString Port;
    QString Username;
    QString Password;
    bool WindowsAuthentication = false;
    QString DatabaseFile;
    // Selection state, written by the browse lists.
    QString DatabaseName;
    QString SchemaName;
    QString TableViewName;

    // Search form state kept outside the controls.
    int ShowValuesCalendarFieldIndex = -1;
    // Which date field of which criteria row last had the focus; the date
    // fields write these themselves.
    int DateRangeHasFocusIndex = -1;
    bool LowerDateRangeHasFocus = false;
    bool UpperDateRangeHasFocus = false;

    // The results thread of the last search.
    DisplayResultsThread *DRT = nullptr;

    // Catalog listing (main window subsystem).
    void PopulateDatabases(const QString &databaseType, const QString &host, const QString &port,
                           const QString &username, const QString &password);
    void PopulateSchemas(const QString &databaseType, const QString &host, const QString &port,
                         const QString &username, const QString &password, const QString &databaseName);
    void PopulateListTablesViews(const QString &databaseType, const QString &host, const QString &port,
                                 const QString &username, const QString &password, const QString &databaseName,
                                 const QString &schemaName, const QString &databaseFile);
    void PlaceSizeControls();

    // Search run, estimate and explain (results subsystem).
    void EstimateQuery();
    void ExplainQuery();
};
