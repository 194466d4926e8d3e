// The plot model: instrument and channel records, handles, main instrument and channel,
// visibility and colours, construction and destruction.

#include "qwttav.h"
#include "qwttav_p.h"

#include "qwtlabelclick.h"
#include "qwttavcurve.h"
#include "qwttavplotpickerwheele.h"
#include "qwttavqwtplotpicker.h"
#include "qwttavscaledraw.h"
#include "qwttavseriesdata.h"
#include "tavplotcanvas.h"
#include "tavplotlayout.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGuiApplication>
#include <QMetaObject>
#include <QTimer>
#include <qwt_plot_canvas.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_marker.h>
#include <qwt_plot_textlabel.h>
#include <qwt_plot_zoomer.h>
#include <qwt_scale_widget.h>

#include <typeinfo>
#include <utility>

namespace {

constexpr int kMaxDevs = 255; // addDev refuses once this many records exist
using qwttav::kNoChannel;

// Channels 0 to 15 have a colour each; from 16 on the result is red, as for channel 0. Only the
// upper end is checked, so the index must not be negative.
QColor paletteColor(int channel)
{
    static const QColor palette[16] = {
        QColor(Qt::red),     QColor(Qt::blue),     QColor(Qt::green),       QColor(Qt::darkGray),
        QColor("#c6c600"),   QColor(Qt::darkCyan), QColor(Qt::darkMagenta), QColor(Qt::black),
        QColor(Qt::darkRed), QColor(Qt::darkBlue), QColor(Qt::darkGreen),   QColor("#00c6c6"),
        QColor(Qt::gray),    QColor(Qt::magenta),  QColor(Qt::darkYellow),  QColor(Qt::lightGray)};
    return channel < 16 ? palette[channel] : QColor("red");
}

// Both curves share one colour and the average is drawn twice as wide. getChColor reads the colour
// back from the first curve's pen alone, so the two pens must change together.
void setCurvePens(QwtPlotCurve *curve, QwtPlotCurve *curveAver, const QColor &color)
{
    curve->setPen(QPen(color, 1.0, Qt::SolidLine));
    curveAver->setPen(QPen(color, 2.0, Qt::SolidLine));
}

} // namespace

QwtTAV::QwtTAV(QWidget *parent) : QwtPlot(parent)
{
    buildScaleTables();
    startDefault =
        QDateTime::fromString(QStringLiteral("01.01.1970"), QStringLiteral("dd.MM.yyyy"));

    setAutoReplot(true);
    setAxisAutoScale(QwtPlot::xBottom, false);
    setAxisAutoScale(QwtPlot::yLeft, false);

    measPen = QPen(Qt::darkGray, 2, Qt::DotLine);
    limitPen = QPen(Qt::red, 2, Qt::DotLine);
    divY = 10;
    divX = 10;

    setCanvas(new tavPlotCanvas(this));
    tavTightLayout(this);
    canvas()->setStyleSheet(QStringLiteral("border: 0"));
    axisScaleX = 0;
    axisScaleY = 0;

    grid = new QwtPlotGrid;
    grid->enableXMin(false);
    grid->enableYMin(false);
    grid->setMajorPen(
        QPen(QBrush(Qt::darkGray, Qt::SolidPattern), 0, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
    grid->attach(this);

    setAxisScaleDraw(QwtPlot::xBottom, new QwtTAVScaleXDrawMode0);
    setAxisScaleDraw(QwtPlot::yLeft, new QwtTAVScaleYDraw(this));

    caption.setRenderFlags(Qt::AlignRight | Qt::AlignTop);
    QFont font = caption.font();
    font.setPointSize(15);
    caption.setFont(font);
    captionLabel = new QwtPlotTextLabel;
    // setText() copies the caption, so its flags and font have to be set before this.
    captionLabel->setText(caption);
    captionLabel->attach(this);

    clipboard = QGuiApplication::clipboard();
    buildFrames();
    buildPickers();
    connect(axisWidget(QwtPlot::xBottom), &QwtScaleWidget::scaleDivChanged, this, &QwtTAV::followX);
    connect(axisWidget(QwtPlot::yLeft), &QwtScaleWidget::scaleDivChanged, this, &QwtTAV::followY);
}

QwtTAV::~QwtTAV()
{
    // Curves of channels that never received a point are not plot items yet, so the records'
    // items are deleted here rather than left to the plot.
    for (auto it = devs.begin(); it != devs.end(); ++it) {
        // Deleting a plot item also detaches it, so QwtPlot's destructor will not free it a second
        // time. The curves go before devs.clear() drops the series they read.
        for (_ch &c : it->channels) {
            delete c.curve;
            delete c.curveAver;
        }
        delete it->limitUp;
        delete it->limitDown;
    }
    devs.clear();
    delete wheelPicker;
    delete grid;
    delete trackPicker;
    delete measPicker;
    delete zoomer;
    delete scrollPicker;
    delete clickPicker;
    delete limitPicker;
    delete measMarker1;
    delete measMarker2;
    delete captionLabel;
    // The frames and their labels are child widgets and go with the plot.
}

// ---- addressing ----

QwtTAV::_dev *QwtTAV::findDev(int qwtIndex)
{
    // A negative index means the main instrument. After rmDev has removed that one, mainDev is -1,
    // which is no key in devs, so the result is null. The pointer leads into devs: look it up
    // again after a signal, whose receiver may have removed the record.
    auto it = devs.find(qwtIndex < 0 ? mainDev : qwtIndex);
    return it == devs.end() ? nullptr : &it.value();
}

const QwtTAV::_dev *QwtTAV::findDev(int qwtIndex) const
{
    auto it = devs.constFind(qwtIndex < 0 ? mainDev : qwtIndex);
    return it == devs.constEnd() ? nullptr : &it.value();
}

// kNoChannel picks the main channel, or channel 0 when the stored main index is past the end. With
// 8 channels, 7 stays 7 and 8 gives -1; with no channels the result is -1.
int QwtTAV::resolveCh(const _dev &dev, uchar ch)
{
    const int count = dev.channels.size();
    if (count == 0)
        return -1;
    if (ch == kNoChannel)
        return dev.mainCh < count ? dev.mainCh : 0;
    return ch < count ? ch : -1;
}

QwtTAV::_ch *QwtTAV::findCh(int qwtIndex, uchar ch, int *key, int *chIndex)
{
    return const_cast<_ch *>(std::as_const(*this).findCh(qwtIndex, ch, key, chIndex));
}

// key and chIndex are written only on success and then hold the resolved numbers, even if the
// caller passed -1 or kNoChannel, so they can go straight into signals.
const QwtTAV::_ch *QwtTAV::findCh(int qwtIndex, uchar ch, int *key, int *chIndex) const
{
    const _dev *d = findDev(qwtIndex);
    if (!d)
        return nullptr;
    const int c = resolveCh(*d, ch);
    if (c < 0)
        return nullptr;
    if (key)
        *key = qwtIndex < 0 ? mainDev : qwtIndex;
    if (chIndex)
        *chIndex = c;
    return &d->channels.at(c);
}

const QwtTAV::_ch *QwtTAV::mainChannel() const
{
    return findCh(-1, kNoChannel);
}

const QwtTAV::_dev *QwtTAV::getDev(int qwtIndex) const
{
    return findDev(qwtIndex);
}

QList<int> QwtTAV::getDevKeys() const
{
    return devs.keys();
}

// ---- records and channels ----

int QwtTAV::addDev(uchar chCount)
{
    if (devs.size() >= kMaxDevs) {
        emit onChange(-1);
        measFrame->hide();
        xyFrame->hide();
        return -1;
    }
    // Takes the lowest free key, so keys of removed instruments are used again: with 0, 1 and 3
    // present the new one gets 2.
    int q = 0;
    while (devs.contains(q))
        ++q;

    _dev record;
    record.start = QDateTime::currentDateTime();
    record.startMSecs = record.start.toMSecsSinceEpoch();
    record.mainCh = 0;
    record.declaredChCount = chCount;
    devs.insert(q, record);

    // The record has to be in devs by now, because setChCount finds it by key. That call emits
    // signals, so the pointer is fetched only afterwards.
    setChCount(chCount, q);

    _dev *d = findDev(q);
    if (!d)
        return -1; // a receiver of the channel signals removed it again
    d->limitUp = new QwtPlotMarker;
    d->limitDown = new QwtPlotMarker;
    for (QwtPlotMarker *line : {d->limitUp, d->limitDown}) {
        line->setLineStyle(QwtPlotMarker::HLine);
        line->setLinePen(limitPen);
        line->hide();
        line->attach(this);
    }

    if (devs.size() == 1) {
        d->start = QDateTime::currentDateTime();
        d->startMSecs = d->start.toMSecsSinceEpoch();
        setDevMain(q);
    } else {
        const _dev &oldest = devs.first();
        d->start = oldest.start;
        d->startMSecs = oldest.startMSecs;
        emit onChange(q);
    }
    measFrame->hide();
    xyFrame->hide();
    return q;
}

// Needs a real key: -1 is not taken for the main instrument and does nothing. If the main one is
// removed, none is main until setDevMain chooses another.
void QwtTAV::rmDev(int qwtIndex)
{
    if (!devs.contains(qwtIndex))
        return;
    for (auto it = devs.begin(); it != devs.end(); ++it) {
        if (it.key() == qwtIndex)
            continue;
        for (_ch &c : it->channels) {
            // References from other instruments are cleared directly, so that setChCount below
            // finds only those within the removed instrument.
            if (c.diffDev == qwtIndex) {
                c.diffDev = -1;
                c.diffCh = kNoChannel;
            }
        }
    }
    setChCount(0, qwtIndex);

    auto it = devs.find(qwtIndex);
    if (it != devs.end()) {
        delete it->limitUp;
        delete it->limitDown;
        devs.erase(it);
    }
    if (mainDev == qwtIndex)
        mainDev = -1;
}

// Adds or frees channels at the end of the list and then reports the change, even if the count was
// right already. kNoChannel is a marker and is refused as a count.
void QwtTAV::setChCount(uchar count, int qwtIndex)
{
    _dev *d = findDev(qwtIndex);
    if (!d || count == kNoChannel)
        return;
    const int key = qwtIndex < 0 ? mainDev : qwtIndex;
    const int n = d->channels.size();

    if (count > n) {
        const bool shown = d->show && key == mainDev;
        for (int i = n; i < count; ++i) {
            _ch c;
            c.curve = new QwtTAVCurve;
            c.curveAver = new QwtTAVCurve;
            c.curve->setVisible(shown && d->measShow);
            c.curveAver->setVisible(shown && d->averShow);
            setCurvePens(c.curve, c.curveAver, paletteColor(i));
            d->channels.append(c);
        }
        // Sent once all new channels exist, highest first: growing from 2 to 5 reports 4, 3, 2.
        for (int c = count - 1; c >= n; --c)
            emit onAddCh(key, uchar(c));
    } else if (count < n) {
        // Channels go one by one from the end, 7 then 6 when shrinking from 8 to 6. The record is
        // fetched in each pass, because dropping references emits signals and a receiver may
        // remove it or its channels.
        for (int c = n - 1; c >= count; --c) {
            d = findDev(key);
            if (!d || c >= d->channels.size())
                break;
            delete d->channels[c].curveAver;
            delete d->channels[c].curve;
            d->channels.removeLast();

            // Collected first: dropping a reference emits signals whose receivers may act.
            QVector<QPair<int, int>> referring;
            for (auto it = devs.cbegin(); it != devs.cend(); ++it) {
                for (int j = 0; j < it->channels.size(); ++j) {
                    const _ch &other = it->channels.at(j);
                    // The referrer may belong to the same instrument, so the search runs after
                    // removeLast() and cannot list the channel just removed.
                    if (other.diffDev == key && other.diffCh == c)
                        referring.append(qMakePair(it.key(), j));
                }
            }
            for (const auto &r : referring)
                setChDiff(kNoChannel, -1, r.first, uchar(r.second));
        }
    }

    d = findDev(key);
    if (!d)
        return;
    // A main channel that was cut off gives way to channel 0. An empty list leaves mainCh as it
    // is, so it has to be checked against the channel count before use.
    if (!d->channels.isEmpty() && d->mainCh >= d->channels.size())
        setChMain(0, key);
    emit onChange(key);
}

uchar QwtTAV::getChCount(int qwtIndex) const
{
    const _dev *d = findDev(qwtIndex);
    return d ? uchar(d->channels.size()) : 0;
}

void QwtTAV::setDivisions(uchar divX, uchar divY)
{
    this->divX = divX;
    this->divY = divY;
}

// ---- main instrument and channel ----

void QwtTAV::setDevMain(int qwtIndex)
{
    measMarker1->hide();
    measMarker2->hide();
    // Works on a copy of the keys, because receivers of signals sent in the loop may add or remove
    // records.
    const QList<int> keys = devs.keys();
    for (int key : keys) {
        _dev *d = findDev(key);
        if (!d)
            continue;
        if (d->limitUp)
            d->limitUp->hide();
        if (d->limitDown)
            d->limitDown->hide();
        d->show = false;
        if (key != qwtIndex) {
            // Hides the curves but leaves each channel's own show flag, so the same selection can
            // return when this instrument becomes main again.
            setDevShow(false, key);
            continue;
        }
        mainDev = key;
        // Lines never placed are no limits and stay hidden.
        const int mode = d->trackMode;
        if (d->limitUp && d->limitUpPlaced && (mode == LimitsBoth || mode == LimitsUpper))
            d->limitUp->show();
        if (d->limitDown && d->limitDownPlaced && (mode == LimitsBoth || mode == LimitsLower))
            d->limitDown->show();
        setDevShow(true, key);
        d = findDev(key);
        if (!d)
            continue;
        const uchar mainCh = d->mainCh;
        setChMode(Tracking, key, mainCh);
        setChModeX(getChModeX(key, mainCh), key, mainCh);
        emit onChMainChange(key, mainCh);
    }
    emit onDevChange(mainDev);
    emit onChange(mainDev);
    applyScale();
}

// Makes ch the only shown channel of the instrument, even if it was the main one already, because
// the loop clears the flag of the others. For an instrument that is not main the flags change but
// the curves stay hidden until setDevShow.
void QwtTAV::setChMain(uchar ch, int qwtIndex)
{
    _dev *d = findDev(qwtIndex);
    if (!d)
        return;
    const int key = qwtIndex < 0 ? mainDev : qwtIndex;
    const int target = resolveCh(*d, ch);
    if (target < 0)
        return;

    const bool shown = key == mainDev;
    for (int j = 0; j < d->channels.size(); ++j) {
        _ch &c = d->channels[j];
        if (j != target) {
            c.show = false;
            c.curve->hide();
            c.curveAver->hide();
            continue;
        }
        c.show = true;
        c.curve->setVisible(d->measShow && shown);
        c.curveAver->setVisible(d->averShow && shown);
    }
    if (d->mainCh != target) {
        d->mainCh = uchar(target);
        const _ch &c = d->channels.at(target);
        // A channel with either scale set starts in Tracking: scaleX 5 and scaleY 0 is enough.
        // Only two zeros give Auto.
        setChMode(c.scaleX != 0 || c.scaleY != 0 ? Tracking : Auto, key, uchar(target));
        emit onChMainChange(key, uchar(target));
    }

    // The time axis is shared: only the main instrument's main channel decides its format.
    d = findDev(key);
    if (d && key == mainDev && target < d->channels.size())
        installTimeDraw(d->channels.at(target).modeX);
    applyScale();
    emit onChange(key);
}

int QwtTAV::getChMain(int qwtIndex) const
{
    const _dev *d = findDev(qwtIndex);
    if (!d || d->channels.isEmpty())
        return -1;
    return d->mainCh;
}

// ---- visibility and colours ----

void QwtTAV::setDevShow(bool show, int qwtIndex)
{
    _dev *d = findDev(qwtIndex);
    if (!d)
        return;
    d->show = show;
    // A curve is visible only if instrument, kind and channel all agree. With measShow on,
    // averShow off and only channel 2 flagged, show = true brings up just that channel's measured
    // curve.
    for (_ch &c : d->channels) {
        c.curve->setVisible(show && d->measShow && c.show);
        c.curveAver->setVisible(show && d->averShow && c.show);
    }
}

void QwtTAV::setChShow(bool show, int qwtIndex, uchar ch)
{
    int key = -1, chIndex = -1;
    _ch *c = findCh(qwtIndex, ch, &key, &chIndex);
    if (!c)
        return;
    _dev *d = findDev(key);
    // An unchanged flag ends the call, except when a channel already flagged as shown belongs to a
    // hidden instrument and is to be shown; then the instrument has to be turned on.
    if (c->show == show && (d->show || !show))
        return;
    d->show = true;
    c->show = show;
    c->curve->setVisible(show && d->measShow);
    c->curveAver->setVisible(show && d->averShow);
    replot();
    emit onChange(key);
    emit onChShowChange(key, uchar(chIndex), show);
}

bool QwtTAV::getChShow(int qwtIndex, uchar ch) const
{
    int key = -1;
    const _ch *c = findCh(qwtIndex, ch, &key);
    return c && c->show && findDev(key)->show;
}

void QwtTAV::setAverShow(bool show, int qwtIndex)
{
    _dev *d = findDev(qwtIndex);
    if (!d)
        return;
    const int key = qwtIndex < 0 ? mainDev : qwtIndex;
    if (d->averShow != show) {
        d->averShow = show;
        emit onChange(key);
        emit onAverShowChange(key, show);
        d = findDev(key);
        if (!d)
            return;
    }
    for (_ch &c : d->channels)
        c.curveAver->setVisible(d->show && show && c.show);
    applyScale();
}

// Returns the state read back after the switch, which a receiver may have changed again. For an
// unknown instrument nothing is switched and the result is getAverShow's default, true.
bool QwtTAV::toggleAverShow(int qwtIndex)
{
    const _dev *d = findDev(qwtIndex);
    setAverShow(d ? !d->averShow : false, qwtIndex);
    return getAverShow(qwtIndex);
}

bool QwtTAV::getAverShow(int qwtIndex) const
{
    const _dev *d = findDev(qwtIndex);
    return d ? d->averShow : true;
}

bool QwtTAV::getMeasShow(int qwtIndex) const
{
    const _dev *d = findDev(qwtIndex);
    return d ? d->measShow : true;
}

void QwtTAV::setChColor(const QColor &color, int qwtIndex, uchar ch)
{
    int key = -1, c = -1;
    _ch *record = findCh(qwtIndex, ch, &key, &c);
    if (!record)
        return;
    setCurvePens(record->curve, record->curveAver, color);
    emit onChange(key);
    emit onChColorChange(key, uchar(c), color);
}

QColor QwtTAV::getChColor(int qwtIndex, uchar ch) const
{
    const _ch *c = findCh(qwtIndex, ch);
    return c ? c->curve->pen().color() : QColor("white");
}

// ---- channel getters ----

QString QwtTAV::getChDim(int qwtIndex, uchar ch) const
{
    const _ch *c = findCh(qwtIndex, ch);
    return c ? c->dim : QStringLiteral("-");
}

int QwtTAV::getChMeasCount(int qwtIndex, uchar ch, bool diff) const
{
    const _ch *c = findCh(qwtIndex, ch);
    if (!c)
        return 0;
    // Without a reference diff is ignored and the raw series counts, so a caller may ask for
    // differences on any channel.
    return diff && hasDiff(*c) ? c->diffValues.size() : c->values.size();
}

double QwtTAV::getChTime(int qwtIndex, uchar ch, int i, bool diff) const
{
    const _ch *c = findCh(qwtIndex, ch);
    if (!c)
        return 0.0;
    const tavSeries<double> &t = diff && hasDiff(*c) ? c->diffTimes : c->times;
    if (t.isEmpty())
        return 0.0;
    // An index outside the series, -1 included, means the newest point: with 5 points both -1 and
    // 7 give t.at(4).
    return i >= 0 && i < t.size() ? t.at(i) : t.last();
}

QwtTAV::TmcModeX QwtTAV::getChModeX(int qwtIndex, uchar ch) const
{
    const _ch *c = findCh(qwtIndex, ch);
    return c ? TmcModeX(c->modeX) : Seconds;
}

QString QwtTAV::getChDXStr(int qwtIndex, uchar ch) const
{
    const _ch *c = findCh(qwtIndex, ch);
    if (!c)
        return QString();
    const tavSeries<double> &t = hasDiff(*c) ? c->diffTimes : c->times;
    const int n = t.size();
    return n >= 2 ? QString::number(t.at(n - 1) - t.at(n - 2), 'f', 1) : QString();
}

QString QwtTAV::getChDYStr(int qwtIndex, uchar ch) const
{
    int key = -1;
    const _ch *c = findCh(qwtIndex, ch, &key);
    if (!c)
        return QString();
    const tavSeries<double> &v = hasDiff(*c) ? c->diffValues : c->values;
    const int n = v.size();
    if (n < 2)
        return QString();
    // Precision 0 counts as not set: the main channel's is tried next, then 2 is used. If this
    // channel has 0 and the main one 3, a step from 1.5 to 1.25 reads -0.250.
    int decimals = c->precision;
    if (decimals == 0) {
        const _dev *d = findDev(key);
        if (d->mainCh < d->channels.size())
            decimals = d->channels.at(d->mainCh).precision;
    }
    if (decimals == 0)
        decimals = 2;
    return QString::number(v.at(n - 1) - v.at(n - 2), 'f', decimals);
}

// ---- redrawing ----

void QwtTAV::scheduleReplot()
{
    // However many requests arrive while a drawing is pending, they share that one.
    if (replotPending)
        return;
    replotPending = true;
    // Before the first drawing the clock is not valid; a full frame is then taken as passed, so
    // that the drawing is not delayed.
    const qint64 since = replotClock.isValid() ? replotClock.elapsed() : replotFrameMs;
    if (since >= replotFrameMs) {
        // Queued rather than called, so that changes made before control returns to the event loop
        // are drawn together.
        QMetaObject::invokeMethod(this, &QwtTAV::replotScheduled, Qt::QueuedConnection);
        return;
    }
    if (!replotTimer) {
        replotTimer = new QTimer(this);
        replotTimer->setSingleShot(true);
        connect(replotTimer, &QTimer::timeout, this, &QwtTAV::replotScheduled);
    }
    replotTimer->start(int(replotFrameMs - since));
}

void QwtTAV::replotScheduled()
{
    if (!replotPending)
        return;
    // Cleared before drawing, so that a request made meanwhile schedules another drawing instead
    // of being lost.
    replotPending = false;
    // The frame is timed from the start of drawing, so the time drawing takes counts towards the
    // gap.
    replotClock.start();
    // As QwtPlot::replot readies the scales, and lays the plot out again only when a scale or a
    // caption asked for it; when new points are all that changed, only the strips of the canvas
    // they reach are drawn again.
    const bool autoReplotOn = autoReplot();
    // Off during these steps, or a change they cause could start a full replot() in the middle;
    // the previous setting is put back afterwards.
    setAutoReplot(false);
    updateAxes();
    // Delivers a waiting layout request now, so that the canvas has its new size before it is
    // drawn.
    QCoreApplication::sendPostedEvents(this, QEvent::LayoutRequest);
    setAutoReplot(autoReplotOn);
    // The scales are ready: a whole drawing needs only the canvas, not replot()'s second pass
    // over the axes.
    auto *own = qobject_cast<tavPlotCanvas *>(canvas());
    if (!own)
        replot();
    else if (!own->replotNewPoints())
        own->replot();
}

namespace {

// The curve's points as a view of channel series, or null. The view class is final, so its
// type alone tells, without a cast through the hierarchy for each new point.
const QwtTAVSeriesData *seriesView(const QwtPlotCurve *curve)
{
    const QwtSeriesData<QPointF> *data = curve->data();
    return data && typeid(*data) == typeid(QwtTAVSeriesData)
               ? static_cast<const QwtTAVSeriesData *>(data)
               : nullptr;
}

bool viewReads(const QwtPlotCurve *curve, const tavSeries<double> &x, const tavSeries<double> &y)
{
    const QwtTAVSeriesData *view = seriesView(curve);
    return view && view->reads(x, y);
}

} // namespace

// Curves read the channel's difference series while it has a reference, else its raw ones.
void QwtTAV::bindCurves(_ch &c)
{
    const bool diff = hasDiff(c);
    const tavSeries<double> &t = diff ? c.diffTimes : c.times;
    const tavSeries<double> &v = diff ? c.diffValues : c.values;
    const tavSeries<double> &a = diff ? c.diffAver : c.aver;
    // A view already on the right series is kept, so calling this again costs little. setData()
    // takes ownership of the new view and deletes the old one.
    if (!viewReads(c.curve, t, v))
        c.curve->setData(new QwtTAVSeriesData(t, v));
    if (!viewReads(c.curveAver, t, a))
        c.curveAver->setData(new QwtTAVSeriesData(t, a));
}

bool QwtTAV::curvesBound(const _ch &c) const
{
    // The choice of series must match the one in bindCurves, otherwise a bound curve would count
    // as unbound or the reverse.
    const bool diff = hasDiff(c);
    const tavSeries<double> &t = diff ? c.diffTimes : c.times;
    return viewReads(c.curve, t, diff ? c.diffValues : c.values) &&
           viewReads(c.curveAver, t, diff ? c.diffAver : c.aver);
}
