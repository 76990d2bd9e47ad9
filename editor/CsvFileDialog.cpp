#include "CsvFileDialog.h"

#include <QFileInfo>

CsvFileDialog::CsvFileDialog(QWidget* parent) : QFileDialog(parent, QString(), QString(), QString())
{
    setNameFilter(QStringLiteral("CSV (разд. запятая) (*.csv)"));
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    // The name is checked before the dialog's own overwrite question, which
    // a native dialog would ask before we see the name.
    setOption(QFileDialog::DontUseNativeDialog, true);
}

QString CsvFileDialog::csvName(const QString& chosen)
{
    if (chosen.isEmpty() || chosen.endsWith(QLatin1String(".csv"), Qt::CaseSensitive))
        return chosen;
    return chosen + QLatin1String(".csv");
}

void CsvFileDialog::accept()
{
    const QStringList files = selectedFiles();
    if (!files.isEmpty() && !QFileInfo(files.first()).isDir()) {
        const QString named = csvName(files.first());
        if (named != files.first()) {
            // The dialog leaves a name box that has the focus as the user
            // typed it; the focus goes back to it once the name is set.
            QWidget* typing = focusWidget();
            if (typing)
                typing->clearFocus();
            selectFile(named);
            if (typing)
                typing->setFocus();
        }
    }
    QFileDialog::accept();
}

QString CsvFileDialog::ask(QWidget* parent)
{
    CsvFileDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return csvName(dialog.selectedFiles().first());
}
