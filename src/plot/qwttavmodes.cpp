// View modes and mouse handling: the pickers, the mode switch, panning, the rubber-band and
// wheel zoom, the tracker texts and copying a label's text.

#include "qwttav.h"
#include "qwttav_p.h"

#include "qwtlabelclick.h"
#include "qwttavplotpickerwheele.h"
#include "qwttavqwtplotpicker.h"
#include "qwttavscaledraw.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QMouseEvent>
#include <qwt_picker_machine.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_marker.h>
#include <qwt_plot_zoomer.h>

#include <cmath>

namespace {

using qwttav::kNoChannel;
constexpr int kPanStartPixels = 10; // a right drag beyond this enters Shift
// Both limits are checked per axis. A movement of exactly 10 pixels is neither a pan nor a click.
constexpr int kClickPixels = 9;     // a release within this of its press is a click
// Both last rows must match the tables of buildScaleTables(): X has 19 rows ending at 108000
// seconds, Y has 30 rows ending at a step of 2000.
constexpr int kLastRowX = 18;
constexpr int kLastRowY = 29;

// A picker of one view mode: on the canvas, in plot coordinates, with no tracker text of its
// own (the always-on tracker shows the position).
QwtPlotPicker *modePicker(QWidget *canvas, const char *name, QwtPicker::RubberBand band,
                          QwtPickerMachine *machine)
{
    auto *picker =
        new QwtPlotPicker(QwtPlot::xBottom, QwtPlot::yLeft, band, QwtPicker::AlwaysOff, canvas);
    picker->setObjectName(QLatin1String(name));
    // The picker takes ownership of the machine, so each picker needs a new one.
    picker->setStateMachine(machine);
    return picker;
}

} // namespace

void QwtTAV::buildPickers()
{
    QWidget *c = canvas();

    clickPicker =
        modePicker(c, "clickPicker", QwtPicker::CrossRubberBand, new QwtPickerClickPointMachine);
    connect(clickPicker, qOverload<const QPointF &>(&QwtPlotPicker::selected), this,
            &QwtTAV::clickPicked);

    measPicker =
        modePicker(c, "measPicker", QwtPicker::CrossRubberBand, new QwtPickerDragPointMachine);
    measPicker->setRubberBandPen(measPen);
    measPicker->setEnabled(false);
    connect(measPicker, SIGNAL(selected(QPointF)), this, SLOT(setMeasPoint(QPointF)));

    zoomer = new QwtPlotZoomer(c, true);
    zoomer->setObjectName(QStringLiteral("zoomer"));
    zoomer->setRubberBandPen(measPen);
    zoomer->setTrackerMode(QwtPicker::AlwaysOff);
    zoomer->setEnabled(false);
    connect(zoomer, SIGNAL(zoomed(QRectF)), this, SLOT(setZoomScale(QRectF)));

    scrollPicker =
        modePicker(c, "scrollPicker", QwtPicker::NoRubberBand, new QwtPickerTrackerMachine);
    scrollPicker->setEnabled(false);
    connect(scrollPicker, SIGNAL(moved(QPointF)), this, SLOT(scrollCanvas(QPointF)));

    limitPicker =
        modePicker(c, "limitPicker", QwtPicker::HLineRubberBand, new QwtPickerDragPointMachine);
    limitPicker->setRubberBandPen(limitPen);
    limitPicker->setEnabled(false);
    connect(limitPicker, qOverload<const QPointF &>(&QwtPlotPicker::selected), this,
            &QwtTAV::limitPicked);

    // Unlike the mode pickers, the tracker and the wheel picker stay enabled in every mode;
    // setChMode() never touches them.
    trackPicker = new QwtTavQwtPlotPicker(QwtPlot::xBottom, QwtPlot::yLeft, QwtPicker::NoRubberBand,
                                          QwtPicker::AlwaysOn, this);
    trackPicker->setObjectName(QStringLiteral("trackPicker"));
    trackPicker->setStateMachine(new QwtPickerTrackerMachine);
    // The last cursor position in plot coordinates is kept as a dynamic property, because the pan,
    // release and wheel handlers get only pixels or a direction. Before the first move it reads as
    // (0, 0).
    connect(trackPicker, qOverload<const QPointF &>(&QwtPlotPicker::moved), this,
            [this](const QPointF &p) { trackPicker->setProperty("pos", p); });

    wheelPicker = new QwtTavPlotPickerWheele(c);
    wheelPicker->setObjectName(QStringLiteral("wheelPicker"));
    connect(wheelPicker, &QwtTavPlotPickerWheele::zoomed, this, &QwtTAV::wheelTurned);
}

// ---- modes ----

void QwtTAV::setChMode(TmcMode mode, int qwtIndex, uchar ch)
{
    // These receive the device and channel actually found, so the calls and signals below name
    // them even when the caller passed -1 and kNoChannel.
    int key = -1, c = -1;
    _ch *rec = findCh(qwtIndex, ch, &key, &c);
    if (!rec)
        return;

    // Disabled first and enabled anew, so that the mode's pickers see the canvas' events
    // before the tracker does: panning relies on that order.
    clickPicker->setEnabled(false);
    zoomer->setEnabled(false);
    measPicker->setEnabled(false);
    scrollPicker->setEnabled(false);
    limitPicker->setEnabled(false);

    switch (mode) {
    case Auto:
    case Tracking:
        clickPicker->setEnabled(true);
        // Zoom and the wheel may have left other rows in the view; the channel's own rows come
        // back here.
        axisScaleX = rec->scaleX;
        axisScaleY = rec->scaleY;
        calcPrecision(rec->scaleY, key, uchar(c));
        clearMeasure();
        break;
    case Zoom:
        zoomer->setEnabled(true);
        break;
    case Measure:
        measPicker->setEnabled(true);
        break;
    case Shift:
        // The two pickers can share the canvas: scrollCanvas() pans only while the right button
        // alone is held, and the drag machine selects with the left.
        scrollPicker->setEnabled(true);
        measPicker->setEnabled(true);
        break;
    case Limits: {
        limitPicker->setEnabled(true);
        _dev *d = findDev(key);
        if (d->limitUp)
            d->limitUp->hide();
        if (d->limitDown)
            d->limitDown->hide();
        break;
    }
    default:
        break;
    }

    rec = findCh(key, uchar(c));
    // The mode is stored before the signals and applyScale(), since applyScale() reads it to
    // decide whether the axes follow the data.
    rec->mode = mode;
    emit onChange(key);
    emit onChModeChange(key, uchar(c), mode);
    applyScale();
}

// Without a channel the answer is Auto, so a caller that must tell the two apart has to check
// mainChannel() as well.
QwtTAV::TmcMode QwtTAV::getChMode(int qwtIndex, uchar ch) const
{
    const _ch *c = findCh(qwtIndex, ch);
    return c ? TmcMode(c->mode) : Auto;
}

QString QwtTAV::getChModeLabel(int qwtIndex, uchar ch) const
{
    const _ch *c = findCh(qwtIndex, ch);
    if (!c)
        return QStringLiteral("-");
    switch (c->mode) {
    case Auto:
        return tr("АВТО");
    case Tracking:
        return tr("СЛЕЖЕНИЕ");
    case Zoom:
        return tr("УВЕЛИЧЕНИЕ");
    case Measure:
        return tr("ИЗМЕРЕНИЕ");
    case Shift:
        return tr("СДВИГ");
    case Limits:
        return tr("ПРЕДЕЛЫ");
    default:
        return QStringLiteral("-");
    }
}

void QwtTAV::changeMode(int mode)
{
    setChMode(TmcMode(mode), -1, kNoChannel);
}

// ---- texts of a plot position ----

QString QwtTAV::getXText(double x) const
{
    // The step decides how fine the time text is: seconds appear below a step of 60, milliseconds
    // below 1.
    const double step = axisStepSize(QwtPlot::xBottom);
    switch (getChModeX(-1, kNoChannel)) {
    case Relative:
        return tavTimeText::relativeAt(x, step);
    case Absolute:
        return tavTimeText::absoluteAt(getStartDateTime(-1), x, step);
    default:
        return QString::number(x, 'f', 1);
    }
}

QString QwtTAV::getYText(double y) const
{
    // One decimal more than the axis labels: at a step of 0.05 the precision is 2 and the tracker
    // shows 3 decimals.
    return QString::number(y, 'f', getPrecision() + 1);
}

// ---- gestures ----

void QwtTAV::clickPicked(const QPointF &p)
{
    if (!mainChannel())
        return; // nothing to measure on
    // Entering Measure neither clears the markers nor refits the axes, so p, picked before the
    // switch, still fits the view.
    if (getChMode() != Measure)
        setChMode(Measure, -1, kNoChannel);
    measMarker1->setValue(p);
    measMarker1->show();
    addMeasPointFirst(p, clickPicker->trackerPosition());
}

void QwtTAV::mousePressEvent(QMouseEvent *e)
{
    // Qt passes a double click on to this handler with a different event type; it leaves pressPos
    // alone.
    if (e->type() == QEvent::MouseButtonPress)
        pressPos = e->pos();
}

void QwtTAV::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint pos = e->pos();
    const bool far = std::abs(pressPos.x() - pos.x()) > kPanStartPixels ||
                     std::abs(pressPos.y() - pos.y()) > kPanStartPixels;
    // The comparison is exact, so a drag with a second button held does not pan. During a pan this
    // runs again on each move: scrollCanvas() has already shifted the axes, the tracker has then
    // stored the position on the shifted axes, and that position becomes the next anchor.
    if (far && e->buttons() == Qt::RightButton) {
        setChMode(Shift, -1, kNoChannel);
        scrollAnchor = trackPicker->property("pos").toPointF();
    }
}

void QwtTAV::mouseReleaseEvent(QMouseEvent *e)
{
    const QPoint pos = e->pos();
    if (std::abs(pressPos.x() - pos.x()) > kClickPixels ||
        std::abs(pressPos.y() - pos.y()) > kClickPixels)
        return; // the end of a drag

    // Left clicks in Auto and Tracking are absent here because clickPicker handles them. A drag
    // that returns to within 9 pixels of its press also gets this far.
    switch (getChMode()) {
    case Zoom:
        if (e->button() == Qt::LeftButton && mainChannel()) {
            setChMode(Measure, -1, kNoChannel);
            const QPointF p = trackPicker->property("pos").toPointF();
            measMarker1->setValue(p);
            measMarker1->show();
            addMeasPointFirst(p, trackPicker->trackerPosition());
        } else if (e->button() == Qt::RightButton) {
            setChMode(Tracking, -1, kNoChannel);
        }
        break;
    case Measure:
        if (e->button() != Qt::RightButton)
            break;
        // Leaving Measure takes two right clicks when a first point is shown: one clears the
        // measurement, the next finds no marker and returns to Tracking.
        if (measMarker1->isVisible()) {
            clearMeasure();
            replot();
        } else if (!measMarker2->isVisible()) {
            setChMode(Tracking, -1, kNoChannel);
        }
        break;
    case Shift:
        if (e->button() == Qt::RightButton)
            setChMode(Tracking, -1, kNoChannel);
        break;
    default:
        break;
    }
}

void QwtTAV::scrollCanvas(QPointF p)
{
    // The signal carries only a position, so the button state is asked for globally. Without a
    // right drag the anchor is marked unset by a negative x, which the first move of a drag
    // replaces with its own position.
    if (QGuiApplication::mouseButtons() != Qt::RightButton) {
        scrollAnchor = QPointF(-1.0, -1.0);
        return;
    }
    if (scrollAnchor.x() < 0.0) {
        scrollAnchor = p;
        return;
    }

    const QwtInterval x = axisInterval(QwtPlot::xBottom);
    const int seconds = scaleTableX.at(axisScaleX).seconds;
    // The view moves so that the anchor's value comes back under the cursor. With 100 to 200
    // shown, an anchor at 150 and the cursor at 160, the new range is 90 to 190 and the cursor
    // reads 150 again.
    double newMin = x.minValue() + (scrollAnchor.x() - p.x());
    double newMax = 0.0;
    if (newMin <= 0.0) {
        scrollAnchor.setX(scrollAnchor.x() + newMin);
        newMin = 0.0;
        // A row without a step ("Авто" before any fit) keeps the width it has.
        newMax = seconds > 0 ? double(divX * seconds) : x.width();
    } else {
        newMax = x.maxValue() + (scrollAnchor.x() - p.x());
    }
    setAxisScale(QwtPlot::xBottom, newMin, newMax, seconds);

    const QwtInterval y = axisInterval(QwtPlot::yLeft);
    // The value axis may move below zero; only time is held at zero or later.
    const double dy = scrollAnchor.y() - p.y();
    setAxisScale(QwtPlot::yLeft, y.minValue() + dy, y.maxValue() + dy,
                 scaleTableY.at(axisScaleY).step);
    replot();
}

void QwtTAV::setZoomScale(QRectF rect)
{
    const _ch *c = mainChannel();
    if (!c)
        return;
    if ((hasDiff(*c) ? c->diffValues : c->values).isEmpty())
        return;

    // A band starting before time zero loses that part but keeps its right edge: x of -5 and width
    // 25 give a start of 0 and a span of 20.
    const double x0 = qMax(rect.x(), 0.0);
    const double span = rect.x() + rect.width() - x0;
    int xi = -1;
    // Takes the first row whose divisions cover the span. If divX were 10, a span of 45 seconds
    // would need 4.5 per division and take the 5 second row.
    for (int i = 0; i < scaleTableX.size() && xi < 0; ++i) {
        if (double(scaleTableX.at(i).seconds) >= span / divX)
            xi = i;
    }
    // A band too wide for the table takes its last row; none has no step at all.
    if (xi < 0)
        xi = kLastRowX;
    if (scaleTableX.at(xi).seconds == 0)
        xi = 1;
    int yj = -1;
    // Starts at row 1 because row 0 has a step of 0 and would divide by it. The added 0.6 leaves
    // room for rounding the centre: if divY were 10, a height of 4 would give 21 at step 0.2 and 9
    // at step 0.5, so 0.5 is taken.
    for (int j = 1; j < scaleTableY.size() && yj < 0; ++j) {
        if (divY > std::round(rect.height() / scaleTableY.at(j).step + 0.6))
            yj = j;
    }
    if (yj < 0)
        yj = kLastRowY;
    // Only the view's rows change; the channel's own scaleX and scaleY stay for the return to
    // Tracking.
    axisScaleX = uchar(xi);
    axisScaleY = uchar(yj);
    const double xs = scaleTableX.at(xi).seconds;
    const double ys = scaleTableY.at(yj).step;

    // The centre is rounded to a multiple of the step to keep the divisions on round values: 3.3
    // at a step of 0.5 becomes 3.5.
    const double centre = std::round((rect.y() + rect.height() / 2.0) / ys) * ys;
    const double half = double(divY / 2) * ys;
    calcPrecision(axisScaleY, -1, kNoChannel);
    setAxisScale(QwtPlot::xBottom, x0, x0 + divX * xs, xs);
    setAxisScale(QwtPlot::yLeft, centre - half, centre + half, ys);
    // zoomCenter() reads this back when another row is chosen in Zoom, so the new window stays
    // around the same point.
    zoomer->setProperty("center", QPointF(x0 + divX * xs * 0.5, centre - half + divY * ys * 0.5));
    updLabelScale();
    updateLayout();
    replot();
    emit onChange(mainDev);
}

void QwtTAV::wheelTurned(bool zoomIN)
{
    int xi = axisScaleX;
    int yi = axisScaleY;
    // True moves to the next larger steps and so shows a wider range. Both axes move together; if
    // either is at its end, neither changes.
    if (zoomIN) {
        if (xi >= kLastRowX || yi >= kLastRowY)
            return;
        ++xi;
        ++yi;
    } else {
        if (xi <= 1 || yi <= 1)
            return; // the wheel never reaches "Авто"
        --xi;
        --yi;
    }

    const QPointF c = trackPicker->property("pos").toPointF();
    calcPrecision(uchar(yi), -1, kNoChannel);
    const int seconds = scaleTableX.at(xi).seconds;
    const int half = (divX * seconds) / 2;
    double start = c.x() - half;
    double end = c.x() + half;
    // A window reaching below zero is shifted, not cut: -20 to 80 becomes 0 to 100.
    if (start < 0.0) {
        end -= start;
        start = 0.0;
    }
    setAxisScale(QwtPlot::xBottom, start, end, seconds);
    const double step = scaleTableY.at(yi).step;
    const double yHalf = divY * step * 0.5;
    setAxisScale(QwtPlot::yLeft, c.y() - yHalf, c.y() + yHalf, step);
    zoomer->setProperty("center", QPointF((start + end) / 2.0, c.y()));

    const TmcMode mode = getChMode();
    if (mode == Auto || mode == Tracking) {
        // In these modes the row becomes the channel's own and the mode turns to Tracking. The
        // first call can refit axisScaleY through applyScale(), which is why the new Y row is held
        // in yi.
        setChScaleX(uchar(xi), -1, kNoChannel);
        setChScaleY(uchar(yi), -1, kNoChannel);
    } else {
        // In the other modes the channel keeps its own rows, and onChange must be emitted here
        // because setChScale() is not involved.
        axisScaleX = uchar(xi);
        axisScaleY = uchar(yi);
        emit onChange(mainDev);
    }
    updLabelScale();
    updateLayout();
    replot();
}

void QwtTAV::copyToClipboard()
{
    // Works only as a slot of a label's signal; called directly, or from another kind of sender,
    // it does nothing.
    auto *label = qobject_cast<QwtLabelClick *>(sender());
    if (!label)
        return;
    clipboard->setText(label->text(), QClipboard::Clipboard);
    label->setStyleSheet(QStringLiteral("color: blue"));
}
