// The host's popup base: a top-level tool window owned by its parent; it
// never blocks and is not modal.
#pragma once

#include <QWidget>

class CPopTemplate : public QWidget {
    Q_OBJECT
public:
    // style: -1 the default popup look.
    CPopTemplate(QWidget* parent, int style);
    ~CPopTemplate() override;
    int Style() const { return m_style; }

protected:
    // The first show places the popup over the middle of its parent's window.
    void showEvent(QShowEvent* event) override;

private:
    int m_style;
    bool m_placed = false;
};
