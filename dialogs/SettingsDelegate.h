// Delegate of the settings dialog's property tree: which value cells get an
// editor and which, filling it and writing it back (each change commits at
// once), and painting the closed cells so that they look like their editors.
#pragma once

#include <QColor>
#include <QStyledItemDelegate>

class CMDArray;
class SettingsProp1Model;

class SettingsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // dialog: the CpopTableSettings whose property model is edited.
    explicit SettingsDelegate(QObject* dialog);
    ~SettingsDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // The cell as the view draws an item (background, selection, focus), without its text.
    void drawStyleSheet(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    // Colour forms (stored 0x00BBGGRR, red in the low byte).
    QString revertColor(QString text) const;
    int revertRGB(int value) const;
    QColor colorQt(int stored) const;
    unsigned colorStored(QColor color) const;
    void setTypesData(CMDArray* types);

    // The property of a cell (column 1 of a known row), None for the others.
    enum class Property { None, Visible, Width, Family, Style, Colour, Size, Underline, StrikeOut };
    static Property propertyOf(const QModelIndex& index);

signals:
    void dataChanged();

public slots:
    void commitEditorData();
    void commitAndCloseEditor();

private:
    SettingsProp1Model* propModel = nullptr;
};
