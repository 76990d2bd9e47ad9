// Build-time tool for the library's icons.
//
//   icongen draw <folder>
//       draws every icon as a 16x16 PNG (shapes only, so no fonts and no
//       display are needed) and writes the two collection files
//       buttons.qrc and res_print.qrc next to them;
//   icongen embed <out.cpp> <symbol> <file.rcc> [<symbol> <file.rcc>...]
//       turns binary resource files into byte arrays for the library.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Draw = std::function<void(QPainter&)>;

struct Icon {
    const char* name;
    Draw draw;
};

const QColor kOutline(0x33, 0x3d, 0x4a);
const QColor kBlue(0x2f, 0x6f, 0xd0);
const QColor kGreen(0x2e, 0x9e, 0x3e);
const QColor kRed(0xd0, 0x3a, 0x2e);
const QColor kFolder(0xe8, 0xb8, 0x4a);
const QColor kFolderEdge(0x9a, 0x6b, 0x12);
const QColor kPaper(0xfb, 0xfb, 0xfb);
const QColor kGrid(0x6b, 0x7b, 0x8c);

QPen pen(const QColor& c, qreal width = 1.0)
{
    return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// ---- basic shapes ----

void folder(QPainter& p, bool open = false)
{
    QPainterPath back;
    back.moveTo(1.5, 3.5);
    back.lineTo(6.0, 3.5);
    back.lineTo(7.5, 5.0);
    back.lineTo(14.5, 5.0);
    back.lineTo(14.5, 13.5);
    back.lineTo(1.5, 13.5);
    back.closeSubpath();
    p.setPen(pen(kFolderEdge));
    p.setBrush(kFolder.darker(110));
    p.drawPath(back);
    QPainterPath front;
    if (open) {
        front.moveTo(3.5, 7.5);
        front.lineTo(15.5, 7.5);
        front.lineTo(13.5, 13.5);
        front.lineTo(1.5, 13.5);
    } else {
        front.moveTo(1.5, 6.5);
        front.lineTo(14.5, 6.5);
        front.lineTo(14.5, 13.5);
        front.lineTo(1.5, 13.5);
    }
    front.closeSubpath();
    p.setBrush(kFolder);
    p.drawPath(front);
}

void table(QPainter& p)
{
    const QRectF r(1.5, 2.5, 13, 11);
    p.setPen(pen(kGrid));
    p.setBrush(kPaper);
    p.drawRect(r);
    p.fillRect(QRectF(2, 3, 12, 2.5), kBlue);
    for (qreal y : {8.5, 11.0})
        p.drawLine(QPointF(1.5, y), QPointF(14.5, y));
    for (qreal x : {6.0, 10.5})
        p.drawLine(QPointF(x, 5.5), QPointF(x, 13.5));
}

// One field: a column of a table with its row highlighted.
void field(QPainter& p)
{
    p.setPen(pen(kGrid));
    p.setBrush(kPaper);
    p.drawRect(QRectF(3.5, 1.5, 9, 13));
    p.fillRect(QRectF(4, 6, 8, 3), kBlue.lighter(130));
    for (qreal y : {5.5, 9.5})
        p.drawLine(QPointF(3.5, y), QPointF(12.5, y));
}

void page(QPainter& p, const QRectF& r = QRectF(2.5, 1.5, 10, 13))
{
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - 3, r.top());
    path.lineTo(r.right(), r.top() + 3);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(pen(kGrid));
    p.setBrush(kPaper);
    p.drawPath(path);
    p.drawLine(QPointF(r.right() - 3, r.top()), QPointF(r.right() - 3, r.top() + 3));
    p.drawLine(QPointF(r.right() - 3, r.top() + 3), QPointF(r.right(), r.top() + 3));
}

void listLines(QPainter& p)
{
    p.setPen(pen(kGrid, 1.5));
    for (qreal y : {3.0, 6.5, 10.0, 13.5}) {
        p.drawPoint(QPointF(2.5, y));
        p.drawLine(QPointF(5.0, y), QPointF(13.0, y));
    }
}

void plusSign(QPainter& p, const QPointF& c, qreal half, qreal width, const QColor& colour)
{
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(c.x() - half, c.y()), QPointF(c.x() + half, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - half), QPointF(c.x(), c.y() + half));
}

void cross(QPainter& p, const QPointF& c, qreal half, qreal width, const QColor& colour)
{
    p.setPen(pen(colour, width));
    p.drawLine(QPointF(c.x() - half, c.y() - half), QPointF(c.x() + half, c.y() + half));
    p.drawLine(QPointF(c.x() - half, c.y() + half), QPointF(c.x() + half, c.y() - half));
}

// Small round badges in the lower right corner over a base glyph.
void badge(QPainter& p, const QColor& colour)
{
    p.setPen(pen(Qt::white, 1.0));
    p.setBrush(colour);
    p.drawEllipse(QPointF(11.5, 11.5), 4.0, 4.0);
}

void badgePlus(QPainter& p)
{
    badge(p, kGreen);
    plusSign(p, QPointF(11.5, 11.5), 2.5, 1.6, Qt::white);
}

void badgeCross(QPainter& p)
{
    badge(p, kRed);
    cross(p, QPointF(11.5, 11.5), 1.8, 1.5, Qt::white);
}

void badgeArrow(QPainter& p)
{
    badge(p, kBlue);
    p.setPen(pen(Qt::white, 1.4));
    p.drawLine(QPointF(9.0, 11.5), QPointF(14.0, 11.5));
    p.drawLine(QPointF(12.0, 9.5), QPointF(14.0, 11.5));
    p.drawLine(QPointF(12.0, 13.5), QPointF(14.0, 11.5));
}

// A filled arrow along one axis; angle 0 points up, 90 right and so on.
void arrow(QPainter& p, qreal angle, qreal shift = 0.0)
{
    p.save();
    p.translate(8, 8);
    p.rotate(angle);
    p.translate(0, shift);
    QPolygonF shape;
    shape << QPointF(0, -6) << QPointF(6, 0) << QPointF(2.5, 0) << QPointF(2.5, 6)
          << QPointF(-2.5, 6) << QPointF(-2.5, 0) << QPointF(-6, 0);
    p.setPen(pen(kBlue.darker(140)));
    p.setBrush(kBlue);
    p.drawPolygon(shape);
    p.restore();
}

// An arrow that runs to a bar: to the beginning or to the end of a list.
void arrowToBar(QPainter& p, qreal angle)
{
    arrow(p, angle, 1.5);
    p.save();
    p.translate(8, 8);
    p.rotate(angle);
    p.fillRect(QRectF(-6, -7.5, 12, 2), kOutline);
    p.restore();
}

void triangle(QPainter& p, bool open)
{
    QPolygonF shape;
    if (open)
        shape << QPointF(4, 6) << QPointF(12, 6) << QPointF(8, 11);
    else
        shape << QPointF(6, 4) << QPointF(11, 8) << QPointF(6, 12);
    p.setPen(pen(kGrid));
    p.setBrush(kGrid);
    p.drawPolygon(shape);
}

void magnifier(QPainter& p, const QPointF& c, qreal r)
{
    p.setPen(pen(kOutline, 2.5));
    p.drawLine(c + QPointF(r * 0.7, r * 0.7), c + QPointF(r * 1.9, r * 1.9));
    p.setPen(pen(kOutline, 1.5));
    p.setBrush(QColor(0xcf, 0xe6, 0xff));
    p.drawEllipse(c, r, r);
}

void floppy(QPainter& p, const QColor& colour)
{
    QPainterPath body;
    body.moveTo(1.5, 1.5);
    body.lineTo(12.5, 1.5);
    body.lineTo(14.5, 3.5);
    body.lineTo(14.5, 14.5);
    body.lineTo(1.5, 14.5);
    body.closeSubpath();
    p.setPen(pen(colour.darker(150)));
    p.setBrush(colour);
    p.drawPath(body);
    p.fillRect(QRectF(4, 2, 7, 4.5), kPaper);
    p.fillRect(QRectF(8, 2.8, 2, 3), colour.darker(150));
    p.fillRect(QRectF(3.5, 9, 9, 5), kPaper);
    p.setPen(pen(kGrid));
    p.drawLine(QPointF(5, 11), QPointF(11, 11));
    p.drawLine(QPointF(5, 12.8), QPointF(11, 12.8));
}

void gear(QPainter& p)
{
    p.save();
    p.translate(8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(kGrid);
    for (int i = 0; i < 8; ++i) {
        p.drawRect(QRectF(-1.5, -7.5, 3, 4));
        p.rotate(45);
    }
    p.drawEllipse(QPointF(0, 0), 5.2, 5.2);
    p.setBrush(kPaper);
    p.drawEllipse(QPointF(0, 0), 2.0, 2.0);
    p.restore();
}

void pencil(QPainter& p)
{
    p.save();
    p.translate(10.5, 10.5);
    p.rotate(45);
    p.setPen(pen(kOutline));
    p.setBrush(QColor(0xf2, 0xc1, 0x4e));
    p.drawRect(QRectF(-1.8, -6.5, 3.6, 9));
    QPolygonF tip;
    tip << QPointF(-1.8, 2.5) << QPointF(1.8, 2.5) << QPointF(0, 5.5);
    p.setBrush(QColor(0xf5, 0xdc, 0xb0));
    p.drawPolygon(tip);
    p.setBrush(kRed);
    p.drawRect(QRectF(-1.8, -7.5, 3.6, 1.5));
    p.restore();
}

void printer(QPainter& p)
{
    p.setPen(pen(kGrid));
    p.setBrush(kPaper);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    p.setBrush(QColor(0x8f, 0x9b, 0xa8));
    p.drawRoundedRect(QRectF(1.5, 6.5, 13, 6), 1.5, 1.5);
    p.setBrush(kPaper);
    p.drawRect(QRectF(4.5, 10.5, 7, 4));
    p.fillRect(QRectF(12, 8, 1.5, 1.5), kGreen);
}

// ---- the icons ----

std::vector<Icon> buttonIcons()
{
    return {
        {"about",
         [](QPainter& p) {
             p.setPen(pen(kBlue.darker(140)));
             p.setBrush(kBlue);
             p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
             p.setPen(Qt::NoPen);
             p.setBrush(Qt::white);
             p.drawEllipse(QPointF(8, 4.8), 1.2, 1.2);
             p.drawRect(QRectF(7, 7, 2, 5.5));
         }},
        {"actcancel", [](QPainter& p) { cross(p, QPointF(8, 8), 5, 3, kRed); }},
        {"actdel1",
         [](QPainter& p) {
             p.setPen(pen(kOutline));
             p.setBrush(QColor(0xb8, 0xc4, 0xd0));
             p.drawRect(QRectF(3.5, 4.5, 9, 10));
             p.drawRect(QRectF(2.5, 2.5, 11, 2));
             p.drawRect(QRectF(6.5, 1.0, 3, 1.5));
             for (qreal x : {6.0, 8.0, 10.0})
                 p.drawLine(QPointF(x, 6.5), QPointF(x, 12.5));
         }},
        {"actdeltable", [](QPainter& p) { table(p); badgeCross(p); }},
        {"actnew1", [](QPainter& p) { page(p); badgePlus(p); }},
        {"actsave", [](QPainter& p) { floppy(p, kBlue); }},
        {"actsave1", [](QPainter& p) { floppy(p, kGreen); }},
        {"addfield1", [](QPainter& p) { field(p); badgePlus(p); }},
        {"addfolder1", [](QPainter& p) { folder(p); badgePlus(p); }},
        {"addtable", [](QPainter& p) { table(p); badgePlus(p); }},
        {"clear",
         [](QPainter& p) {
             p.save();
             p.translate(8, 8);
             p.rotate(-45);
             p.setPen(pen(kOutline));
             p.setBrush(QColor(0xf4, 0x9a, 0xb0));
             p.drawRect(QRectF(-3, -6.5, 6, 8));
             p.setBrush(kPaper);
             p.drawRect(QRectF(-3, 1.5, 6, 4));
             p.restore();
             p.setPen(pen(kGrid));
             p.drawLine(QPointF(8, 14.5), QPointF(15, 14.5));
         }},
        {"closedfolder", [](QPainter& p) { folder(p); }},
        {"closelist", [](QPainter& p) { listLines(p); badgeCross(p); }},
        {"delfield1", [](QPainter& p) { field(p); badgeCross(p); }},
        {"delfolder1", [](QPainter& p) { folder(p); badgeCross(p); }},
        {"down1", [](QPainter& p) { arrow(p, 180); }},
        {"down_end", [](QPainter& p) { arrowToBar(p, 180); }},
        {"export",
         [](QPainter& p) {
             p.setPen(pen(kGrid));
             p.setBrush(kPaper);
             p.drawRect(QRectF(1.5, 3.5, 9, 10));
             p.save();
             p.scale(0.75, 0.75);
             p.translate(6, 3);
             arrow(p, 90);
             p.restore();
         }},
        {"field1", [](QPainter& p) { field(p); }},
        {"hint",
         [](QPainter& p) {
             QPainterPath bubble;
             bubble.addRoundedRect(QRectF(1.5, 2.5, 13, 8.5), 3, 3);
             QPolygonF tail;
             tail << QPointF(4, 10.5) << QPointF(3.5, 14.5) << QPointF(8, 10.5);
             bubble.addPolygon(tail);
             bubble.setFillRule(Qt::WindingFill);
             p.setPen(pen(kFolderEdge));
             p.setBrush(QColor(0xff, 0xf1, 0xa8));
             p.drawPath(bubble.simplified());
             p.setPen(pen(kFolderEdge, 1.2));
             p.drawLine(QPointF(4.5, 5.5), QPointF(11.5, 5.5));
             p.drawLine(QPointF(4.5, 8.0), QPointF(9.5, 8.0));
         }},
        {"minus",
         [](QPainter& p) {
             p.setPen(pen(kRed.darker(140)));
             p.setBrush(kRed);
             p.drawRoundedRect(QRectF(1.5, 6, 13, 4), 1, 1);
         }},
        {"node_branch_close", [](QPainter& p) { triangle(p, false); }},
        {"node_branch_open", [](QPainter& p) { triangle(p, true); }},
        {"openlist", [](QPainter& p) { listLines(p); badgeArrow(p); }},
        {"plus",
         [](QPainter& p) {
             QPainterPath shape;
             shape.addRect(QRectF(1.5, 6, 13, 4));
             shape.addRect(QRectF(6, 1.5, 4, 13));
             shape.setFillRule(Qt::WindingFill);
             p.setPen(pen(kGreen.darker(140)));
             p.setBrush(kGreen);
             p.drawPath(shape.simplified());
         }},
        {"preview", [](QPainter& p) { page(p, QRectF(1.5, 1.5, 10, 13)); magnifier(p, QPointF(9, 9), 3.2); }},
        {"print", [](QPainter& p) { printer(p); }},
        {"search2", [](QPainter& p) { magnifier(p, QPointF(6.5, 6.5), 4.5); }},
        {"settings", [](QPainter& p) { gear(p); }},
        {"table-item-edit", [](QPainter& p) { table(p); pencil(p); }},
        {"table1", [](QPainter& p) { table(p); }},
        {"up1", [](QPainter& p) { arrow(p, 0); }},
        {"up_end", [](QPainter& p) { arrowToBar(p, 0); }},
        // Glyphs for tool buttons still to come.
        {"openedfolder", [](QPainter& p) { folder(p, true); }},
        {"refresh",
         [](QPainter& p) {
             p.setPen(pen(kGreen, 2.2));
             p.setBrush(Qt::NoBrush);
             p.drawArc(QRectF(2.5, 2.5, 11, 11), 60 * 16, 280 * 16);
             QPolygonF head;
             head << QPointF(9.5, 0.5) << QPointF(13.5, 3.5) << QPointF(9.0, 6.0);
             p.setPen(Qt::NoPen);
             p.setBrush(kGreen);
             p.drawPolygon(head);
         }},
        {"copy",
         [](QPainter& p) {
             page(p, QRectF(1.5, 1.5, 8, 10));
             page(p, QRectF(6.5, 4.5, 8, 10));
         }},
        {"filter",
         [](QPainter& p) {
             QPolygonF funnel;
             funnel << QPointF(1.5, 2.5) << QPointF(14.5, 2.5) << QPointF(9.5, 8.5) << QPointF(9.5, 14.0)
                    << QPointF(6.5, 12.5) << QPointF(6.5, 8.5);
             p.setPen(pen(kOutline));
             p.setBrush(kBlue.lighter(140));
             p.drawPolygon(funnel);
         }},
        {"check",
         [](QPainter& p) {
             p.setPen(pen(kGreen, 3));
             p.drawLine(QPointF(2.5, 8.5), QPointF(6.5, 12.5));
             p.drawLine(QPointF(6.5, 12.5), QPointF(13.5, 3.5));
         }},
        {"close",
         [](QPainter& p) {
             p.setPen(pen(kGrid));
             p.setBrush(kPaper);
             p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
             cross(p, QPointF(8, 8), 3.5, 2, kGrid.darker(130));
         }},
        {"left1", [](QPainter& p) { arrow(p, 270); }},
        {"right1", [](QPainter& p) { arrow(p, 90); }},
        {"key",
         [](QPainter& p) {
             p.setPen(pen(kFolderEdge, 1.2));
             p.setBrush(kFolder);
             p.drawEllipse(QPointF(4.5, 8), 3.5, 3.5);
             p.drawRect(QRectF(7.5, 7, 7, 2));
             p.drawRect(QRectF(11.5, 9, 1.5, 2.5));
             p.drawRect(QRectF(13.5, 9, 1.0, 2.0));
             p.setBrush(kPaper);
             p.drawEllipse(QPointF(3.8, 8), 1.2, 1.2);
         }},
        {"lock",
         [](QPainter& p) {
             p.setPen(pen(kGrid, 2));
             p.setBrush(Qt::NoBrush);
             p.drawArc(QRectF(4.5, 1.5, 7, 9), 0, 180 * 16);
             p.drawLine(QPointF(4.5, 6), QPointF(4.5, 8));
             p.drawLine(QPointF(11.5, 6), QPointF(11.5, 8));
             p.setPen(pen(kFolderEdge));
             p.setBrush(kFolder);
             p.drawRoundedRect(QRectF(2.5, 7.5, 11, 7), 1, 1);
             p.fillRect(QRectF(7.3, 9.5, 1.4, 3), kFolderEdge);
         }},
    };
}

// The colour swatches of the print preview's colour choice.
void colorSwatches(QPainter& p)
{
    const QColor colours[] = {kRed, kGreen, kBlue, kFolder};
    for (int i = 0; i < 4; ++i) {
        p.setPen(pen(kOutline));
        p.setBrush(colours[i]);
        p.drawRect(QRectF(1.5 + (i % 2) * 7, 1.5 + (i / 2) * 7, 6, 6));
    }
}

bool savePng(const QString& path, const Draw& draw)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter);
    }
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "icongen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// Writes a file only when its text changed, so that later steps rebuild only
// when something did.
bool writeText(const QString& path, const QByteArray& text)
{
    QFile old(path);
    if (old.open(QIODevice::ReadOnly) && old.readAll() == text)
        return true;
    old.close();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        std::fprintf(stderr, "icongen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

QByteArray qrc(const char* prefix, const QStringList& files, const QString& folder)
{
    QByteArray text = "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"";
    text += prefix;
    text += "\">\n";
    for (const QString& f : files) {
        text += "  <file alias=\"" + QFileInfo(f).fileName().toUtf8() + "\">";
        text += QDir(folder).relativeFilePath(f).toUtf8() + "</file>\n";
    }
    text += "</qresource>\n</RCC>\n";
    return text;
}

int drawAll(const QString& folder)
{
    const QString buttons = folder + "/buttons";
    if (!QDir().mkpath(buttons))
        return 1;
    QStringList files;
    for (const Icon& icon : buttonIcons()) {
        const QString path = buttons + "/" + icon.name + ".png";
        if (!savePng(path, icon.draw))
            return 1;
        files << path;
    }
    const QString color = folder + "/color.png";
    if (!savePng(color, colorSwatches))
        return 1;
    if (!writeText(folder + "/buttons.qrc", qrc("/buttons", files, folder))
        || !writeText(folder + "/res_print.qrc", qrc("/", {color}, folder)))
        return 1;
    return 0;
}

int embed(int argc, char** argv)
{
    QByteArray text = "// Generated by icongen from the binary resource files; do not edit.\n";
    for (int i = 3; i + 1 < argc; i += 2) {
        QFile in(QString::fromLocal8Bit(argv[i + 1]));
        if (!in.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "icongen: cannot read %s\n", argv[i + 1]);
            return 1;
        }
        const QByteArray data = in.readAll();
        const QByteArray symbol(argv[i]);
        text += "extern const unsigned char " + symbol + "[];\n";
        text += "alignas(16) const unsigned char " + symbol + "[] = {";
        for (int b = 0; b < data.size(); ++b) {
            text += b % 16 ? " " : "\n    ";
            text += QByteArray::number(static_cast<unsigned char>(data[b])) + ",";
        }
        text += "\n};\n";
    }
    return writeText(QString::fromLocal8Bit(argv[2]), text) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const QByteArray mode = argc > 1 ? argv[1] : "";
    if (mode == "draw" && argc == 3)
        return drawAll(QString::fromLocal8Bit(argv[2]));
    if (mode == "embed" && argc >= 5 && argc % 2 == 1)
        return embed(argc, argv);
    std::fprintf(stderr, "usage: icongen draw <folder>\n"
                         "       icongen embed <out.cpp> <symbol> <file.rcc> [<symbol> <file.rcc>...]\n");
    return 2;
}
