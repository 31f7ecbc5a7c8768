#pragma once
#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>

#include "core/results/ExportWriters.h"
#include "core/results/XmlWriter.h"
#include "platform/Outcome.h"

class QAbstractItemModel;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// What the sheet exports, offered by the window whose results list it
// writes. Each part is read at the moment of an export, so that the file
// holds what the window shows then.
struct ExportSource {
    // The window the sheet stands on; nothing is read once it is gone.
    QPointer<QWidget> window{};
    // The list's model as it shows its rows, or nullptr.
    std::function<const QAbstractItemModel *()> rows{};
    // A column's type name by its heading (the comma-separated file quotes by it).
    ExportWriters::ColumnTypeLookup columnType{};
    // The catalogue levels the XML file nests the rows in.
    std::function<ExportWriters::XmlNesting()> nesting{};
};

// The Export Results sheet: writes the main window's results list to a
// comma-separated, tab-delimited, HTML or XML file. One instance; Export and
// Cancel only hide it, so the chosen format and the check box keep their
// state until the program ends.
class wdwExportResults : public QDialog {
    Q_OBJECT
public:
    static wdwExportResults *instance();
    static wdwExportResults *existing();
    wdwExportResults();

    // The main window offers its results list here as it sets the list up;
    // the sheet is made on that window.
    static void setSource(ExportSource source);

    // The format rows; a row's text is its key.
    static const QString FormatCommaSeparated;
    static const QString FormatTabDelimited;
    static const QString FormatHtml;
    static const QString FormatXml;

    QLabel *lblFormat = nullptr;
    QComboBox *popFormats = nullptr;
    QCheckBox *cbxIncludeColumnNames = nullptr;
    QPushButton *cmdExport = nullptr;
    QPushButton *cmdCancel = nullptr;

    void popFormats_Change();
    void cmdExport_Action();
    void cmdCancel_Action();

    // Each asks for the file and writes it; answers the export's outcome
    // (ResultCancelled when no file was chosen, ResultNotCreated when the
    // file was not created or there is no list).
    Outcome ExportCommaDelimitedResults();
    Outcome ExportTabDelimitedResults();
    Outcome ExportHTMLResults();
    Outcome ExportXMLResults();

    // Closing the window counts as Cancel.
    void reject() override;

private:
    // The window settings and its menu bar.
    void Layout();
    // The controls with their settings and handlers.
    void CreateControls();

    // The area below the menu bar that holds the controls.
    QWidget *content = nullptr;

    // The save-file dialog; "" when the user chose no file.
    QString askForFile(const QString &fileType, const QString &proposedName);
    // The results list's model as it shows its rows, or nullptr.
    static const QAbstractItemModel *resultsModel();
    // The source offered, or nullptr once its window is gone.
    static const ExportSource *liveSource();
    void showResult(const Outcome &outcome);
};
