// The display-settings dialog driven for real over a table loaded through
// the real session: the form, the list of grid columns, edits through the
// delegate's editors, moves, OK and Cancel and what the grid then shows,
// and the dialog's guards against stale records.
#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QHeaderView>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyleOptionButton>
#include <QSplitter>
#include <QToolBar>
#include <QTreeView>
#include <QtTest>

#include <memory>

#include "ColorComboBox.h"
#include "EditorBackend.h"
#include "SettingsDelegate.h"
#include "SettingsModel.h"
#include "SettingsProp1Model.h"
#include "popTableSettings.h"

namespace {

// What the replaced colour dialog returns. A default QColor is invalid, which is how a cancelled
// dialog answers.
QColor g_dialogAnswer;

// Stands in for the modal dialog, which would block the test waiting for a user. The signature has
// to match the ColorComboBox::colorDialog pointer.
QColor fakeColourDialog(const QColor&, QWidget*, const QString&)
{
    return g_dialogAnswer;
}

// The user clicks the box's indicator.
void clickBox(QCheckBox* box)
{
    // A check box without text reacts on its indicator, not on its whole area. As an editor it may
    // be as wide as the cell, so a click at its centre could miss.
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
}

} // namespace

// init loads the table K_ROOT into a real editor, open() shows the dialog through the menu action,
// and the helpers click list rows and property cells. Edits collect in the dialog's changedFields
// and orderChanged; tests check there that they are staged, and after OK that they have reached
// the editor's records and the grid.
class TestPopTableSettings : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void form();
    void listShowsTheGridColumns();
    void editorsPerProperty_data();
    void editorsPerProperty();
    void colourForms_data();
    void colourForms();
    void tickAndUntickVisibility();
    void editFontColourAndWidthThenOk();
    void colourDialogThroughTheEditor_data();
    void colourDialogThroughTheEditor();
    void choosingTheHeldColourWritesNothing();
    void fontSizeSignalsTheDelegate();
    void stagedValuesShownAgain();
    void moves_data();
    void moves();
    void moveKeepsOtherSelectedRows();
    void cancelDropsEverything();
    void paintedCells();
    void savedEditsComeBackWithTheTable();

    void widthOutOfRangeStaysUnlessChanged_data();
    void widthOutOfRangeStaysUnlessChanged();
    void unknownStyleShowsNormal();
    void refillDuringMoveStagesNothing();
    void loadingAnotherTableClosesTheDialog_data();
    void loadingAnotherTableClosesTheDialog();
    void staleIndexesAreChecked();
    void withoutTable();

private:
    std::unique_ptr<EditorBackend> be;
    ZunTableEditor* editor = nullptr;
    // The two testers watch the list model and the property model of the dialog and must go before
    // the editor takes the dialog down.
    std::unique_ptr<QAbstractItemModelTester> listTester;
    std::unique_ptr<QAbstractItemModelTester> propTester;

    CpopTableSettings* open();
    CpopTableSettings* dlg() const { return editor->m_settingsPopup; }
    // Returns a reference, so a test can write a value into the editor's record before it opens
    // the dialog.
    flData& record(const QString& table, const QString& field);
    int listRow(const QString& caption) const;
    QStringList listCaptions() const;
    void selectRow(int row);
    QModelIndex prop(int row, int child = -1) const;
    // Clicks the value cell: the view opens its editor.
    QWidget* openEditor(const QModelIndex& index);
    void clickOk();
    GridReader grid() const { return GridReader{editor}; }
    QStringList shownOrder() const;
};

void TestPopTableSettings::init()
{
    // A static hook shared by the whole program, so cleanup has to put the default back.
    ColorComboBox::colorDialog = &fakeColourDialog;
    be = std::make_unique<EditorBackend>();
    // seed() returns an error text; an empty one means success.
    QCOMPARE(be->seed(), QString());
    editor = new ZunTableEditor(be->app.get());
    QVERIFY(editor->ModuleStart());
    editor->show();
    editor->on_signalLoadTable("K_ROOT");
    // Without a loaded table there is no grid, and the tests that read its columns would have
    // nothing to work on.
    QVERIFY(editor->m_grid);
}

void TestPopTableSettings::cleanup()
{
    // The testers go first, since closing the editor also ends the dialog whose models they watch.
    // The backend goes last, because the editor was built on its app.
    listTester.reset();
    propTester.reset();
    closeEditor(editor);
    be.reset();
    ColorComboBox::colorDialog = &ColorComboBox::defaultColorDialog;
}

CpopTableSettings* TestPopTableSettings::open()
{
    // Through the settings menu, as the user does.
    editor->ui->actOpenSettings->trigger();
    // Returns null if no dialog came up, so that a caller can report it instead of crashing here.
    CpopTableSettings* d = dlg();
    if (!d)
        return nullptr;
    // Attached again on each call: the dialog object is reused, and the assignment replaces the
    // earlier tester.
    listTester = std::make_unique<QAbstractItemModelTester>(d->colsModel,
                                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
    propTester = std::make_unique<QAbstractItemModelTester>(d->propModel,
                                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Editors commit when the focus leaves them, and focus changes need an active window.
    QApplication::setActiveWindow(d);
    return d;
}

flData& TestPopTableSettings::record(const QString& table, const QString& field)
{
    return columnRecord(editor, table, field);
}

int TestPopTableSettings::listRow(const QString& caption) const
{
    // Compares the caption in column 0. A caption that is not listed gives -1, and selectRow then
    // fails on its check.
    for (int r = 0; r < dlg()->colsModel->rowCount(); ++r)
        if (dlg()->colsModel->index(r, 0).data().toString() == caption)
            return r;
    return -1;
}

QStringList TestPopTableSettings::listCaptions() const
{
    QStringList out;
    for (int r = 0; r < dlg()->colsModel->rowCount(); ++r)
        out << dlg()->colsModel->index(r, 0).data().toString();
    return out;
}

void TestPopTableSettings::selectRow(int row)
{
    QListView* list = dlg()->lvCols;
    // A real click is used so that the dialog's own selection handling runs and refills the
    // property tree; curRow shows that it did.
    const QRect r = list->visualRect(dlg()->colsModel->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    QCOMPARE(dlg()->curRow, row);
}

QModelIndex TestPopTableSettings::prop(int row, int child) const
{
    // Column 1 holds the values. Without a child the index is a top-level property, so prop(4) is
    // the width; with a child it lies inside that row, so prop(3, 2) is the colour in the font
    // group.
    SettingsProp1Model* m = dlg()->propModel;
    return child < 0 ? m->index(row, 1) : m->index(child, 1, m->index(row, 0));
}

QWidget* TestPopTableSettings::openEditor(const QModelIndex& index)
{
    QTreeView* tree = dlg()->tvProp;
    const QRect r = tree->visualRect(index);
    // One click is enough because the tree has all edit triggers on. A cell that opens no editor
    // gives null here, and the callers' casts then give null too.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
    return tree->indexWidget(index);
}

void TestPopTableSettings::clickOk()
{
    QTest::mouseClick(dlg()->btnOK, Qt::LeftButton);
}

QStringList TestPopTableSettings::shownOrder() const
{
    return grid().shownOrder(true);
}

// ---- form and what the dialog shows ----

void TestPopTableSettings::form()
{
    CpopTableSettings* d = open();
    QVERIFY(d);
    QCOMPARE(d->objectName(), QStringLiteral("CpopTableSettings"));
    QCOMPARE(d->size(), QSize(789, 496));
    QCOMPARE(d->windowTitle(), QStringLiteral("Настройка отображения табличной формы"));
    QCOMPARE(d->styleSheet(),
             QStringLiteral("QWidget {background: rgb(240,240,240);}QToolButton {background: rgb(240,240,240);}"));
    QStringList bar;
    // Separators become "|", so the comparison covers the grouping of the actions as well as their
    // order.
    for (QAction* a : d->actionBar->actions())
        bar << (a->isSeparator() ? QStringLiteral("|") : a->text());
    QCOMPARE(bar, (QStringList{"Сбросить", "|", "Переместить в начало", "Переместить вверх", "Переместить вниз",
                               "Переместить в конец"}));
    for (QAction* a : {d->actClearSettings, d->actShiftToBegin, d->actShiftUp, d->actShiftDown, d->actShiftToEnd})
        QVERIFY2(!a->icon().isNull(), qPrintable(a->objectName()));
    QCOMPARE(d->actShiftToEnd->toolTip(), QStringLiteral("Переместить в конец списка"));
    QCOMPARE(d->actClearSettings->toolTip(), QStringLiteral("Сбросить настройки отображения"));
    // The tool bar sits in the layout's menu bar place and not among its items, so it is looked up
    // there.
    QCOMPARE(d->verticalLayout_3->menuBar(), d->actionBar);
    QCOMPARE(d->verticalLayout_3->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(d->verticalLayout_2->spacing(), 10);
    QCOMPARE(d->btnOK->text(), QStringLiteral("ОК"));
    QCOMPARE(d->btnCancel->text(), QStringLiteral("Отмена"));
    QCOMPARE(d->cbAutoFit->text(), QStringLiteral("Автоподбор ширины столбцов"));
    QCOMPARE(d->tw->tabText(0), QStringLiteral("Свойства"));
    QCOMPARE(d->lvCols->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(d->lvCols->contextMenuPolicy(), Qt::CustomContextMenu);
    QVERIFY(d->tvProp->isHeaderHidden());
    QCOMPARE(d->tvProp->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(d->tvProp->editTriggers(), QAbstractItemView::AllEditTriggers);
    // The cast gives both sides the same pointer type, which QCOMPARE needs.
    QCOMPARE(d->tvProp->itemDelegate(), static_cast<QAbstractItemDelegate*>(d->propDelegate));
    QCOMPARE(d->colsModel->headerData(1, Qt::Horizontal).toString(), QStringLiteral("number"));
    QCOMPARE(d->propModel->headerData(1, Qt::Horizontal).toString(), QStringLiteral("name"));
    // The tool bar of the editor is off while the dialog is shown.
    QVERIFY(d->isVisible());
    QVERIFY(!editor->ui->toolBar->isEnabled());
    // Actions without a handler change nothing.
    const QStringList before = listCaptions();
    d->actClearSettings->trigger();
    d->actShiftToEnd->trigger();
    d->actShiftToBegin->trigger();
    d->cbAutoFit->click();
    QCOMPARE(listCaptions(), before);
    // Neither flag nor staged record may appear, or OK would write something although nothing was
    // done.
    QVERIFY(!d->orderChanged);
    QVERIFY(d->changedFields.isEmpty());
    QTest::mouseClick(d->btnCancel, Qt::LeftButton);
    QVERIFY(!d->isVisible());
    QVERIFY(editor->ui->toolBar->isEnabled());
    // Created once, shown again.
    QCOMPARE(open(), d);
}

void TestPopTableSettings::listShowsTheGridColumns()
{
    // The record is changed directly, so the grid has to be told through
    // updateGroupTableColumnParams before the two lists are compared.
    record("Root", "amount").visible = false;
    editor->updateGroupTableColumnParams();
    CpopTableSettings* d = open();
    const QStringList shown = shownOrder();
    QStringList listed = listCaptions();
    // The dialog lists the hidden column too, otherwise the user could not show it again. Without
    // it the list must equal the grid's order.
    listed.removeAll("Количество");
    QCOMPARE(listed, shown);
    QCOMPARE(listCaptions().mid(0, 4), (QStringList{"Ключ", "Название", "Количество", "Цена"}));
    QCOMPARE(d->colsModel->index(listRow("Количество"), 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QCOMPARE(d->colsModel->index(listRow("Название"), 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // Column 1 names the record; a memo is listed with its shown column.
    const int note = listRow("Примечание");
    QVERIFY(note >= 0);
    // The number in column 1 is the index into the editor's records, and its text form is the key
    // used in changedFields.
    QCOMPARE(d->colsModel->index(note, 1).data(Qt::EditRole).toInt(), editor->findIndexByTableAndField1("Root", "note"));
    // The property tree of the first column.
    QCOMPARE(d->curRow, 0);
    QCOMPARE(prop(0).data().toString(), QStringLiteral("Root"));
    QCOMPARE(prop(1).data().toString(), QStringLiteral("Ключ"));
    QCOMPARE(prop(2).data().toBool(), true);
    QCOMPARE(prop(3, 1).data().toString(), QStringLiteral("Обычный"));
    QCOMPARE(prop(4).data().toInt(), 200);
    QStringList labels;
    // Five top-level labels come first, then the six under row 3, the font group.
    for (int r = 0; r < 5; ++r)
        labels << d->propModel->index(r, 0).data().toString();
    for (int r = 0; r < 6; ++r)
        labels << d->propModel->index(r, 0, d->propModel->index(3, 0)).data().toString();
    QCOMPARE(labels, (QStringList{"Имя таблицы", "Имя поля", "Видимость", "Шрифт", "Ширина", "Наименование",
                                  "Начертание", "Цвет", "Размер", "Подчеркивание", "Зачеркивание"}));
    QVERIFY(d->tvProp->isExpanded(d->propModel->index(3, 0)));
    QCOMPARE(d->tvProp->columnWidth(0), 170);
    // A gap in the display order ends the list.
    d->hide();
    // The orders were 0, 1, 2, 3 and so on. With 40 in place of 3 the listing finds nothing at
    // position 3 and stops after three columns, even though later ones exist.
    record("Root", "price").colOrder = 40;
    QCOMPARE(open(), d);
    QCOMPARE(listCaptions(), (QStringList{"Ключ", "Название", "Количество"}));
}

void TestPopTableSettings::editorsPerProperty_data()
{
    // row and child address the property as in prop(), with child -1 for a top-level row. An empty
    // editor name means that the cell must not open one; the limits count just for spin boxes.
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("child");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::newRow("table name") << 0 << -1 << 1 << "" << 0 << 0;
    QTest::newRow("caption") << 1 << -1 << 1 << "" << 0 << 0;
    QTest::newRow("visibility") << 2 << -1 << 1 << "QCheckBox" << 0 << 0;
    QTest::newRow("font group") << 3 << -1 << 1 << "" << 0 << 0;
    QTest::newRow("width") << 4 << -1 << 1 << "QSpinBox" << 20 << 600;
    QTest::newRow("family") << 3 << 0 << 1 << "QFontComboBox" << 0 << 0;
    QTest::newRow("style") << 3 << 1 << 1 << "QComboBox" << 0 << 0;
    QTest::newRow("colour") << 3 << 2 << 1 << "ColorComboBox" << 0 << 0;
    QTest::newRow("size") << 3 << 3 << 1 << "QSpinBox" << 1 << 100;
    QTest::newRow("underline") << 3 << 4 << 1 << "QCheckBox" << 0 << 0;
    QTest::newRow("strike-out") << 3 << 5 << 1 << "QCheckBox" << 0 << 0;
    // Labels are in column 0 and stay closed even where the value beside them can be edited.
    QTest::newRow("label of visibility") << 2 << -1 << 0 << "" << 0 << 0;
    QTest::newRow("label of size") << 3 << 3 << 0 << "" << 0 << 0;
}

void TestPopTableSettings::editorsPerProperty()
{
    QFETCH(int, row);
    QFETCH(int, child);
    QFETCH(int, column);
    QFETCH(QString, editor);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    CpopTableSettings* d = open();
    SettingsProp1Model* m = d->propModel;
    const QModelIndex index = child < 0 ? m->index(row, column) : m->index(child, column, m->index(row, 0));
    // Asked from the delegate directly, not through the view, so the view does not manage the
    // widget and the test has to delete it at the end.
    QWidget* w = d->propDelegate->createEditor(d->tvProp->viewport(), QStyleOptionViewItem(), index);
    QCOMPARE(w ? QString::fromLatin1(w->metaObject()->className()) : QString(), editor);
    if (auto* spin = qobject_cast<QSpinBox*>(w)) {
        QCOMPARE(spin->minimum(), minimum);
        QCOMPARE(spin->maximum(), maximum);
    }
    if (editor == "QComboBox") {
        auto* box = static_cast<QComboBox*>(w);
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i) + "=" + box->itemData(i).toString();
        // Text and item data are the same word, so the value written to the model is the word
        // itself and not a number.
        QCOMPARE(items, (QStringList{"Обычный=Обычный", "Жирный=Жирный", "Курсив=Курсив",
                                     "Жирный курсив=Жирный курсив"}));
    }
    delete w;
}

void TestPopTableSettings::colourForms_data()
{
    // The stored number has red in its low byte and blue in its high byte. 0x0080FF therefore
    // reads as red FF, green 80, blue 00, which is QColor(255, 128, 0).
    QTest::addColumn<int>("stored");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("name");
    QTest::newRow("red") << 255 << QColor(255, 0, 0) << "Красный";
    QTest::newRow("blue") << 16711680 << QColor(0, 0, 255) << "Синий";
    QTest::newRow("teal") << 0x808000 << QColor(0, 128, 128) << "Бирюзовый";
    // A colour without a name of its own is shown as its hex code in the usual red-first order.
    QTest::newRow("unnamed") << 0x0080FF << QColor(255, 128, 0) << "#FF8000";
    QTest::newRow("black") << 0 << QColor(0, 0, 0) << "Черный";
}

void TestPopTableSettings::colourForms()
{
    QFETCH(int, stored);
    QFETCH(QColor, colour);
    QFETCH(QString, name);
    SettingsDelegate delegate(nullptr);
    QCOMPARE(delegate.colorQt(stored), colour);
    QCOMPARE(delegate.colorStored(colour), unsigned(stored));
    // The alpha value of 10 must vanish: a stored colour has just three bytes.
    QCOMPARE(delegate.colorStored(QColor(colour.red(), colour.green(), colour.blue(), 10)), unsigned(stored));
    // The mask removes the alpha byte of rgb(). For 0x0080FF the swap gives 0xFF8000.
    QCOMPARE(delegate.revertRGB(stored), int(colour.rgb() & 0xFFFFFF));
    // The same swap of red and blue on the text form: "#ff8000" becomes "#0080ff".
    QCOMPARE(delegate.revertColor(colour.name()), QColor(colour.blue(), colour.green(), colour.red()).name());
    // The editor has a conversion of its own for the grid. If it differed from the delegate's, the
    // dialog and the grid would show different colours.
    QCOMPARE(editor->colorQt(stored), delegate.colorQt(stored));
    QCOMPARE(ColorComboBox::name(delegate.colorQt(stored)), name);
}

// ---- edits through the delegate's editors ----

void TestPopTableSettings::tickAndUntickVisibility()
{
    CpopTableSettings* d = open();
    const int title = listRow("Название");
    selectRow(title);
    // Opening the cell toggles the property at once.
    QWidget* w = openEditor(prop(2));
    auto* box = qobject_cast<QCheckBox*>(w);
    QVERIFY(box);
    // The property was on, and opening the cell turned it off. The box has to show the new value,
    // or the next click would write the wrong one.
    QCOMPARE(prop(2).data().toBool(), false);
    QVERIFY(!box->isChecked());
    // The user ticks the box: staged, and the list's mark follows.
    clickBox(box);
    QVERIFY(box->isChecked());
    QCOMPARE(d->colsModel->index(title, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // Second click of the pair: on, then off again, so the test ends with the column hidden.
    clickBox(box);
    QCOMPARE(d->colsModel->index(title, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QCOMPARE(prop(2).data().toBool(), false);
    // Staged records are keyed by the text of the record index, not by the field name.
    const QString key = QString::number(editor->findIndexByTableAndField1("Root", "title"));
    QVERIFY(d->changedFields.contains(key));
    QVERIFY(!d->changedFields[key].visible);
    // Hidden only at OK.
    QVERIFY(grid().shown("title") >= 0);
    // The editor's own record is untouched while the dialog is open; the staged copy alone says
    // hidden.
    QVERIFY(record("Root", "title").visible);
    clickOk();
    QVERIFY(!d->isVisible());
    // The reader gives -1 for a field that the grid does not show.
    QCOMPARE(grid().shown("title"), -1);
    QVERIFY(!record("Root", "title").visible);
    // OK applies the edits to the editor without saving them, so both saving and dropping them
    // become possible.
    QVERIFY(editor->ui->actSaveChanges->isEnabled());
    QVERIFY(editor->ui->actCancelChanges->isEnabled());
}

void TestPopTableSettings::editFontColourAndWidthThenOk()
{
    CpopTableSettings* d = open();
    selectRow(listRow("Название"));
    // Style: the editor shows the current style; the user picks another.
    auto* style = qobject_cast<QComboBox*>(openEditor(prop(3, 1)));
    QVERIFY(style);
    QCOMPARE(style->currentText(), QStringLiteral("Обычный"));
    // Two steps down the list, Обычный to Жирный to Курсив. Position 2 is also the number found in
    // the record after OK.
    QTest::keyClick(style, Qt::Key_Down);
    QTest::keyClick(style, Qt::Key_Down);
    QCOMPARE(prop(3, 1).data().toString(), QStringLiteral("Курсив"));
    // Colour: the picker opens its list; choosing closes the editor.
    auto* picker = qobject_cast<ColorComboBox*>(openEditor(prop(3, 2)));
    QVERIFY(picker);
    // The list opens once the event loop runs, so its visibility is waited for and not checked at
    // once.
    QTRY_VERIFY(picker->view()->isVisible());
    const QModelIndex red = picker->view()->model()->index(9, 0);
    // Guards the fixed row number: if the order of the colours changes, this line fails before a
    // wrong colour is clicked.
    QCOMPARE(red.data().toString(), QStringLiteral("Красный"));
    QTest::mouseClick(picker->view()->viewport(), Qt::LeftButton, {}, picker->view()->visualRect(red).center());
    // The editor closes by itself after the choice, again through the event loop.
    QTRY_VERIFY(!d->tvProp->indexWidget(prop(3, 2)));
    QCOMPARE(prop(3, 2).data().toInt(), 255);
    // Width: typed in.
    auto* width = qobject_cast<QSpinBox*>(openEditor(prop(4)));
    QVERIFY(width);
    // Selecting the text first makes the typed digits replace the old width and not extend it.
    width->selectAll();
    QTest::keyClicks(width, "321");
    QCOMPARE(prop(4).data().toInt(), 321);
    // Family: a font the box offers.
    auto* family = qobject_cast<QFontComboBox*>(openEditor(prop(3, 0)));
    QVERIFY(family);
    QVERIFY(family->count() > 0);
    // The last entry is taken from the machine's own font list, as no family can be expected
    // everywhere.
    const QString chosen = family->itemText(family->count() - 1);
    family->setCurrentIndex(family->count() - 1);
    QCOMPARE(prop(3, 0).data().toString(), chosen);
    // Underline: opening its cell turns it on; the box shows it and is
    // still open when OK is pressed: it commits as the focus leaves it.
    auto* underline = qobject_cast<QCheckBox*>(openEditor(prop(3, 4)));
    QVERIFY(underline);
    QVERIFY(underline->isChecked());
    QVERIFY(prop(3, 4).data().toBool());
    clickOk();
    const flData& title = record("Root", "title");
    QCOMPARE(title.fontStyle, 2);
    QCOMPARE(title.fontColor, 255);
    QCOMPARE(title.colWidth, 321);
    QCOMPARE(title.fontName, chosen);
    QVERIFY(title.underline);
    // The grid is addressed by its section number, so the field name is translated first.
    const int section = grid().shown("title");
    const ColumnParam* p = editor->m_grid->GetColumnParam(section);
    QVERIFY(p->font.italic());
    QVERIFY(!p->font.bold());
    QVERIFY(p->font.underline());
    QCOMPARE(p->font.family(), chosen);
    // The stored 255 has to arrive in the grid as pure red; without the byte swap it would be
    // blue.
    QCOMPARE(p->textColor, QColor(255, 0, 0));
    QCOMPARE(grid().view()->columnWidth(section), 321);
    // What the grid's cells show.
    const QModelIndex cell = grid().cell("A1", section);
    QCOMPARE(cell.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(255, 0, 0));
    QVERIFY(cell.data(Qt::FontRole).value<QFont>().italic());
    // Other columns are untouched.
    QCOMPARE(record("Root", "amount").fontStyle, 0);
}

void TestPopTableSettings::colourDialogThroughTheEditor_data()
{
    QTest::addColumn<QColor>("answer");
    QTest::addColumn<int>("stored");
    // 0x030201 is 1 + 2·256 + 3·65536: the red part 1 in the low byte, the blue part 3 in the high
    // one.
    QTest::newRow("a colour of the user's own") << QColor(1, 2, 3) << 0x030201;
    // An invalid answer must leave the earlier green and not be stored as black.
    QTest::newRow("cancelled keeps the colour") << QColor() << 0x008000;
}

void TestPopTableSettings::colourDialogThroughTheEditor()
{
    QFETCH(QColor, answer);
    QFETCH(int, stored);
    record("Root", "title").fontColor = 0x008000; // green
    CpopTableSettings* d = open();
    selectRow(listRow("Название"));
    // Set before the entry is clicked, as the replaced dialog returns it immediately.
    g_dialogAnswer = answer;
    auto* picker = qobject_cast<ColorComboBox*>(openEditor(prop(3, 2)));
    QVERIFY(picker);
    QCOMPARE(picker->colorName(), QStringLiteral("Зеленый"));
    QTRY_VERIFY(picker->view()->isVisible());
    // The last entry of the list is the one that calls the colour dialog.
    const QModelIndex create = picker->view()->model()->index(picker->count() - 1, 0);
    QTest::mouseClick(picker->view()->viewport(), Qt::LeftButton, {}, picker->view()->visualRect(create).center());
    QTRY_VERIFY(!d->tvProp->indexWidget(prop(3, 2)));
    QCOMPARE(prop(3, 2).data().toInt(), stored);
    clickOk();
    QCOMPARE(record("Root", "title").fontColor, stored);
    QCOMPARE(editor->m_grid->GetColumnParam(grid().shown("title"))->textColor, editor->colorQt(stored));
}

void TestPopTableSettings::choosingTheHeldColourWritesNothing()
{
    record("Root", "title").fontColor = 255; // red
    CpopTableSettings* d = open();
    selectRow(listRow("Название"));
    // Set up before the editor opens, so a write caused by merely opening it would be caught as
    // well.
    QSignalSpy written(d->propModel, &QAbstractItemModel::dataChanged);
    auto* picker = qobject_cast<ColorComboBox*>(openEditor(prop(3, 2)));
    QVERIFY(picker);
    QCOMPARE(picker->colorName(), QStringLiteral("Красный"));
    QTRY_VERIFY(picker->view()->isVisible());
    // The row clicked is the current one, so the box sees a choice without a change and must still
    // close.
    const QModelIndex red = picker->view()->model()->index(picker->currentIndex(), 0);
    QTest::mouseClick(picker->view()->viewport(), Qt::LeftButton, {}, picker->view()->visualRect(red).center());
    QTRY_VERIFY(!d->tvProp->indexWidget(prop(3, 2)));
    // Other cells may report changes; the test rules out a write that starts at the colour cell.
    for (const QList<QVariant>& change : written)
        QVERIFY(change[0].toModelIndex() != prop(3, 2));
    QCOMPARE(prop(3, 2).data().toInt(), 255);
}

void TestPopTableSettings::fontSizeSignalsTheDelegate()
{
    CpopTableSettings* d = open();
    QSignalSpy changed(d->propDelegate, &SettingsDelegate::dataChanged);
    auto* size = qobject_cast<QSpinBox*>(openEditor(prop(3, 3)));
    QVERIFY(size);
    QTest::keyClick(size, Qt::Key_Up);
    QTest::keyClick(size, Qt::Key_Up);
    // One signal of the delegate for each step of the size. The width editor below must add none,
    // so the count stays at 2.
    QCOMPARE(changed.size(), 2);
    auto* width = qobject_cast<QSpinBox*>(openEditor(prop(4)));
    QVERIFY(width);
    QTest::keyClick(width, Qt::Key_Up);
    QCOMPARE(changed.size(), 2);
    QCOMPARE(prop(4).data().toInt(), 201);
    // No row was clicked in this test, so the edits belong to row 0, the key column.
    const QString key = QString::number(editor->findIndexByTableAndField1("Root", "KeyLink"));
    QCOMPARE(d->changedFields[key].colWidth, 201);
    // Both edits land in one staged record; the later width must not reset the earlier size.
    QCOMPARE(d->changedFields[key].fontSize, record("Root", "KeyLink").fontSize + 2);
}

void TestPopTableSettings::stagedValuesShownAgain()
{
    CpopTableSettings* d = open();
    selectRow(listRow("Количество"));
    auto* width = qobject_cast<QSpinBox*>(openEditor(prop(4)));
    QVERIFY(width);
    QTest::keyClick(width, Qt::Key_Up);
    selectRow(listRow("Цена"));
    QCOMPARE(prop(1).data().toString(), QStringLiteral("Цена"));
    // The neighbour shows its own width, not the 201 left in the tree from the row before.
    QCOMPARE(prop(4).data().toInt(), 200);
    selectRow(listRow("Количество"));
    // Comes from the staged copy, since the record itself still says 200.
    QCOMPARE(prop(4).data().toInt(), 201);
    QCOMPARE(record("Root", "amount").colWidth, 200);
    // Looking at Цена must not stage it.
    QCOMPARE(d->changedFields.size(), 1);
}

// ---- moves ----

void TestPopTableSettings::moves_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("move");
    QTest::addColumn<QStringList>("leftmost");
    QTest::addColumn<bool>("changed");
    QTest::newRow("up") << "Количество" << "up" << QStringList{"Ключ", "Количество", "Название", "Цена"} << true;
    QTest::newRow("down") << "Ключ" << "down" << QStringList{"Название", "Ключ", "Количество", "Цена"} << true;
    // The two edge rows: moving past the end of the list must change nothing and must not set the
    // flag, or OK would renumber for no reason.
    QTest::newRow("first up") << "Ключ" << "up" << QStringList{"Ключ", "Название", "Количество", "Цена"} << false;
    QTest::newRow("last down") << "last" << "down" << QStringList{"Ключ", "Название", "Количество", "Цена"} << false;
}

void TestPopTableSettings::moves()
{
    QFETCH(QString, caption);
    QFETCH(QString, move);
    QFETCH(QStringList, leftmost);
    QFETCH(bool, changed);
    CpopTableSettings* d = open();
    const int rows = d->colsModel->rowCount();
    // "last" stands for whichever column ends the list, so the data does not depend on how many
    // there are.
    const int row = caption == "last" ? rows - 1 : listRow(caption);
    selectRow(row);
    const QStringList before = listCaptions();
    QAction* action = move == "up" ? d->actShiftUp : d->actShiftDown;
    // The button on the tool bar is clicked, which also proves that the action is reachable there.
    QTest::mouseClick(d->actionBar->widgetForAction(action), Qt::LeftButton);
    QCOMPARE(d->orderChanged, changed);
    QCOMPARE(listCaptions().mid(0, 4), leftmost);
    QCOMPARE(d->colsModel->rowCount(), rows);
    // Количество moves from row 2 to row 1, Ключ from 0 to 1; an edge row stays where it was.
    // Current row and property tree have to follow the moved column.
    const int moved = changed ? (move == "up" ? row - 1 : row + 1) : row;
    QCOMPARE(d->curRow, moved);
    QCOMPARE(d->lvCols->currentIndex().row(), moved);
    QCOMPARE(prop(1).data().toString(), before[row]);
    // Nothing reaches the grid before OK; then every listed column is
    // renumbered in list order.
    QCOMPARE(shownOrder().mid(0, 4), (QStringList{"Ключ", "Название", "Количество", "Цена"}));
    // Taken before OK, because closing the dialog may empty the list.
    const QStringList listed = listCaptions();
    clickOk();
    QCOMPARE(shownOrder(), listed);
    // The order numbers must run from 0 without a gap, since the dialog's list ends at the first
    // gap.
    for (int r = 0; r < listed.size(); ++r)
        QCOMPARE(editor->m_flst[editor->findByCaption(listed[r])].colOrder, r);
}

void TestPopTableSettings::moveKeepsOtherSelectedRows()
{
    CpopTableSettings* d = open();
    selectRow(3);
    QListView* list = d->lvCols;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list->visualRect(d->colsModel->index(1, 0)).center());
    // The Ctrl click adds row 1 to the selection and makes it the current row, so the move applies
    // to it and not to row 3.
    QCOMPARE(d->curRow, 1);
    const QString third = listCaptions()[3];
    d->actShiftDown->trigger();
    QCOMPARE(d->curRow, 2);
    QVERIFY(list->selectionModel()->isRowSelected(2, QModelIndex()));
    // Rows 1 and 2 change places, so row 3 keeps both its column and its selection.
    QCOMPARE(listCaptions()[3], third);
    QVERIFY(list->selectionModel()->isRowSelected(3, QModelIndex()));
}

void TestPopTableSettings::cancelDropsEverything()
{
    CpopTableSettings* d = open();
    const QStringList before = listCaptions();
    selectRow(listRow("Цена"));
    auto* width = qobject_cast<QSpinBox*>(openEditor(prop(4)));
    QVERIFY(width);
    QTest::keyClick(width, Qt::Key_Up);
    d->actShiftUp->trigger();
    // Both kinds of pending change, a staged width and a new order, exist before the cancel.
    QVERIFY(d->orderChanged);
    QTest::mouseClick(d->btnCancel, Qt::LeftButton);
    QVERIFY(!d->isVisible());
    QVERIFY(d->changedFields.isEmpty());
    QVERIFY(!d->orderChanged);
    // The list is emptied as well, so reopening has to fill it from the editor's records again.
    QCOMPARE(d->colsModel->rowCount(), 0);
    QCOMPARE(record("Root", "price").colWidth, 200);
    QCOMPARE(grid().view()->columnWidth(grid().shown("price")), 200);
    // A cancelled dialog must not make the editor believe there is something to save.
    QVERIFY(!editor->ui->actSaveChanges->isEnabled());
    QVERIFY(editor->ui->toolBar->isEnabled());
    // Reopened: the old order, nothing staged.
    open();
    QCOMPARE(listCaptions(), before);
    selectRow(listRow("Цена"));
    QCOMPARE(prop(4).data().toInt(), 200);
    // Closing the window is a cancel too.
    width = qobject_cast<QSpinBox*>(openEditor(prop(4)));
    QTest::keyClick(width, Qt::Key_Up);
    // Closed through the window and not through the button; the staged width has to go just the
    // same.
    d->close();
    QVERIFY(d->changedFields.isEmpty());
    QCOMPARE(record("Root", "price").colWidth, 200);
}

void TestPopTableSettings::paintedCells()
{
    // Stored as blue 80, green 80, red 00, so the painted colour is teal.
    record("Root", "KeyLink").fontColor = 0x808000; // #008080
    CpopTableSettings* d = open();
    QTreeView* tree = d->tvProp;
    // Gives the cell room and lets the layout settle before its rectangle is read; a clipped cell
    // would show too few pixels.
    tree->resize(500, 400);
    QApplication::processEvents();
    const QRect cell = tree->visualRect(prop(3, 2));
    const QImage image = tree->viewport()->grab(cell).toImage();
    int teal = 0;
    // Counts the pixels of exactly this colour. At least 300 are wanted, so a few coloured dots do
    // not pass, and a failure prints the count.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            teal += image.pixelColor(x, y) == QColor(0, 128, 128);
    QVERIFY2(teal >= 300, qPrintable(QString::number(teal)));
}

void TestPopTableSettings::savedEditsComeBackWithTheTable()
{
    CpopTableSettings* d = open();
    selectRow(listRow("Цена"));
    auto* width = qobject_cast<QSpinBox*>(openEditor(prop(4)));
    QVERIFY(width);
    width->selectAll();
    QTest::keyClicks(width, "250");
    // Moves Цена above Количество, so width and order are saved together.
    d->actShiftUp->trigger();
    clickOk();
    const QStringList order = shownOrder();
    QVERIFY(editor->ui->actSaveChanges->isEnabled());
    editor->ui->actSaveChanges->trigger();
    // Another table is loaded in between, so the values checked afterwards come from a new load
    // and not from records still in memory.
    editor->on_signalLoadTable("K_PLAIN");
    editor->on_signalLoadTable("K_ROOT");
    QCOMPARE(shownOrder(), order);
    QCOMPARE(grid().view()->columnWidth(grid().shown("price")), 250);
    QCOMPARE(open(), d);
    QCOMPARE(listCaptions().mid(0, 4), (QStringList{"Ключ", "Название", "Цена", "Количество"}));
}

// ---- faults the dialog mends ----

void TestPopTableSettings::widthOutOfRangeStaysUnlessChanged_data()
{
    // width is what the record holds, staged what the dialog has to hold after an unrelated edit
    // of the same column.
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("userChanges");
    QTest::addColumn<int>("staged");
    // The editor's range is 20 to 600, so it cannot show -1. Showing the nearest allowed value
    // must not count as a change by the user.
    QTest::newRow("not set, left alone") << -1 << false << -1;
    QTest::newRow("too wide, left alone") << 900 << false << 900;
    QTest::newRow("too narrow, left alone") << 5 << false << 5;
    // The editor starts at its minimum of 20, and one step up gives 21.
    QTest::newRow("not set, then changed") << -1 << true << 21;
}

void TestPopTableSettings::widthOutOfRangeStaysUnlessChanged()
{
    QFETCH(int, width);
    QFETCH(bool, userChanges);
    QFETCH(int, staged);
    record("Root", "title").colWidth = width;
    // Read before the edit: a width that is not set must leave the grid column as wide as it was.
    const int gridWidth = grid().view()->columnWidth(grid().shown("title"));
    CpopTableSettings* d = open();
    selectRow(listRow("Название"));
    auto* spin = qobject_cast<QSpinBox*>(openEditor(prop(4)));
    QVERIFY(spin);
    if (userChanges)
        QTest::keyClick(spin, Qt::Key_Up);
    // Another edit of the same column stages its record.
    auto* underline = qobject_cast<QCheckBox*>(openEditor(prop(3, 4)));
    QVERIFY(underline);
    clickBox(underline);
    const QString key = QString::number(editor->findIndexByTableAndField1("Root", "title"));
    QVERIFY(d->changedFields.contains(key));
    // The whole record is staged by the underline edit, so a width silently pulled into range
    // would show up here.
    QCOMPARE(d->changedFields[key].colWidth, staged);
    clickOk();
    QCOMPARE(record("Root", "title").colWidth, staged);
    if (width == -1 && !userChanges)
        QCOMPARE(grid().view()->columnWidth(grid().shown("title")), gridWidth);
}

void TestPopTableSettings::unknownStyleShowsNormal()
{
    record("Root", "amount").fontStyle = 2;
    record("Root", "price").fontStyle = 9;
    CpopTableSettings* d = open();
    // Курсив is shown first, so a tree that kept the old text for the unknown style 9 would fail
    // the second check.
    selectRow(listRow("Количество"));
    QCOMPARE(prop(3, 1).data().toString(), QStringLiteral("Курсив"));
    selectRow(listRow("Цена"));
    QCOMPARE(prop(3, 1).data().toString(), QStringLiteral("Обычный"));
    // Showing the unknown style as normal is display alone; the 9 in the record is not replaced.
    QVERIFY(d->changedFields.isEmpty());
}

void TestPopTableSettings::refillDuringMoveStagesNothing()
{
    // Two neighbours that differ in visibility and size.
    record("Root", "amount").visible = true;
    // With price hidden and amount shown, a value carried over to the wrong column can be noticed.
    record("Root", "price").visible = false;
    editor->updateGroupTableColumnParams();
    CpopTableSettings* d = open();
    const int amount = listRow("Количество");
    selectRow(amount);
    auto* size = qobject_cast<QSpinBox*>(openEditor(prop(3, 3)));
    QVERIFY(size);
    QTest::keyClick(size, Qt::Key_Up);
    // An open check box while the tree is refilled for another column.
    QVERIFY(qobject_cast<QCheckBox*>(openEditor(prop(2))));
    // The move refills the tree while the check box is still open. When that box goes, its value
    // must not be written to the column the tree shows in between.
    d->actShiftDown->trigger();
    const QString priceKey = QString::number(editor->findIndexByTableAndField1("Root", "price"));
    QVERIFY2(!d->changedFields.contains(priceKey), "the neighbour was staged");
    const QString amountKey = QString::number(editor->findIndexByTableAndField1("Root", "amount"));
    // The size edit made before the move has to survive it, one step above the record's value.
    QCOMPARE(d->changedFields[amountKey].fontSize, record("Root", "amount").fontSize + 1);
    QCOMPARE(listCaptions()[amount + 1], QStringLiteral("Количество"));
    QCOMPARE(prop(1).data().toString(), QStringLiteral("Количество"));
    clickOk();
    QVERIFY(!record("Root", "price").visible);
    // title was not edited in this test, so its size serves as the untouched value for price.
    QCOMPARE(record("Root", "price").fontSize, record("Root", "title").fontSize);
}

void TestPopTableSettings::loadingAnotherTableClosesTheDialog_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("another table loaded") << "load";
    QTest::newRow("the table closed") << "close";
}

void TestPopTableSettings::loadingAnotherTableClosesTheDialog()
{
    QFETCH(QString, how);
    CpopTableSettings* d = open();
    selectRow(listRow("Примечание"));
    auto* width = qobject_cast<QSpinBox*>(openEditor(prop(4)));
    QVERIFY(width);
    QTest::keyClick(width, Qt::Key_Up);
    // Makes sure there really is something staged that the change of table has to drop.
    QVERIFY(!d->changedFields.isEmpty());
    if (how == "load")
        editor->on_signalLoadTable("K_PLAIN");
    else
        editor->on_actCloseTable_triggered();
    QVERIFY(!d->isVisible());
    QVERIFY(d->changedFields.isEmpty());
    QCOMPARE(d->colsModel->rowCount(), 0);
    QVERIFY(editor->ui->toolBar->isEnabled());
    // A click that still reaches the OK button changes nothing.
    d->on_btnOK_clicked();
    // The new table has two records. A width of 200 in the second shows that the 201 staged for
    // the old table was not written to it.
    if (how == "load") {
        QCOMPARE(editor->m_flst.size(), 2);
        QCOMPARE(editor->m_flst[1].colWidth, 200);
    }
}

void TestPopTableSettings::staleIndexesAreChecked()
{
    CpopTableSettings* d = open();
    // A row naming a record beyond the editor's records, and a staged one.
    const int row = d->colsModel->rowCount();
    d->colsModel->insertRows(row, 1);
    d->colsModel->setData(d->colsModel->index(row, 0), "stale");
    // The row names record 999, far beyond the editor's list, as a row left from an earlier table
    // could.
    d->colsModel->setData(d->colsModel->index(row, 1), 999, Qt::EditRole);
    flData stale = editor->m_flst[0];
    stale.colWidth = 5;
    // One key above the range and one below it, both with width 5, which would be visible if
    // either were applied.
    d->changedFields.insert("999", stale);
    d->changedFields.insert("-1", stale);
    selectRow(row);
    // Called directly while the stale row is current, so staging has to check the index itself.
    d->on_tvProp_dataChanged();
    // Forces OK to take the order from the list too, where the stale row is waiting.
    d->orderChanged = true;
    const int size = editor->m_flst.size();
    clickOk();
    // The list of records must neither grow nor lose its values: the first one still has 200 and
    // not 5.
    QCOMPARE(editor->m_flst.size(), size);
    QCOMPARE(editor->m_flst[0].colWidth, 200);
}

void TestPopTableSettings::withoutTable()
{
    editor->on_actCloseTable_triggered();
    QVERIFY(!editor->ui->actOpenSettings->isEnabled());
    // The menu action is disabled without a table, so the dialog is created directly and open()
    // with its testers is not used.
    auto* d = new CpopTableSettings(editor);
    d->loadInfo();
    QCOMPARE(d->colsModel->rowCount(), 0);
    // The property tree keeps its five rows without a column; their values are empty.
    QCOMPARE(d->propModel->rowCount(), 5);
    QCOMPARE(d->propModel->index(0, 1).data().toString(), QString());
    // There is no current row, so neither a move nor a change of a property may set the flag or
    // stage a record.
    d->actShiftDown->trigger();
    d->actShiftUp->trigger();
    d->on_tvProp_dataChanged();
    QVERIFY(!d->orderChanged);
    QVERIFY(d->changedFields.isEmpty());
    d->on_btnOK_clicked();
    d->cleartvProp();
    QCOMPARE(d->propModel->rowCount(), 0);
    // The editor is the parent and would delete the dialog later; deleting it here takes it out of
    // the editor before cleanup closes that.
    delete d;
}

// Runs the slots with a QApplication. The moc file below belongs to the test class, which is
// declared in this source file.
QTEST_MAIN(TestPopTableSettings)
#include "tst_popTableSettings.moc"
