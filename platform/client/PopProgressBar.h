// A progress popup for one operation; deleted by its user afterwards.
#pragma once

#include "PopTemplate.h"

class QLabel;
class QProgressBar;

class CPopProgressBar : public CPopTemplate {
    Q_OBJECT
public:
    explicit CPopProgressBar(QWidget* parent);
    ~CPopProgressBar() override;

    void setText(const QString& title, const QString& text);
    void setRange(int min, int max);
    void setColor(int code);
    void setValue(int value);
    int value() const;
    QString title() const;
    QString text() const;

private:
    QLabel* m_title;
    QLabel* m_text;
    QProgressBar* m_bar;
    int m_color = 0;
};
