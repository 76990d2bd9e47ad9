/*
 * Shows the document's pages in a scrolling column and paints those that meet the exposed strip.
 * Sizes start in points and become pixels through one factor of zoom and screen resolution, from
 * which page size, page distance and scroll ranges all follow. A new zoom, width or document
 * therefore has to pass through updateScrollBars before the repaint. While fitting to the width is
 * on, a resize works the zoom out afresh; setZoom ends that mode.
 */
#include "ZunPreviewPages.h"

#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>

#include "ZunPreviewDocument.h"

namespace {
constexpr int kGap = 12; // pixels around and between pages
}

ZunPreviewPages::ZunPreviewPages(const ZunPreviewDocument* document, QWidget* parent)
    : QAbstractScrollArea(parent), m_doc(document)
{
    setObjectName(QStringLiteral("ZunPreviewPages"));
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
}

qreal ZunPreviewPages::scale() const
{
    // At 96 dots per inch and zoom 1.0 a point takes 96 / 72 = 1.33 pixels.
    return m_zoom * logicalDpiX() / 72.0;
}

QSize ZunPreviewPages::pageSize() const
{
    const QSizeF paper = m_doc->paperSize() * scale();
    return QSize(std::max(1, int(std::lround(paper.width()))), std::max(1, int(std::lround(paper.height()))));
}

int ZunPreviewPages::pageStep() const
{
    return pageSize().height() + kGap;
}

void ZunPreviewPages::setZoom(qreal zoom)
{
    m_fitWidth = false;
    m_zoom = std::clamp(zoom, 0.1, 8.0);
    updateScrollBars();
    viewport()->update();
}

void ZunPreviewPages::fitWidth()
{
    m_fitWidth = true;
    const qreal paper = m_doc->paperSize().width() * logicalDpiX() / 72.0;
    if (paper > 0)
        m_zoom = std::clamp((viewport()->width() - 2 * kGap) / paper, 0.1, 8.0);
    updateScrollBars();
    viewport()->update();
}

void ZunPreviewPages::documentChanged()
{
    if (m_fitWidth)
        fitWidth();
    else
        updateScrollBars();
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

int ZunPreviewPages::currentPage() const
{
    return std::min(m_doc->pageCount() - 1, verticalScrollBar()->value() / pageStep());
}

void ZunPreviewPages::updateScrollBars()
{
    const QSize page = pageSize();
    // Reckoned in 64 bits, as page count times step can pass what an int holds; the cap at half
    // the int range leaves room for adding to scroll values.
    const qint64 total = qint64(m_doc->pageCount()) * pageStep() + kGap;
    const int height = int(std::min<qint64>(total, std::numeric_limits<int>::max() / 2));
    verticalScrollBar()->setRange(0, std::max(0, height - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(std::max(1, page.height() / 20));
    horizontalScrollBar()->setRange(0, std::max(0, page.width() + 2 * kGap - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

void ZunPreviewPages::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (m_fitWidth)
        fitWidth();
    else
        updateScrollBars();
}

void ZunPreviewPages::paintEvent(QPaintEvent* event)
{
    m_painted.clear();
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QSize page = pageSize();
    const int step = pageStep();
    const int top = verticalScrollBar()->value() + event->rect().top();
    const int bottom = verticalScrollBar()->value() + event->rect().bottom();
    const int x = std::max(kGap, (viewport()->width() - page.width()) / 2) - horizontalScrollBar()->value();
    const QRectF area = m_doc->paintRect();
    // The first page in sight comes by division, so no earlier page is visited: with a step of 812
    // and top at 1000, (1000 - 12) / 812 starts at page 1.
    for (int i = std::max(0, (top - kGap) / step); i < m_doc->pageCount(); ++i) {
        const int y = kGap + i * step - verticalScrollBar()->value();
        if (y + verticalScrollBar()->value() > bottom)
            break;
        const QRect paper(x, y, page.width(), page.height());
        p.fillRect(paper.translated(3, 3), QColor(0, 0, 0, 80));
        p.fillRect(paper, Qt::white);
        p.save();
        p.translate(paper.topLeft());
        p.scale(scale(), scale());
        // After the scaling the painter counts in points, so this moves the origin from the
        // paper's corner to that of the paint rectangle, where paintPage has its origin.
        p.translate(area.topLeft());
        m_doc->paintPage(&p, i);
        p.restore();
        m_painted.append(i);
    }
}
