// The export's file dialog. The name the user gives ends in ".csv" before
// the dialog accepts it, so that its own question about replacing an
// existing file is asked about the file that will be written.
#pragma once

#include <QFileDialog>

class CsvFileDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit CsvFileDialog(QWidget* parent);

    // ".csv" appended unless the name already ends in it (in that case).
    static QString csvName(const QString& chosen);
    // The chosen file's name, or empty when cancelled.
    static QString ask(QWidget* parent);

public slots:
    void accept() override;
};
