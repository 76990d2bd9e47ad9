/*
 * Stacks a bold title, a line of text and a progress bar in one column. The setters write into
 * these child widgets and the getters read them back, so the widgets hold title, text, range and
 * value. The colour code is kept in m_color, since the bar itself knows it just as a style sheet.
 */
#include "PopProgressBar.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {
// Bar colours by code; code 0 and unknown codes keep the style's colour.
const char* const kColors[] = {nullptr,   "#c62828", "#ef6c00", "#f9a825", "#1565c0",
                               "#00838f", "#2e7d32", "#6a1b9a", "#616161"};
} // namespace

CPopProgressBar::CPopProgressBar(QWidget* parent)
    : CPopTemplate(parent, -1), m_title(new QLabel(this)), m_text(new QLabel(this)), m_bar(new QProgressBar(this))
{
    setObjectName(QStringLiteral("CPopProgressBar"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    // By default QLabel guesses the format and would render text that looks like HTML; plain text
    // shows it as typed.
    m_title->setTextFormat(Qt::PlainText);
    m_text->setTextFormat(Qt::PlainText);
    m_bar->setMinimumWidth(300);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_text);
    layout->addWidget(m_bar);
}

CPopProgressBar::~CPopProgressBar() = default;

void CPopProgressBar::setText(const QString& title, const QString& text)
{
    setWindowTitle(title);
    m_title->setText(title);
    m_text->setText(text);
}

void CPopProgressBar::setRange(int min, int max)
{
    m_bar->setRange(min, max);
}

void CPopProgressBar::setColor(int code)
{
    const int count = int(sizeof(kColors) / sizeof(kColors[0]));
    // The table has nine entries, so codes 1 to 8 pick a colour: 5 gives "#00838f", while 9 or -1
    // gives null, stores 0 and clears the style sheet.
    const char* color = (code > 0 && code < count) ? kColors[code] : nullptr;
    m_color = color ? code : 0;
    m_bar->setStyleSheet(color ? QStringLiteral("QProgressBar::chunk { background-color: %1; }")
                                     .arg(QLatin1String(color))
                               : QString());
}

void CPopProgressBar::setValue(int value)
{
    // QProgressBar ignores a value outside its range, so setRange has to come before values beyond
    // the default 0 to 100.
    m_bar->setValue(value);
    if (isVisible())
        repaint();
}

int CPopProgressBar::value() const
{
    return m_bar->value();
}

int CPopProgressBar::minimum() const
{
    return m_bar->minimum();
}

int CPopProgressBar::maximum() const
{
    return m_bar->maximum();
}

QString CPopProgressBar::title() const
{
    return m_title->text();
}

QString CPopProgressBar::text() const
{
    return m_text->text();
}
