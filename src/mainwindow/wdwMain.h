#pragma once
#include "core/connections/BrowseSelection.h"
#include "core/connections/ConnectionRecipe.h"
#include "core/querybuilder/FormState.h"
#include "datefield/DateFieldHost.h"
#include "mainwindow/HandOverTarget.h"
#include "ui/ResultsView.h"

#include <QMainWindow>
#include <QString>
#include <array>
#include <functional>

class DisplayResultsThread;
class DateFieldZRN;
struct ShowValuesSource;
namespace SearchForm {
struct ColumnCatalogue;
}
class UpDownArrows;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;
class QTreeWidget;

// The main window. One class whose members several subsystems write: this
// header is the one place that lists them; each subsystem defines its own
// members in its own folder. The windows it opens are handed what they need
// (the connect dialog's hand-over writes through HandOverTarget).
class wdwMain : public QMainWindow, public DateFieldHost, public HandOverTarget {
    Q_OBJECT
public:
    // The one main window; the first call creates and shows it.
    static wdwMain *instance();
    // The window if it exists, without creating it.
    static wdwMain *existing();
    wdwMain();
    ~wdwMain() override;

    // The content area's design size (its height is HandOverTarget's
    // MinimumHeight) and the largest size it may take (on the Results page only).
    static constexpr int MinimumWidth = 1000;
    static constexpr int MaximumWidth = 1280;
    static constexpr int MaximumHeight = 800;
    static constexpr int CriteriaRowCount = 12;
    // Pages of tabQuerySearch.
    enum Page { PageCriteria = 0, PageDisplay = 1, PageSort = 2, PageResults = 3 };

    // Connection state: the connection as one value, written whole by the
    // hand-over from the connect dialog (its database is DatabaseName).
    void setConnection(const ConnectionDetails &connection) override;
    // Its parts, as the windows read them.
    DatabaseKind DatabaseType() const { return m_connection.kind; }
    const QString &Host() const { return m_connection.host; }
    const QString &Port() const { return m_connection.port; }
    const QString &Username() const { return m_connection.username; }
    const QString &Password() const { return m_connection.password; } // held in memory only
    bool WindowsAuthentication() const { return m_connection.windowsAuthentication; }
    const QString &DatabaseFile() const { return m_connection.databaseFile; }
    // Selection state beside it, written by the browse lists: one value, and
    // its parts as the windows read them.
    const BrowseSelection &selection() const { return m_selection; }
    const QString &DatabaseName() const { return m_selection.database; }
    const QString &SchemaName() const { return m_selection.schema; }
    const QString &TableViewName() const { return m_selection.tableView; }
    void setDatabaseName(const QString &name) { m_selection.database = name; }
    void setSchemaName(const QString &name) override { m_selection.schema = name; }
    void setTableViewName(const QString &name) { m_selection.tableView = name; }

    // The connection to the chosen database: what every operation of the
    // window opens its own connection from.
    ConnectionDetails connectionDetails() const override;
    QWidget *handOverWindow() override { return this; }

    // Search form state kept outside the controls.
    int ShowValuesCalendarFieldIndex = 0;
    // Which date field of which criteria row last had the focus; the date
    // fields write these themselves.
    int DateRangeHasFocusIndex = 0;
    bool LowerDateRangeHasFocus = false;
    bool UpperDateRangeHasFocus = false;

    // The results thread of the last search (the search run owns it).
    DisplayResultsThread *DRT() const;

    // --- The form's controls (also found by name through findControl) ---
    // On the window itself.
    QTabWidget *tabQuerySearch = nullptr;
    QTreeWidget *lstDatabaseNames = nullptr;
    QTreeWidget *lstSchemaNames = nullptr;
    QTreeWidget *lstTableViewNames = nullptr;
    QLabel *lblConnection = nullptr;
    QPushButton *cmdSearch = nullptr;
    // Criteria page: the twelve criteria rows, one array member per row.
    std::array<QComboBox *, CriteriaRowCount> popCriteriaFieldNames{};
    std::array<QComboBox *, CriteriaRowCount> popOperators{};
    std::array<QLineEdit *, CriteriaRowCount> txtValueLowerRange{};
    std::array<DateFieldZRN *, CriteriaRowCount> dtcValueLowerRange{};
    std::array<UpDownArrows *, CriteriaRowCount> udaLowerRange{};
    std::array<QLabel *, CriteriaRowCount> lblAnd{};
    std::array<QLineEdit *, CriteriaRowCount> txtValueUpperRange{};
    std::array<DateFieldZRN *, CriteriaRowCount> dtcValueUpperRange{};
    std::array<UpDownArrows *, CriteriaRowCount> udaUpperRange{};
    std::array<QComboBox *, CriteriaRowCount> popValues{};
    std::array<QPushButton *, CriteriaRowCount> cmdShowValuesCalendar{};
    // Criteria page: the rest.
    std::array<QRadioButton *, 2> rdoMatch{};
    std::array<QLabel *, 3> lblInstructions{}; // 0 Criteria, 1 Sort, 2 Results
    QPushButton *cmdResetCriteria = nullptr;
    // Display page.
    QLabel *lblDisplayFields = nullptr;
    QLabel *lblDataType = nullptr;
    QTreeWidget *lstDisplayFields = nullptr;
    QPushButton *cmdCheckAllDisplayFields = nullptr;
    QPushButton *cmdUncheckAllDisplayFields = nullptr;
    // Sort page.
    QLabel *lblAvailableSortFields = nullptr;
    QTreeWidget *lstAvailableSortFields = nullptr;
    QPushButton *cmdAddSortField = nullptr;
    QPushButton *cmdRemoveSortField = nullptr;
    QLabel *lblSortFields = nullptr;
    QLabel *lblSortDirection = nullptr;
    QTreeWidget *lstSortFields = nullptr;
    QPushButton *cmdChangeSortDirection = nullptr;
    // Results page.
    ResultsView *lstResults = nullptr;
    QLabel *lblRecordCount = nullptr;

    // The content area's size (the window without its menu bar).
    QSize contentSize() const;
    // The page layer of tabQuerySearch that holds page p's controls; its
    // coordinates are the window's content coordinates.
    QWidget *pageLayer(int page) const;

    // The criteria row whose Show Values button was pressed last
    // (ShowValuesCalendarFieldIndex), as the Show Values sheet serves it.
    ShowValuesSource showValuesSource();

    // The date fields' window: the focus record and the calendar's target.
    QWidget *hostWindow() override { return this; }
    void dateFieldFocused(DateFieldZRN *field) override;
    DateFieldZRN *calendarTargetField() override;

    // --- Window (main window subsystem) ---
    void Layout();
    void CreateControls();
    void Event_Close();
    void Event_EnableMenuItems();
    void Event_Resized();

    // --- Layout and page switching ---
    void PlaceSizeControls();
    void tabQuerySearch_Change();

    // --- Catalog listing ---
    void PopulateDatabases(const ConnectionDetails &details) override;
    // Each listing starts and returns; its list is filled once it has read,
    // and then (when given) runs after that, or after a Stop.
    // The schemas of the details' database.
    void PopulateSchemas(const ConnectionDetails &details, std::function<void()> then = {});
    void PopulateListTablesViews(const ConnectionDetails &details, const QString &schemaName) override;
    void PopulateListTablesViews(const ConnectionDetails &details, const QString &schemaName,
                                 std::function<void()> then);

    // --- Browse list selection ---
    void lstDatabaseNames_Change();
    bool lstDatabaseNames_HeaderPressed(int column);
    void lstSchemaNames_Change();
    bool lstSchemaNames_HeaderPressed(int column);
    void lstTableViewNames_Change();
    bool lstTableViewNames_HeaderPressed(int column);

    // --- Search form (search form subsystem) ---
    // Criteria row handlers; index is the row.
    void popCriteriaFieldNames_Change(int index);
    bool popCriteriaFieldNames_MouseDown(int index, int x, int y);
    void popOperators_Change(int index);
    bool popOperators_MouseDown(int index, int x, int y);
    void udaLowerRange_Up(int index);
    void udaLowerRange_Down(int index);
    void udaUpperRange_Up(int index);
    void udaUpperRange_Down(int index);
    void cmdShowValuesCalendar_Action(int index);
    void cmdResetCriteria_Action();
    // Display and sort lists.
    void cmdCheckAllDisplayFields_Action();
    void cmdUncheckAllDisplayFields_Action();
    void lstAvailableSortFields_DoubleClick();
    bool lstAvailableSortFields_HeaderPressed(int column);
    void cmdAddSortField_Action();
    void cmdRemoveSortField_Action();
    bool lstSortFields_HeaderPressed(int column);
    void lstSortFields_DoubleClick();
    void cmdChangeSortDirection_Action();
    // Hides and empties the whole search form and shows the Criteria page.
    void HideAllSearchFields();
    // Loads the chosen table's columns into the search form: starts the read
    // and returns; once the columns are in, then is given how it ended (done,
    // stopped, or failed and why) and the number of criteria rows to show.
    void PopulatePopCriteriaSortDisplayFieldNames(const ConnectionDetails &details, const QString &schemaName,
                                                  const QString &tableViewName,
                                                  std::function<void(const Outcome &loaded, int rowCount)> then);
    void PopulatePopOperators(int index, bool unused);
    // Refills row index's value list: a blank entry, then one entry per item
    // of the quoted display list, tagged with the tag list's item.
    void PopulatePopValues(const QString &displayList, const QString &tagList, int index);
    // Shows the value controls that row index's operator and field type call
    // for; source "Criteria Field" (the field changed) or "Operator".
    void DisplayValueFields(int index, const QString &source);
    void ShowSearchFields(int rowCount);
    // The search form read into one plain value for the query builder and the checks.
    FormState CurrentFormState() const;
    // The checks before a search; shows each finding and answers 0 (go ahead) or 1.
    int ValidateCriteriaDisplaySortOrder();
    int ValidateCriteriaDisplaySortOrder(const FormState &form);
    // Display list rows: the display box and the aggregate boxes.
    void lstDisplayFields_CellAction(int row, int column);
    // Row painting of the display list and the two sort lists; answer false.
    bool lstDisplayFields_CellBackgroundPaint(class QPainter *g, const QRect &cell, int row, int column);
    bool lstAvailableSortFields_CellBackgroundPaint(class QPainter *g, const QRect &cell, int row, int column);
    bool lstSortFields_CellBackgroundPaint(class QPainter *g, const QRect &cell, int row, int column);
    // Moves the selected field between the available sort fields and the sort order.
    void AddSortField();
    void RemoveSortField();
    // The type name of a displayed field ("Numeric", "Text", ...); empty when none is listed.
    QString ColumnType(const QString &fieldName) const;

    // --- Query builder ---
    // Fills the search statement, its WHERE clause, the row-count statement and
    // the plain-English description from the search form, leaving out the
    // criteria rows of excludedField; always answers 0.
    int GenerateQueries(QString &sql, QString &whereClause, QString &countSQL, QString &description,
                        const QString &excludedField);

    // --- Search run, estimate and explain (results subsystem) ---
    void cmdSearch_Action();
    // Starts the search of statement on a connection to the details'
    // database and shows the Results page; answers a result code (ResultOk
    // started, a missing control) and shows no message. The connection and
    // the statement run off the window's thread: the list is shown once the
    // statement has run, and a search that did not start (no connection, a
    // refused statement, another error) is told as a failed search is.
    int ShowResults(const QString &statement, const ConnectionDetails &details);
    // Hides and empties the results list; a search still filling it is
    // stopped and waited for first.
    void ClearResults();
    // Stops a search still filling the list and releases its results thread
    // (the window is closing).
    void EndSearch();
    // Gives lstResults its model and its behaviour; run once as the form is built.
    void SetUpResultsList();
    void lstResults_DoubleClick();
    bool lstResults_HeaderPressed(int column);
    void EstimateQuery();
    void ExplainQuery();
    // The rows of the last search: lstResults' model, read by the export.
    class ResultsModel *lstResultsModel = nullptr;

protected:
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The form, in creation order (see MainWindowForm.cpp).
    void _CreateControls0();
    void _CreateControls1();
    void _CreateControls2();
    void _CreateControls3();
    int menuBarHeight() const;
    // How the search now starting went (a SearchRun::Start).
    void searchStarted(int how);
    // A search that did not start (code says how): its message, then the
    // Criteria page.
    void searchDidNotStart(int code);
    // Puts a table's columns into the search form; answers how it went and
    // the number of criteria rows to show.
    Outcome fillSearchForm(const SearchForm::ColumnCatalogue &catalogue, int &rowCount);
    void placePageLayers();

    QWidget *m_content = nullptr;
    std::array<QWidget *, 4> m_pageLayers{};
    QTimer *m_resizeTimer = nullptr;
    class SearchRun *m_searchRun = nullptr;
    // Search was asked for while the typed table's set-up ran: it runs after it.
    bool m_searchAfterSetUp = false;
    ConnectionDetails m_connection;
    BrowseSelection m_selection;
};
