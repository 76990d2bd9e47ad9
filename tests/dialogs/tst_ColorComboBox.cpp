// The colour picker: its items, names and added colours, the list shared by
// every picker, "Создать цвет..." through the colour dialog (replaced here
// by the test's own), what the closed box paints, and the auto-opening base.
#include <QAbstractItemView>
#include <QSignalSpy>
#include <QtTest>

#include "ColorComboBox.h"

namespace {

// What the colour dialog answers next, and how often it was asked.
QColor g_answer;
// init() sets the count back to zero before each test, so a test can expect an exact number of
// calls made by its own clicks.
int g_asked = 0;
// The dialog and the dataChanged handler write into this one log, so a single comparison proves
// both what happened and in which order.
QStringList g_events;

// ColorComboBox::colorDialog points here while a test runs, so the signature has to match that
// pointer's type. Returning an invalid QColor plays the part of a cancelled dialog.
QColor fakeDialog(const QColor& initial, QWidget* parent, const QString& title)
{
    ++g_asked;
    // The two strings fill %1 and %2 in one step, so a percent sign in the title could not be
    // taken for a later marker. The last argument prints 1 when a parent was passed and 0
    // otherwise.
    g_events << QStringLiteral("dialog %1 %2 %3").arg(initial.name(), title).arg(parent != nullptr);
    return g_answer;
}

// The user clicks the item in the open list.
void choose(ColorComboBox& box, int item)
{
    // The click goes to the real popup instead of setCurrentIndex(), so the box reacts as it does
    // to a user. The list must be visible before its item rectangles can be used.
    box.showPopup();
    QAbstractItemView* list = box.view();
    QTRY_VERIFY(list->isVisible());
    const QModelIndex index = list->model()->index(item, 0);
    // An item far down, such as 16, may lie outside the visible part of the list. Its rectangle
    // would then be outside the viewport and the click would miss it.
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    QTRY_VERIFY(!list->isVisible());
}

// Counts exact matches only: a pixel blended with its surroundings by smoothing is a different
// colour and adds nothing.
int pixelsOf(const QImage& image, const QColor& colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

} // namespace

class TestColorComboBox : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void freshPickerItems();
    void names_data();
    void names();
    void addColorSelectsOrAdds();
    void createColourThroughTheDialog_data();
    void createColourThroughTheDialog();
    void lastItemHasNoColour();
    void everyChoiceSignals();
    void showingOpensTheList();
    void closedBoxPaintsTheColour_data();
    void closedBoxPaintsTheColour();

private:
    // The shared list as it was before the test. It is a static of ColorComboBox, so a colour
    // added by one test would otherwise show up in the pickers of the next.
    QList<QPair<QString, QColor>> m_saved;
};

void TestColorComboBox::init()
{
    m_saved = ColorComboBox::colorsList;
    // A real dialog would wait for a user, so the replacement has to be in place before any test
    // can choose the last item.
    ColorComboBox::colorDialog = &fakeDialog;
    g_asked = 0;
    g_events.clear();
}

void TestColorComboBox::cleanup()
{
    // Qt Test calls cleanup() after a failed test too, so the restored list does not depend on the
    // test reaching its end.
    ColorComboBox::colorsList = m_saved;
    ColorComboBox::colorDialog = &ColorComboBox::defaultColorDialog;
}

void TestColorComboBox::freshPickerItems()
{
    const QStringList names = {"Черный",  "Малиновый",   "Зеленый", "Оливковый", "Темно-синий", "Сиреневый",
                               "Бирюзовый", "Серый",      "Серебристый", "Красный", "Травяной",   "Желтый",
                               "Синий",   "Розовый",     "Голубой", "Белый"};
    const QStringList colours = {"#000000", "#800000", "#008000", "#808000", "#000080", "#800080",
                                 "#008080", "#808080", "#c0c0c0", "#ff0000", "#00ff00", "#ffff00",
                                 "#0000ff", "#ff00ff", "#00ffff", "#ffffff"};
    // The list holds colours only. The box shows one item more, 17 against 16, because the entry
    // that creates a colour is not part of the list.
    QCOMPARE(ColorComboBox::colorsList.size(), 16);
    ColorComboBox box;
    QCOMPARE(box.count(), 17);
    for (int i = 0; i < 16; ++i) {
        QCOMPARE(box.itemText(i), names[i]);
        QCOMPARE(box.itemData(i, Qt::DecorationRole).value<QColor>().name(), colours[i]);
    }
    QCOMPARE(box.itemText(16), QStringLiteral("Создать цвет..."));
    QVERIFY(!box.itemData(16, Qt::DecorationRole).isValid());
    QCOMPARE(box.currentIndex(), 0);
    QCOMPARE(box.color(), QColor(Qt::black));
}

// A colour outside the named ones is written as upper-case hex with two digits per channel: 1, 2,
// 171 becomes 01, 02, AB.
void TestColorComboBox::names_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("name");
    QTest::newRow("red") << QColor("#FF0000") << "Красный";
    QTest::newRow("teal") << QColor(0, 128, 128) << "Бирюзовый";
    QTest::newRow("white") << QColor(255, 255, 255) << "Белый";
    QTest::newRow("unnamed") << QColor(255, 128, 0) << "#FF8000";
    QTest::newRow("unnamed dark") << QColor(1, 2, 171) << "#0102AB";
}

void TestColorComboBox::names()
{
    QFETCH(QColor, colour);
    QFETCH(QString, name);
    QCOMPARE(ColorComboBox::name(colour), name);
}

void TestColorComboBox::addColorSelectsOrAdds()
{
    ColorComboBox box;
    // False means the colour was already listed: it is merely selected, and neither the box nor
    // the shared list grows.
    QVERIFY(!box.addColor(QColor("#008080")));
    QCOMPARE(box.colorName(), QStringLiteral("Бирюзовый"));
    QCOMPARE(box.count(), 17);
    QCOMPARE(ColorComboBox::colorsList.size(), 16);

    // True means an item was added. The sixteen colours fill 0 to 15, so the new one takes 16 and
    // pushes the creating entry to 17, keeping that entry last.
    QVERIFY(box.addColor(QColor(255, 128, 0)));
    QCOMPARE(box.count(), 18);
    QCOMPARE(box.currentIndex(), 16);
    QCOMPARE(box.colorName(), QStringLiteral("#FF8000"));
    QCOMPARE(box.color(), QColor(255, 128, 0));
    QCOMPARE(box.itemText(17), QStringLiteral("Создать цвет..."));
    QCOMPARE(ColorComboBox::colorsList.size(), 17);
    QCOMPARE(ColorComboBox::name(QColor(255, 128, 0)), QStringLiteral("#FF8000"));

    // Pickers built later list it; the integer form finds it.
    ColorComboBox later;
    QCOMPARE(later.count(), 18);
    QCOMPARE(later.itemText(16), QStringLiteral("#FF8000"));
    // The integer is read as RRGGBB, so 0xFF8000 is 255, 128, 0, the colour the first picker
    // added.
    QVERIFY(!later.addColor(0xFF8000));
    QCOMPARE(later.currentIndex(), 16);
    QVERIFY(!later.addColor(0x0000FF));
    QCOMPARE(later.colorName(), QStringLiteral("Синий"));
    // An existing picker does not receive colours added by another.
    QVERIFY(later.addColor(0x123456));
    QCOMPARE(box.count(), 18);
}

void TestColorComboBox::createColourThroughTheDialog_data()
{
    QTest::addColumn<QColor>("answer");
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("count");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("a listed colour") << QColor("#0000FF") << "Синий" << 17 << QColor("#0000FF");
    QTest::newRow("a new colour") << QColor(10, 20, 30) << "#0A141E" << 18 << QColor(10, 20, 30);
    // Cancelled: the colour set before stays current.
    QTest::newRow("cancelled") << QColor() << "Зеленый" << 17 << QColor("#008000");
}

void TestColorComboBox::createColourThroughTheDialog()
{
    QFETCH(QColor, answer);
    QFETCH(QString, current);
    QFETCH(int, count);
    QFETCH(QColor, colour);
    ColorComboBox box;
    box.resize(200, 24);
    // Green is neither the first item nor an answer in the table, so the cancelled row can tell a
    // kept colour from a reset to black.
    box.addColor(QColor("#008000"));
    // The answer must be set before the click, because the dialog is asked while choose() is
    // running.
    g_answer = answer;
    connect(&box, &ColorComboBox::dataChanged, this, [] { g_events << QStringLiteral("dataChanged"); });
    QSignalSpy changedColour(&box, &ColorComboBox::changedColor);
    choose(box, 16);
    QCOMPARE(g_asked, 1);
    // The dialog starts from white although green is current, and dataChanged follows it once in
    // each of the three cases, the cancelled one included.
    QCOMPARE(g_events, (QStringList{"dialog #ffffff Цвет 1", "dataChanged"}));
    QCOMPARE(box.colorName(), current);
    QCOMPARE(box.count(), count);
    QCOMPARE(box.color(), colour);
    QCOMPARE(changedColour.size(), 0);
}

void TestColorComboBox::lastItemHasNoColour()
{
    ColorComboBox box;
    box.setCurrentIndex(box.count() - 1);
    // The creating entry carries no decoration to read a colour from, so color() falls back to
    // black, as it does below when no item is current.
    QCOMPARE(box.color(), QColor(Qt::black));
    QCOMPARE(box.colorName(), QStringLiteral("Создать цвет..."));
    // The item without colour counts as the invalid colour.
    QVERIFY(!box.addColor(QColor()));
    QCOMPARE(box.currentIndex(), box.count() - 1);
    box.setCurrentIndex(-1);
    QCOMPARE(box.color(), QColor(Qt::black));
}

void TestColorComboBox::everyChoiceSignals()
{
    ColorComboBox box;
    box.resize(200, 24);
    QSignalSpy changed(&box, &ColorComboBox::dataChanged);
    choose(box, 3);
    QCOMPARE(box.colorName(), QStringLiteral("Оливковый"));
    // The index does not change here, so a signal tied to index changes would stay silent;
    // dataChanged still has to come a second time.
    choose(box, 3); // the current item again
    QCOMPARE(changed.size(), 2);
    QCOMPARE(g_asked, 0);
}

void TestColorComboBox::showingOpensTheList()
{
    ColorComboBox box;
    QVERIFY(!box.view()->isVisible());
    box.show();
    QTRY_VERIFY(box.view()->isVisible());
    box.hidePopup();
    box.hide();
    // The plain base class shows the same behaviour with ordinary text items, so the opening does
    // not depend on the colour picker.
    CZunComboBox plain;
    plain.addItems({"a", "b"});
    plain.show();
    QTRY_VERIFY(plain.view()->isVisible());
}

void TestColorComboBox::closedBoxPaintsTheColour_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::newRow("red") << QColor(255, 0, 0);
    QTest::newRow("teal") << QColor(0, 128, 128);
    QTest::newRow("added") << QColor(200, 100, 50);
}

void TestColorComboBox::closedBoxPaintsTheColour()
{
    QFETCH(QColor, colour);
    ColorComboBox box;
    box.resize(220, 26);
    box.addColor(colour);
    // grab() renders the widget without showing it, so the list does not open and only the closed
    // box is in the image.
    const QImage image = box.grab().toImage();
    // The 50 x 6 colour bar, and nothing of the other colours.
    QVERIFY2(pixelsOf(image, colour) >= 300, qPrintable(QString::number(pixelsOf(image, colour))));
    // Blue differs from all three tested colours, so a single pixel left of the old colour means
    // that the bar was not fully repainted.
    box.addColor(QColor(0, 0, 255));
    QCOMPARE(pixelsOf(box.grab().toImage(), colour), 0);
}

// Widgets need a QApplication, which this macro creates before running the slots. The moc output
// is included below because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestColorComboBox)
#include "tst_ColorComboBox.moc"
