/*
 * Lays out the rows of a tree view as pages and paints them, with sizes in points. build() takes
 * the visible columns and the row identities, picks the orientation and calls relayout(), which
 * derives the row height, column widths and rows per page that paging and painting use. Cell texts
 * are not stored: paintPage reaches them through cellText and modelRow, so the model must still
 * exist when a page is drawn. For a ZunTabGroupModel rows are remembered by key, for other models
 * by position.
 */
#include "ZunPreviewDocument.h"

#include <QAbstractItemModel>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QPageSize>
#include <QPainter>
#include <QTreeView>

#include <algorithm>
#include <cmath>

#include "ZunTabGroupModel.h"

namespace {

constexpr qreal kPad = 2;          // points between a cell's text and its lines
constexpr qreal kPxToPt = 72.0 / 96.0; // section widths are screen pixels

// The font sized in points through its pixel size: painters of the preview
// and of the printer both draw in points, so the device's own resolution
// must not size it a second time.
QFont inPoints(QFont font)
{
    // A font set by pixel size reports a negative point size and is converted: 12 pixels become 9
    // points.
    const qreal pt = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * kPxToPt;
    // At least 1, as a pixel size must be positive.
    font.setPixelSize(std::max(1, int(std::lround(pt))));
    return font;
}

qreal lineHeight(const QFont& font)
{
    return QFontMetricsF(font).height();
}

} // namespace

ZunPreviewDocument::ZunPreviewDocument()
    : m_layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter)
{
    m_footerFont = inPoints(QFont());
    m_footerFont.setPixelSize(8);
}

// The paper, margins and orientation survive; only the content goes.
void ZunPreviewDocument::clear()
{
    m_model.clear();
    m_grid.clear();
    m_keys.clear();
    m_keyEnds.clear();
    m_rowCount = 0;
    m_columns.clear();
    m_naturalWidth = 0;
    relayout();
}

void ZunPreviewDocument::build(QTreeView* view)
{
    clear();
    // Without a view or model the document stays empty, which still counts as one page.
    if (!view || !view->model())
        return;
    m_model = view->model();
    m_grid = qobject_cast<ZunTabGroupModel*>(view->model());
    takeColumns(view);
    takeRows(view);
    // A table wider than the upright page is laid on its side.
    const QPageLayout upright(m_layout.pageSize(), QPageLayout::Portrait, m_layout.margins(), m_layout.units());
    // Compared with the upright width whatever the current orientation, so an earlier wide table
    // does not keep the page on its side. A4 with 15 mm margins leaves about 510 points: columns
    // of 800 pixels make 600 points and turn the page.
    m_layout.setOrientation(m_naturalWidth > upright.paintRect(QPageLayout::Point).width() ? QPageLayout::Landscape
                                                                                           : QPageLayout::Portrait);
    relayout();
}

void ZunPreviewDocument::takeColumns(QTreeView* view)
{
    const QHeaderView* header = view->header();
    const QAbstractItemModel* model = view->model();
    // Fonts, colours and alignment are the column's own; the grid answers
    // them alike for every row.
    const QModelIndex first = model->index(0, 0);
    m_headerFont = inPoints(header->font());
    m_headerFont.setBold(true);
    for (int visual = 0; visual < header->count(); ++visual) {
        // Walks the columns in the order shown on screen and maps each to its model section, so
        // columns the user has moved print where they are seen.
        const int section = header->logicalIndex(visual);
        if (section < 0 || header->isSectionHidden(section) || view->isColumnHidden(section))
            continue;
        Column c;
        c.section = section;
        c.caption = model->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
        c.natural = header->sectionSize(section) * kPxToPt;
        // An empty model gives no valid cell; the column then takes the view's font and keeps its
        // default colour and alignment.
        const QModelIndex cell = first.sibling(0, section);
        const QVariant font = cell.isValid() ? cell.data(Qt::FontRole) : QVariant();
        c.font = inPoints(font.canConvert<QFont>() ? font.value<QFont>() : view->font());
        const QVariant color = cell.isValid() ? cell.data(Qt::ForegroundRole) : QVariant();
        if (color.canConvert<QColor>())
            c.color = color.value<QColor>();
        else if (color.canConvert<QBrush>())
            c.color = color.value<QBrush>().color();
        const QVariant align = cell.isValid() ? cell.data(Qt::TextAlignmentRole) : QVariant();
        if (align.isValid())
            c.align = Qt::Alignment(align.toInt());
        m_naturalWidth += c.natural;
        m_columns.append(c);
    }
}

void ZunPreviewDocument::takeRows(QTreeView* view)
{
    m_rowCount = view->model()->rowCount();
    if (!m_grid)
        return;
    m_keyEnds.reserve(m_rowCount);
    for (int r = 0; r < m_rowCount; ++r) {
        // All keys lie end to end in one buffer, with only their end offsets kept beside it. Keys
        // "A1", "B22" and "C" give "A1B22C" with ends 2, 5, 6, so row 1 is bytes 2 up to 5.
        m_keys += m_grid->keyOfRow(r).toUtf8();
        m_keyEnds.append(m_keys.size());
    }
    m_keys.squeeze();
}

void ZunPreviewDocument::setPageLayout(const QPageLayout& layout)
{
    m_layout = layout;
    relayout();
}

void ZunPreviewDocument::relayout()
{
    m_headerHeight = lineHeight(m_headerFont) + 2 * kPad;
    m_footerHeight = lineHeight(m_footerFont) + 2 * kPad;
    // The default font sets a minimum height, which also gives a usable row height when there are
    // no columns.
    qreal line = lineHeight(inPoints(QFont()));
    for (const Column& c : m_columns)
        line = std::max(line, lineHeight(c.font));
    m_rowHeight = line + 2 * kPad;
    const QRectF area = paintRect();
    // Columns wider than the page together are narrowed alike.
    const qreal fit = m_naturalWidth > area.width() ? area.width() / m_naturalWidth : 1.0;
    // Columns are only narrowed, never widened: with 1000 points on a 500-point page the factor is
    // 0.5, and a 200-point column gets 100.
    for (Column& c : m_columns)
        c.width = c.natural * fit;
    const qreal body = area.height() - m_headerHeight - m_footerHeight;
    // At least one row, even if header and footer leave no room; pageCount divides by this number.
    m_rowsPerPage = std::max(1, int(std::floor(body / m_rowHeight)));
}

int ZunPreviewDocument::pageCount() const
{
    // Rounds up: 101 rows at 50 a page give 150 / 50 = 3 pages. No rows give 0, raised to 1, so a
    // page with header and footer remains.
    return std::max(1, (m_rowCount + m_rowsPerPage - 1) / m_rowsPerPage);
}

int ZunPreviewDocument::rowsOn(int page) const
{
    if (page < 0 || page >= pageCount())
        return 0;
    return std::min(m_rowsPerPage, m_rowCount - firstRow(page));
}

int ZunPreviewDocument::modelRow(int row) const
{
    if (!m_model || row < 0 || row >= m_rowCount)
        return -1;
    if (!m_grid)
        return row < m_model->rowCount() ? row : -1;
    const int begin = row == 0 ? 0 : m_keyEnds[row - 1];
    // Looks the key up anew on each call, so a row that has moved in the grid since the build is
    // still found.
    return m_grid->rowOfKey(QString::fromUtf8(m_keys.constData() + begin, m_keyEnds[row] - begin));
}

QString ZunPreviewDocument::cellText(int row, int column, QVariant* check) const
{
    // Reset before the early return, so the caller never sees the state of an earlier cell.
    if (check)
        *check = QVariant();
    const int r = modelRow(row);
    if (r < 0 || column < 0 || column >= m_columns.size())
        return QString();
    const QModelIndex index = m_model->index(r, m_columns[column].section);
    const QVariant text = index.data(Qt::DisplayRole);
    // The check state is asked for only when there is no display value at all; a valid but empty
    // text is not a check box.
    if (!text.isValid() && check)
        *check = index.data(Qt::CheckStateRole);
    return text.toString();
}

QString ZunPreviewDocument::pageNumberText(int page, int pages)
{
    return QStringLiteral("Страница %1 из %2").arg(page + 1).arg(pages);
}

QSizeF ZunPreviewDocument::paperSize() const
{
    return m_layout.fullRect(QPageLayout::Point).size();
}

QRectF ZunPreviewDocument::paintRect() const
{
    return m_layout.paintRect(QPageLayout::Point);
}

// The origin is the corner of the printable area, not of the paper, and the caller's painter must
// be scaled to points. A page number out of range paints nothing.
void ZunPreviewDocument::paintPage(QPainter* p, int page) const
{
    if (page < 0 || page >= pageCount())
        return;
    p->save();
    paintHeader(p, 0);
    qreal y = m_headerHeight;
    const int first = firstRow(page);
    for (int i = 0; i < rowsOn(page); ++i, y += m_rowHeight)
        paintRow(p, first + i, y);
    // Set again here because the header and rows leave their own font and pen on the painter.
    p->setFont(m_footerFont);
    p->setPen(Qt::black);
    const QRectF area = paintRect();
    // Placed from the bottom edge, so a page with few rows has its footer at the same height as a
    // full one.
    p->drawText(QRectF(0, area.height() - m_footerHeight, area.width(), m_footerHeight), Qt::AlignCenter,
                pageNumberText(page, pageCount()));
    p->restore();
}

void ZunPreviewDocument::paintHeader(QPainter* p, qreal y) const
{
    p->setFont(m_headerFont);
    qreal x = 0;
    for (const Column& c : m_columns) {
        const QRectF cell(x, y, c.width, m_headerHeight);
        p->fillRect(cell, QColor(0xe8, 0xe8, 0xe8));
        p->setPen(QPen(Qt::gray, 0.5));
        p->drawRect(cell);
        p->setPen(Qt::black);
        const QRectF inner = cell.adjusted(kPad, 0, -kPad, 0);
        p->drawText(inner, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetricsF(m_headerFont).elidedText(c.caption, Qt::ElideRight, inner.width()));
        x += c.width;
    }
}

void ZunPreviewDocument::paintRow(QPainter* p, int row, qreal y) const
{
    qreal x = 0;
    for (int i = 0; i < m_columns.size(); ++i) {
        const Column& c = m_columns[i];
        const QRectF cell(x, y, c.width, m_rowHeight);
        // Moved on before the checks below, since their continue would otherwise leave the next
        // cell on top of this one.
        x += c.width;
        p->setPen(QPen(Qt::gray, 0.5));
        p->drawRect(cell);
        QVariant check;
        // If the row can no longer be found, the text is empty and only the cell's frame is drawn.
        QString text = cellText(row, i, &check);
        if (check.isValid()) {
            paintCheck(p, cell, check);
            continue;
        }
        if (text.isEmpty())
            continue;
        // One line per row: the page holds a fixed number of rows.
        text.replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
        const QRectF inner = cell.adjusted(kPad, 0, -kPad, 0);
        p->setFont(c.font);
        p->setPen(c.color.isValid() ? c.color : QColor(Qt::black));
        p->drawText(inner, int(c.align), QFontMetricsF(c.font).elidedText(text, Qt::ElideRight, inner.width()));
    }
}

void ZunPreviewDocument::paintCheck(QPainter* p, const QRectF& cell, const QVariant& check) const
{
    // The grid shows a check box here; so does the page.
    const qreal side = std::min(cell.height() - 2 * kPad, qreal(8));
    // Centred in the cell and at most 8 points wide: a 16-point row gives 8, a 10-point row gives
    // 6.
    const QRectF box(cell.center().x() - side / 2, cell.center().y() - side / 2, side, side);
    p->setPen(QPen(Qt::black, 0.6));
    p->setBrush(Qt::NoBrush);
    p->drawRect(box);
    // A partially checked state gets no tick and prints as an empty box.
    if (check.toInt() == Qt::Checked) {
        // The tick is a short stroke down and a long one up. In an 8-point box it runs from (1.6,
        // 4.4) to (3.36, 6.4) to (6.8, 1.6), measured from the box's corner.
        const QPointF a(box.left() + side * 0.2, box.top() + side * 0.55);
        const QPointF b(box.left() + side * 0.42, box.bottom() - side * 0.2);
        const QPointF c(box.right() - side * 0.15, box.top() + side * 0.2);
        p->setPen(QPen(Qt::black, 1.0));
        p->drawLine(a, b);
        p->drawLine(b, c);
    }
}
