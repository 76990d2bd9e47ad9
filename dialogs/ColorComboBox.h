// Colour picker of the display-settings dialog and its combo base.
#pragma once

#include <QColor>
#include <QComboBox>
#include <QList>
#include <QPair>
#include <QString>

class CZunComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CZunComboBox(QWidget* parent = nullptr);
    ~CZunComboBox() override;
};

class ColorComboBox : public CZunComboBox {
    Q_OBJECT
public:
    explicit ColorComboBox(QWidget* parent = nullptr);
    ~ColorComboBox() override;

    // Named colours shared by every picker of the process; filled when the
    // library is loaded and growing by every colour a picker adds. Defined
    // with the library's other static data (frame/modules.cpp) so that the
    // load steps fix its order.
    static QList<QPair<QString, QColor>> colorsList;

    // The 16 named colours the list starts with, names translated in the
    // plain object context.
    static QList<QPair<QString, QColor>> namedColors();
};
