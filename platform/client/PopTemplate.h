// The host's popup base: a frameless-looking tool window owned by its parent.
#pragma once

#include <QWidget>

class CPopTemplate : public QWidget {
    Q_OBJECT
public:
    // style: -1 the default popup look.
    CPopTemplate(QWidget* parent, int style);
    ~CPopTemplate() override;
    int Style() const { return m_style; }

private:
    int m_style;
};
