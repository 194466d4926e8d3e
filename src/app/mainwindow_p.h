#ifndef MAINWINDOW_P_H
#define MAINWINDOW_P_H

// What the files of MainWindow share: table layout, sizes and the cell helpers.

#include <QBrush>
#include <QColor>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QString>
#include <QTableWidget>
#include <QTableWidgetItem>

#include <qglobal.h>

// A channel number that names no channel (no difference reference).
constexpr uchar kNoChannel = 255;

// Both tables: row 0 is the header, column 0 the show box or swatch, column 6 the marker.
constexpr int kTableColumns = 7;
constexpr int kColShow = 0;
constexpr int kColMarker = 6;
// Instrument table columns.
constexpr int kDevColName = 1;
constexpr int kDevColNumber = 2;
constexpr int kDevColValue = 3;
constexpr int kDevColDim = 4;
constexpr int kDevColCh = 5;
// Channel table columns.
constexpr int kChColValue = 1;
constexpr int kChColDim = 2;
constexpr int kChColDX = 3;
constexpr int kChColDY = 4;
constexpr int kChColDiff = 5;

constexpr int kSwatchSize = 16;

inline QTableWidgetItem *newCentredItem()
{
    auto *item = new QTableWidgetItem;
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

// The item of a cell below the header row; one is made when the row exists without it, so that
// a handler never writes through a missing item. nullptr outside the table.
inline QTableWidgetItem *cellItem(QTableWidget *table, int row, int col)
{
    if (row < 1 || row >= table->rowCount() || col < 0 || col >= table->columnCount())
        return nullptr;
    QTableWidgetItem *item = table->item(row, col);
    if (!item) {
        item = newCentredItem();
        table->setItem(row, col, item);
    }
    return item;
}

// Cell writes that change nothing are left out: each would still tell the view to repaint.
inline void setCell(QTableWidget *table, int row, int col, const QString &text)
{
    QTableWidgetItem *item = cellItem(table, row, col);
    if (item && item->text() != text)
        item->setText(text);
}

inline void setCellBrush(QTableWidget *table, int row, int col, const QBrush &brush)
{
    QTableWidgetItem *item = cellItem(table, row, col);
    if (item && item->foreground() != brush)
        item->setForeground(brush);
}

inline void setCellBackground(QTableWidget *table, int row, int col, const QBrush &brush)
{
    QTableWidgetItem *item = cellItem(table, row, col);
    if (item && item->background() != brush)
        item->setBackground(brush);
}

// A channel's colour square with a white outline; transparent when the channel is hidden.
inline QPixmap channelSwatch(bool shown, const QColor &color)
{
    QPixmap pixmap(kSwatchSize, kSwatchSize);
    pixmap.fill(Qt::transparent);
    if (shown) {
        QPainter painter(&pixmap);
        painter.setPen(QPen(QBrush(Qt::white), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(color);
        painter.drawRect(0, 0, kSwatchSize - 1, kSwatchSize - 1);
    }
    return pixmap;
}

#endif // MAINWINDOW_P_H
