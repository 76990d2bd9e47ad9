// The printable document of the print preview: the rows a grid view shows,
// its visible columns in their display order, paged with the header row on
// every page.
//
// The document copies no cell. It remembers which rows it prints (their
// record keys when the view shows the host grid, else their row numbers) and
// reads each cell from the view's model when a page is painted; pages are
// laid out by arithmetic (one line per row), so a page costs what it shows.
// Coordinates are points (1/72 inch) with the origin at the top left corner
// of the page's paint rectangle.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QPageLayout>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVector>

class QAbstractItemModel;
class QPainter;
class QTreeView;
class ZunTabGroupModel;

class ZunPreviewDocument {
public:
    struct Column {
        int section = -1; // model column
        QString caption;
        qreal natural = 0; // points, as wide as the view shows it
        qreal width = 0;   // points, fitted to the page
        QFont font;      // sized in points through its pixel size
        QColor color;    // invalid: black
        Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    };

    ZunPreviewDocument();

    // Takes the rows and columns the view shows now.
    void build(QTreeView* view);
    void clear();
    // Lays the same rows out on other paper (orientation, size, margins).
    void setPageLayout(const QPageLayout& layout);
    const QPageLayout& pageLayout() const { return m_layout; }

    int rowCount() const { return m_rowCount; }
    int columnCount() const { return m_columns.size(); }
    const Column& column(int i) const { return m_columns.at(i); }
    int rowsPerPage() const { return m_rowsPerPage; }
    // At least one page: an empty table prints its header.
    int pageCount() const;
    int firstRow(int page) const { return page * m_rowsPerPage; }
    int rowsOn(int page) const;

    // What a cell shows: its text, or for a check box cell its state as
    // Qt::CheckState in *check (text empty). A row whose record left the
    // model shows nothing.
    QString cellText(int row, int column, QVariant* check = nullptr) const;
    static QString pageNumberText(int page, int pages);

    QSizeF paperSize() const; // points
    QRectF paintRect() const; // points, on the paper
    void paintPage(QPainter* painter, int page) const;

private:
    int modelRow(int row) const;
    void takeColumns(QTreeView* view);
    void takeRows(QTreeView* view);
    void relayout();
    void paintHeader(QPainter* p, qreal y) const;
    void paintRow(QPainter* p, int row, qreal y) const;
    void paintCheck(QPainter* p, const QRectF& cell, const QVariant& check) const;

    QPointer<QAbstractItemModel> m_model;
    QPointer<ZunTabGroupModel> m_grid;
    // Keys of the printed rows, UTF-8, one after the other; m_keyEnds[i] is
    // where key i ends. Used when the model is the host grid.
    QByteArray m_keys;
    QVector<int> m_keyEnds;
    int m_rowCount = 0;
    QVector<Column> m_columns;
    QFont m_headerFont;
    QFont m_footerFont;
    QPageLayout m_layout;
    qreal m_rowHeight = 12;
    qreal m_headerHeight = 14;
    qreal m_footerHeight = 14;
    qreal m_naturalWidth = 0; // columns' widths before fitting them to the page
    int m_rowsPerPage = 1;
};
