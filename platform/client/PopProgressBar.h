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
    // Colour of the bar by code (6 green); unknown codes give the style's own.
    void setColor(int code);
    // Repaints at once when shown: the GUI thread is often busy meanwhile.
    void setValue(int value);
    int value() const;
    int minimum() const;
    int maximum() const;
    int color() const { return m_color; }
    QString title() const;
    QString text() const;

private:
    QLabel* m_title;
    QLabel* m_text;
    QProgressBar* m_bar;
    int m_color = 0;
};
