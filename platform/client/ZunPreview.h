// The host's print preview: a printable document of the rows a tree view
// shows, in a window of its own with page view and printing.
//
// Building the document emits started() and then, always, finished(); a
// module may change the view's rows between its own call and finished():
// the document keeps the rows it took. The window is made once and kept.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "ZunPreviewDocument.h"

class QLabel;
class QPrinter;
class QTreeView;
class QWidget;
class ZunPreviewPages;

class ZunPreview : public QObject {
    Q_OBJECT
public:
    explicit ZunPreview(QObject* parent);
    ~ZunPreview() override;

    void setView(QTreeView* view);
    void setWindowTitle(const QString& title);
    // Builds the document and shows it.
    void showDocument();
    // Builds the document without showing it (to print it).
    void buildDocument();

    enum class PrintResult { Printed, Cancelled, Failed };
    // Asks for the printer and its pages, then prints them.
    PrintResult print();

    // Asks the user for the printer; false = cancelled. The system's print
    // dialog unless replaced (the tests answer it themselves).
    using PrinterSetup = std::function<bool(QPrinter* printer, QWidget* parent)>;
    void setPrinterSetup(PrinterSetup setup) { m_setup = std::move(setup); }

    const ZunPreviewDocument& document() const { return m_doc; }
    QWidget* window() const { return m_window; }
    ZunPreviewPages* pages() const { return m_pages; }

signals:
    void started();
    void finished();

private:
    void makeWindow();
    void updatePageCount();
    bool printPages(QPrinter* printer);
    void viewGone();

    QPointer<QTreeView> m_view;
    QString m_title;
    ZunPreviewDocument m_doc;
    QWidget* m_window = nullptr;
    ZunPreviewPages* m_pages = nullptr;
    QLabel* m_pageCount = nullptr;
    std::unique_ptr<QPrinter> m_printer;
    PrinterSetup m_setup;
    QMetaObject::Connection m_modelGone;
};
