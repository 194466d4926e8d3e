// Measuring markers: the two markers, their frames of copyable readings, the statistics of
// the points between them, and keeping the frames beside the markers when the axes move.

#include "qwttav.h"

#include "qwtlabelclick.h"
#include "qwttavscaledraw.h"

#include <QFormLayout>
#include <QFrame>
#include <qwt_plot_canvas.h>
#include <qwt_plot_marker.h>
#include <qwt_plot_picker.h>
#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>

#include <cmath>

namespace {

constexpr int kFrameGap = 10; // pixels between a marker and its frame

// Where a frame of frameSize starts along one coordinate of a canvas of that extent: beside the
// point at pos in the first half, on its far side in the second, so it stays on the canvas.
int besidePoint(int pos, int extent, int frameSize)
{
    // With an extent of 400 and a frame of 100, a point at 150 puts the frame at 160, and a point
    // at 300 puts it at 190, so that it ends 10 pixels before the point.
    return extent / 2 >= pos ? pos + kFrameGap : pos - (frameSize + kFrameGap);
}

// First index whose time is >= t (or > t with after), by bisection on ordered times and by a
// walk otherwise.
int firstIndex(const tavSeries<double> &times, double t, bool after)
{
    // Without after, a point exactly at t is found; with it, that point is passed over.
    // setMeasPoint uses one form for each end, so points on both markers count.
    const int n = times.size();
    if (!times.isNonDecreasing()) {
        // Bisection would give arbitrary results where the times go back, so the first match in
        // storage order is taken.
        for (int i = 0; i < n; ++i) {
            if (after ? times.at(i) > t : times.at(i) >= t)
                return i;
        }
        return n;
    }
    return after ? times.upperBound(t, 0, n) : times.lowerBound(t, 0, n);
}

} // namespace

QwtLabelClick *QwtTAV::newLabel(QWidget *parent)
{
    auto *label = new QwtLabelClick(QString(), parent);
    label->setCursor(Qt::PointingHandCursor);
    connect(label, SIGNAL(clicked()), this, SLOT(copyToClipboard()));
    return label;
}

// Builds both frames and both markers, all hidden. The other measuring methods use these pointers
// unchecked, so this must have run before them. The frames are children of the plot and the labels
// children of their frames, so Qt deletes them together.
void QwtTAV::buildFrames()
{
    xyFrame = new QFrame(this);
    xyFrame->setObjectName(QStringLiteral("xyFrame"));
    xyFrame->setAutoFillBackground(true);
    xyFrame->setFrameStyle(QFrame::Panel);
    auto *xyLayout = new QFormLayout(xyFrame);
    xLabel = newLabel(xyFrame);
    yLabel = newLabel(xyFrame);
    xyLayout->addRow(QStringLiteral("X:"), xLabel);
    xyLayout->addRow(QStringLiteral("Y:"), yLabel);
    xyFrame->hide();

    measFrame = new QFrame(this);
    measFrame->setObjectName(QStringLiteral("measFrame"));
    measFrame->setAutoFillBackground(true);
    measFrame->setFrameStyle(QFrame::Panel);
    auto *layout = new QFormLayout(measFrame);
    x1Label = newLabel(measFrame);
    y1Label = newLabel(measFrame);
    x2Label = newLabel(measFrame);
    y2Label = newLabel(measFrame);
    dxLabel = newLabel(measFrame);
    dyLabel = newLabel(measFrame);
    meanLabel = newLabel(measFrame);
    sdLabel = newLabel(measFrame);
    countLabel = newLabel(measFrame);
    layout->addRow(QStringLiteral("X1:"), x1Label);
    layout->addRow(QStringLiteral("Y1:"), y1Label);
    layout->addRow(QStringLiteral("X2:"), x2Label);
    layout->addRow(QStringLiteral("Y2:"), y2Label);
    // An empty label makes a blank row between the groups of readings.
    layout->addRow(new QLabel(measFrame));
    layout->addRow(QStringLiteral("ΔX:"), dxLabel);
    layout->addRow(QStringLiteral("ΔY:"), dyLabel);
    layout->addRow(new QLabel(measFrame));
    layout->addRow(QStringLiteral("<b>") + tr("Среднее:") + QStringLiteral("</b>"), meanLabel);
    layout->addRow(QStringLiteral("<b>") + tr("СКО:") + QStringLiteral("</b>"), sdLabel);
    layout->addRow(QStringLiteral("<b>") + tr("Точек:") + QStringLiteral("</b>"), countLabel);
    measFrame->hide();

    const QList<QPair<QwtLabelClick *, const char *>> names = {
        {xLabel, "xLabel"},   {yLabel, "yLabel"},        {x1Label, "x1Label"},
        {y1Label, "y1Label"}, {x2Label, "x2Label"},      {y2Label, "y2Label"},
        {dxLabel, "dxLabel"}, {dyLabel, "dyLabel"},      {meanLabel, "meanLabel"},
        {sdLabel, "sdLabel"}, {countLabel, "countLabel"}};
    for (const auto &n : names)
        n.first->setObjectName(QLatin1String(n.second));

    for (QwtPlotMarker **marker : {&measMarker1, &measMarker2}) {
        *marker = new QwtPlotMarker;
        (*marker)->setLineStyle(QwtPlotMarker::Cross);
        (*marker)->setLinePen(measPen);
        (*marker)->setValue(0.0, 0.0);
        (*marker)->hide();
        (*marker)->attach(this);
    }
}

void QwtTAV::setLabel(QwtLabelClick *label, const QString &text)
{
    label->setText(text);
    label->setStyleSheet(QString()); // a new reading is no longer marked as copied
}

// Hiding marker 1 is what starts a new measurement: setMeasPoint reads from its visibility whether
// the next pick is the first.
void QwtTAV::clearMeasure()
{
    measMarker1->setValue(0.0, 0.0);
    measMarker1->hide();
    measMarker2->setValue(0.0, 0.0);
    measMarker2->hide();
    measFrame->hide();
    xyFrame->hide();
}

void QwtTAV::placeFrame(QFrame *frame, QPoint pixel)
{
    const QRect c = canvas()->geometry();
    // The pixel counts from the canvas, but the frame is a child of the plot, so the width of the
    // left axis is added.
    const int x = pixel.x() + axisWidget(QwtPlot::yLeft)->width();
    // The frame's own size decides its place, so callers run adjustSize after changing the texts
    // and before coming here.
    frame->move(besidePoint(x, c.width(), frame->width()),
                besidePoint(pixel.y(), c.height(), frame->height()));
    frame->show();
}

void QwtTAV::addMeasPointFirst(const QPointF &p, QPoint pixel)
{
    setLabel(xLabel, getXText(p.x()));
    setLabel(yLabel, getYText(p.y()));
    xyFrame->adjustSize();
    placeFrame(xyFrame, pixel);
}

// Takes one pick. The first places marker 1 and its frame; each later one places or moves a
// marker, then fills in the statistics between the two.
void QwtTAV::setMeasPoint(QPointF p)
{
    const _ch *c = mainChannel();
    if (!c)
        return;

    if (measMarker1->isVisible()) {
        // Marker 1 stays the left one, so x1 <= x2 holds below. With markers at 10 and 20, a pick
        // at 15 moves marker 2 to 15, while a pick at 5 moves marker 2 to 10 and marker 1 to 5;
        // the mark at 20 is given up either way.
        if (measMarker1->xValue() > p.x()) {
            // Marker 2 must take over the old place of marker 1 before that is overwritten.
            measMarker2->setValue(measMarker1->value());
            measMarker1->setValue(p);
            // The first frame describes marker 1 wherever it went.
            setLabel(xLabel, getXText(p.x()));
            setLabel(yLabel, getYText(p.y()));
            xyFrame->adjustSize();
        } else {
            measMarker2->setValue(p);
        }
        measMarker2->show();
    } else {
        measMarker1->setValue(p);
        measMarker1->show();
        addMeasPointFirst(p, measPicker->trackerPosition());
    }
    // After the first pick there is no interval yet, so only the coordinate frame is shown.
    if (!measMarker1->isVisible() || !measMarker2->isVisible())
        return;

    const double x1 = measMarker1->xValue(), y1 = measMarker1->yValue();
    const double x2 = measMarker2->xValue(), y2 = measMarker2->yValue();
    const double step = axisStepSize(QwtPlot::xBottom);
    const int decimals = getPrecision();
    QString x1Text, x2Text, dxText;
    switch (getChModeX(-1, 255)) {
    case Relative: {
        // Decided once from the later time, so both texts have the same form.
        const bool withDay = tavTimeText::pastFirstDay(qMax(x1, x2));
        x1Text = tavTimeText::relative(x1, step, withDay);
        x2Text = tavTimeText::relative(x2, step, withDay);
        dxText = tavTimeText::span(x2 - x1, step);
        break;
    }
    case Absolute: {
        const QDateTime start = getStartDateTime(-1);
        // One current time serves both checks, and a date needed by either marker is shown for
        // both.
        const QDateTime now = QDateTime::currentDateTime();
        const bool withDate = tavTimeText::needsDate(tavTimeText::moment(start, x1), now) ||
                              tavTimeText::needsDate(tavTimeText::moment(start, x2), now);
        x1Text = tavTimeText::absolute(start, x1, step, withDate);
        x2Text = tavTimeText::absolute(start, x2, step, withDate);
        dxText = tavTimeText::span(x2 - x1, step);
        break;
    }
    default:
        x1Text = QString::number(x1, 'f', 1);
        x2Text = QString::number(x2, 'f', 1);
        dxText = QString::number(x2 - x1, 'f', 1);
        break;
    }
    setLabel(x1Label, x1Text);
    setLabel(y1Label, getYText(y1));
    setLabel(x2Label, x2Text);
    setLabel(y2Label, getYText(y2));
    setLabel(dxLabel, dxText);
    setLabel(dyLabel, QString::number(y2 - y1, 'f', decimals + 1));

    const bool diff = hasDiff(*c);
    // Values and times must come from the same pair of series, because the indexes found in the
    // times are used on the values. A linked channel is measured by its differences.
    const tavSeries<double> &values = diff ? c->diffValues : c->values;
    const tavSeries<double> &times = diff ? c->diffTimes : c->times;
    // The range runs from first up to but not including end. With times 0, 1, 2, 3 and markers at
    // 1 and 2, first is 1 and end is 3, so two points count.
    const int first = firstIndex(times, x1, false);
    const int end = qMax(first, firstIndex(times, x2, true));
    const int count = end - first;
    setLabel(countLabel, QString::number(count));
    // Too few points for a figure say so, rather than leaving an earlier measurement's.
    const QString tooFew = tr("недостаточно точек");
    double mean = 0.0;
    if (count > 0) {
        for (int i = first; i < end; ++i)
            mean += values.at(i);
        mean /= count;
        setLabel(meanLabel, QString::number(mean, 'f', decimals + 1));
    } else {
        setLabel(meanLabel, tooFew);
    }
    // The sample deviation divides by count - 1 and so needs two points. Values 1, 2, 3 have mean
    // 2 and squares summing to 2, which gives 1.
    if (count > 1) {
        double squares = 0.0;
        for (int i = first; i < end; ++i)
            squares += (mean - values.at(i)) * (mean - values.at(i));
        setLabel(sdLabel, QString::number(std::sqrt(squares / (count - 1)), 'f', decimals + 2));
    } else {
        setLabel(sdLabel, tooFew);
    }

    // The order matters: the new texts settle the size, the size settles the place, and only then
    // can an overlap with the first frame be seen.
    measFrame->adjustSize();
    placeFrame(measFrame, measPicker->trackerPosition());
    keepFramesApart();
    if (getChMode() != Measure)
        setChMode(Measure, -1, 255);
}

// The first marker's frame moves out from under the statistics frame: to another corner of
// its marker, else beside the statistics frame; both stay readable.
void QwtTAV::keepFramesApart()
{
    // isVisibleTo asks whether a frame would show with the plot, so the check also works while the
    // plot itself is hidden.
    if (!xyFrame->isVisibleTo(this) || !measFrame->isVisibleTo(this) || !measMarker1->isVisible())
        return;
    const QRect stats = measFrame->geometry();
    if (!xyFrame->geometry().intersects(stats))
        return;
    // The marker's canvas position is turned into plot coordinates, the ones that the frame
    // geometry uses.
    const QPoint m(int(transform(QwtPlot::xBottom, measMarker1->xValue())) +
                       axisWidget(QwtPlot::yLeft)->width(),
                   int(transform(QwtPlot::yLeft, measMarker1->yValue())));
    const QSize s = xyFrame->size();
    const int left = m.x() - kFrameGap - s.width();
    const int right = m.x() + kFrameGap;
    const int above = m.y() - kFrameGap - s.height();
    const int below = m.y() + kFrameGap;
    // Tried in order of preference: the four corners around the marker, then left of, right of,
    // above and below the statistics frame. QRect::right() and bottom() name the last pixel
    // inside, hence the + 1.
    const QPoint candidates[] = {
        {right, below},
        {left, below},
        {right, above},
        {left, above},
        {stats.left() - kFrameGap - s.width(), stats.top()},
        {stats.right() + 1 + kFrameGap, stats.top()},
        {stats.left(), stats.top() - kFrameGap - s.height()},
        {stats.left(), stats.bottom() + 1 + kFrameGap},
    };
    for (const QPoint &p : candidates) {
        const QRect r(p, s);
        // A place counts only if the whole frame fits in the plot and clears the statistics.
        if (rect().contains(r) && !r.intersects(stats)) {
            xyFrame->move(p);
            return;
        }
    }
    xyFrame->raise(); // no room anywhere: the marker's own coordinates stay on top
}

// Moves the frames sideways after their markers when the bottom axis changes; their height on the
// plot is kept unless they then overlap.
void QwtTAV::followX()
{
    const QwtScaleDiv &div = axisScaleDiv(QwtPlot::xBottom);
    const double range = div.range();
    // An empty scale would mean dividing by zero below.
    if (range == 0.0)
        return;
    const int width = canvas()->geometry().width();
    auto follow = [&](QwtPlotMarker *marker, QFrame *frame) {
        if (!marker->isVisible())
            return;
        // On a scale from 0 to 100 and a canvas 500 wide, a marker at 25 lies at pixel 125, plus
        // the axis width. On an inverted scale both factors are negative, so the result still
        // holds.
        const int x = int((marker->xValue() - div.lowerBound()) * (width / range)) +
                      axisWidget(QwtPlot::yLeft)->width();
        frame->move(besidePoint(x, width, frame->width()), frame->y());
    };
    follow(measMarker2, measFrame);
    follow(measMarker1, xyFrame);
    // Run after both frames have moved, since each move can bring them together.
    keepFramesApart();
}

void QwtTAV::followY()
{
    const QwtScaleDiv &div = axisScaleDiv(QwtPlot::yLeft);
    const double range = div.range();
    if (range == 0.0)
        return;
    const int height = canvas()->geometry().height();
    auto follow = [&](QwtPlotMarker *marker, QFrame *frame) {
        if (!marker->isVisible())
            return;
        // Pixels count downwards, so the distance is taken from the upper bound. On a scale from 0
        // to 10 and a height of 200, a marker at 7.5 lies at pixel 50.
        const int y = int((div.upperBound() - marker->yValue()) * (height / range));
        // Only the height changes here; the sideways place is left to followX.
        frame->move(frame->x(), besidePoint(y, height, frame->height()));
    };
    follow(measMarker2, measFrame);
    follow(measMarker1, xyFrame);
    keepFramesApart();
}
