// The page area of the print preview: the document's pages one below the
// other; only the pages in sight are painted.
#pragma once

#include <QAbstractScrollArea>
#include <QList>

class ZunPreviewDocument;

class ZunPreviewPages : public QAbstractScrollArea {
    Q_OBJECT
public:
    ZunPreviewPages(const ZunPreviewDocument* document, QWidget* parent);

    // Screen pixels per point of paper, 1.0 = the paper's real size.
    qreal zoom() const { return m_zoom; }
    void setZoom(qreal zoom);
    void fitWidth();
    // The document changed: new rows, paper or page count.
    void documentChanged();
    int currentPage() const;
    // Pages drawn by the last paint, for the tests.
    const QList<int>& paintedPages() const { return m_painted; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    qreal scale() const; // device pixels per point
    QSize pageSize() const;
    int pageStep() const;
    void updateScrollBars();

    const ZunPreviewDocument* m_doc;
    qreal m_zoom = 1.0;
    bool m_fitWidth = true;
    QList<int> m_painted;
};
