/*
 * Opens a non-modal tool window and centres it over its parent's window on the first show made by
 * the program; m_placed then leaves it where the user moved it.
 */
#include "PopTemplate.h"

#include <QShowEvent>

CPopTemplate::CPopTemplate(QWidget* parent, int style)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_style(style)
{
    setWindowModality(Qt::NonModal);
}

CPopTemplate::~CPopTemplate() = default;

void CPopTemplate::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_placed || event->spontaneous())
        return;
    m_placed = true;
    if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr) {
        QRect frame = geometry();
        frame.moveCenter(owner->geometry().center());
        move(frame.topLeft());
    }
}
