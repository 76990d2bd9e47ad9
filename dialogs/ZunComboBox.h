// A combo box that opens its list whenever it is shown, so that an editor
// placed in a cell offers its choices at once.
#pragma once

#include <QComboBox>

class CZunComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CZunComboBox(QWidget* parent = nullptr);
    ~CZunComboBox() override;

protected:
    void showEvent(QShowEvent* event) override;
};
