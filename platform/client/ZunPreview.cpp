/*
 * Connects the printable document with a preview window and a printer. buildDocument takes the
 * rows of the current view, showDocument does the same and opens the window, and print asks for a
 * printer and paints the pages. The window's page view and the printer draw from the same m_doc,
 * so a change of paper or rows must be followed by documentChanged() and updatePageCount(). The
 * document reads its model while painting, so viewGone empties it when that model is destroyed.
 */
#include "ZunPreview.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "PopProgressBar.h"
#include "ZunPreviewPages.h"

namespace {

bool systemPrintDialog(QPrinter* printer, QWidget* parent)
{
    QPrintDialog dialog(printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    return dialog.exec() == QDialog::Accepted;
}

// Progress of a long print: shown from this many pages on.
constexpr int kProgressPages = 20;

} // namespace

ZunPreview::ZunPreview(QObject* parent) : QObject(parent), m_setup(systemPrintDialog) {}

ZunPreview::~ZunPreview()
{
    // Done here and not left to the parent, because the page view holds a pointer to m_doc, which
    // is destroyed after this body. The toolbar, pages and label go with the window.
    delete m_window;
}

void ZunPreview::setView(QTreeView* view)
{
    m_view = view;
}

void ZunPreview::setWindowTitle(const QString& title)
{
    m_title = title;
    if (m_window)
        m_window->setWindowTitle(title);
}

void ZunPreview::buildDocument()
{
    emit started();
    m_doc.build(m_view);
    // Rows read from a model that is gone would show nothing: the preview
    // closes with its table.
    disconnect(m_modelGone);
    // The link to the previous model has just been cut, so its later destruction cannot clear a
    // document built from another one.
    if (QAbstractItemModel* model = m_view ? m_view->model() : nullptr)
        m_modelGone = connect(model, &QObject::destroyed, this, &ZunPreview::viewGone);
    if (m_pages)
        m_pages->documentChanged();
    updatePageCount();
    emit finished();
}

void ZunPreview::showDocument()
{
    buildDocument();
    makeWindow();
    m_window->setWindowTitle(m_title);
    // Repeated after buildDocument, which had no page view or label to tell if makeWindow has only
    // now created them.
    m_pages->documentChanged();
    updatePageCount();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void ZunPreview::viewGone()
{
    m_doc.clear();
    if (m_window)
        m_window->hide();
}

void ZunPreview::makeWindow()
{
    if (m_window)
        return;
    // A parent that is not a widget gives a null owner, and the window then stands alone.
    auto* owner = qobject_cast<QWidget*>(parent());
    m_window = new QWidget(owner, Qt::Window);
    m_window->setObjectName(QStringLiteral("ZunPreview"));
    m_window->resize(900, 700);
    auto* layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(m_window);
    m_pages = new ZunPreviewPages(&m_doc, m_window);
    QAction* print = bar->addAction(QIcon(QStringLiteral(":/buttons/print.png")), QStringLiteral("Печать"));
    print->setObjectName(QStringLiteral("actPreviewPrint"));
    connect(print, &QAction::triggered, this, [this] {
        // A cancelled dialog stays silent; only a failure is reported.
        if (this->print() == PrintResult::Failed)
            QMessageBox::warning(m_window, QStringLiteral("Ошибка"), QStringLiteral("Не удалось напечатать документ"));
    });
    bar->addSeparator();
    QAction* in = bar->addAction(QStringLiteral("Увеличить"));
    in->setObjectName(QStringLiteral("actZoomIn"));
    connect(in, &QAction::triggered, m_pages, [this] { m_pages->setZoom(m_pages->zoom() * 1.25); });
    QAction* out = bar->addAction(QStringLiteral("Уменьшить"));
    out->setObjectName(QStringLiteral("actZoomOut"));
    connect(out, &QAction::triggered, m_pages, [this] { m_pages->setZoom(m_pages->zoom() / 1.25); });
    QAction* fit = bar->addAction(QStringLiteral("По ширине"));
    fit->setObjectName(QStringLiteral("actFitWidth"));
    connect(fit, &QAction::triggered, m_pages, &ZunPreviewPages::fitWidth);
    bar->addSeparator();
    m_pageCount = new QLabel(bar);
    bar->addWidget(m_pageCount);
    layout->addWidget(bar);
    layout->addWidget(m_pages, 1);
}

void ZunPreview::updatePageCount()
{
    if (m_pageCount)
        m_pageCount->setText(QStringLiteral("Страниц: %1").arg(m_doc.pageCount()));
}

ZunPreview::PrintResult ZunPreview::print()
{
    // Kept between prints, so the printer chosen last is offered again.
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    m_printer->setPageLayout(m_doc.pageLayout());
    m_printer->setDocName(m_title);
    // Clears the page range that the kept printer may hold from the last print.
    m_printer->setFromTo(0, 0);
    QWidget* parentWidget = m_window && m_window->isVisible() ? m_window : qobject_cast<QWidget*>(parent());
    if (!m_setup || !m_setup(m_printer.get(), parentWidget))
        return PrintResult::Cancelled;
    // The dialog may have changed paper or orientation: the preview follows.
    m_doc.setPageLayout(m_printer->pageLayout());
    if (m_pages)
        m_pages->documentChanged();
    updatePageCount();
    return printPages(m_printer.get()) ? PrintResult::Printed : PrintResult::Failed;
}

bool ZunPreview::printPages(QPrinter* printer)
{
    const int pages = m_doc.pageCount();
    int first = 0;
    int last = pages - 1;
    if (printer->printRange() == QPrinter::PageRange && printer->fromPage() > 0) {
        // The range counts from 1 and is clamped to the document. With 12 pages, 3 to 5 gives
        // indexes 2 to 4, and 20 to 25 gives 11 to 11, the last page. An end below the start
        // prints the start page alone.
        first = std::min(pages, printer->fromPage()) - 1;
        last = std::min(pages, std::max(printer->toPage(), printer->fromPage())) - 1;
    }
    QPainter painter;
    if (!painter.begin(printer))
        return false;
    std::unique_ptr<CPopProgressBar> progress;
    if (last - first + 1 >= kProgressPages) {
        progress = std::make_unique<CPopProgressBar>(qobject_cast<QWidget*>(parent()));
        progress->setText(QStringLiteral("Печать"), QStringLiteral("Печать страниц"));
        progress->setRange(0, 100);
        progress->setColor(6);
        progress->setValue(0);
        progress->show();
    }
    // The document draws in points, 72 to the inch; at 600 dpi one point becomes 8.33 device
    // pixels.
    const qreal scale = printer->resolution() / 72.0;
    for (int page = first; page <= last; ++page) {
        // begin() has already opened the first sheet, so a new one is asked for only between
        // pages.
        if (page > first && !printer->newPage())
            return false;
        // Restored after each page, or the scales would multiply.
        painter.save();
        painter.scale(scale, scale);
        m_doc.paintPage(&painter, page);
        painter.restore();
        // Percent of the chosen pages: after 6 of 24 it is 25.
        if (progress)
            progress->setValue(int(100LL * (page - first + 1) / (last - first + 1)));
    }
    return painter.end();
}
