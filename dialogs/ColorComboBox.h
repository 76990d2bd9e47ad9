// Colour picker of the display-settings dialog: the named colours, then
// "Создать цвет..." that asks the colour dialog for a colour of the user's own.
#pragma once

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>

#include "ZunComboBox.h"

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

    // The colour dialog: (initial colour, parent, title) -> the chosen colour,
    // invalid when cancelled. Tests put their own in its place.
    using ColorDialog = QColor (*)(const QColor& initial, QWidget* parent, const QString& title);
    static ColorDialog colorDialog;
    static QColor defaultColorDialog(const QColor& initial, QWidget* parent, const QString& title);

    // The current item's colour; black for "Создать цвет..." or no item.
    QColor color() const;
    QString colorName() const;
    // The name of a listed colour, else its "#RRGGBB" form in capitals.
    static QString name(const QColor& c);
    // Makes the colour current, adding it before the last item when the
    // picker lacks it; true when it was added.
    bool addColor(QColor c);
    // The same for an opaque 0xRRGGBB value.
    bool addColor(int rgb);

signals:
    void dataChanged();
    void changedColor(const QColor& color);

public slots:
    void selectedItem(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The colour item current before "Создать цвет..." was chosen: a
    // cancelled dialog goes back to it.
    int m_lastColorItem = 0;
};
