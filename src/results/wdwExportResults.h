#pragma once
#include <QDialog>
#include <QString>

#include "platform/Outcome.h"

class QAbstractItemModel;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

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
    void showResult(const Outcome &outcome);
};
