/*
 * Runs the base class's show handling, then opens the drop-down list.
 */
#include "ZunComboBox.h"

CZunComboBox::CZunComboBox(QWidget* parent) : QComboBox(parent) {}

CZunComboBox::~CZunComboBox() = default;

void CZunComboBox::showEvent(QShowEvent* event)
{
    QComboBox::showEvent(event);
    showPopup();
}
