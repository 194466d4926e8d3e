#ifndef QWTTAV_H
#define QWTTAV_H

#include "tavseries.h"

#include <QColor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVector>
#include <qwt_plot.h>
#include <qwt_text.h>

#include <bitset>

class QClipboard;
class QFrame;
class QMouseEvent;
class QTimer;
class QwtLabelClick;
class QwtPlotCurve;
class QwtPlotGrid;
class QwtPlotMarker;
class QwtPlotPicker;
class QwtPlotTextLabel;
class QwtPlotZoomer;
class QwtTavPlotPickerWheele;
class QwtTavQwtPlotPicker;

// The live plot of every instrument's channels: per instrument and channel the stored points
// with their moving averages and difference series, the curves, the scale steps, the axis
// formats and the caption.
//
// Addressing: a negative qwtIndex means the main instrument, channel 255 that instrument's main
// channel. Operations on a missing instrument or channel do nothing and getters return a
// neutral value. Everything runs in the GUI thread.
class QwtTAV : public QwtPlot
{
    Q_OBJECT

public:
    enum TmcMode { Auto = 0, Tracking = 1, Zoom = 2, Measure = 3, Shift = 4, Limits = 5 };
    Q_ENUM(TmcMode)
    enum TmcModeX { Seconds = 0, Relative = 1, Absolute = 2 };
    Q_ENUM(TmcModeX)
    enum TmcTrackingMode { LimitsOff = 0, LimitsBoth = 1, LimitsUpper = 2, LimitsLower = 3 };
    Q_ENUM(TmcTrackingMode)

    // Row of the time step table: seconds per division, 0 = automatic.
    struct TScaleX
    {
        QString name;
        int seconds;
    };
    // Row of the value step table: value units per division, 0 = automatic.
    struct TScaleY
    {
        QString name;
        double step;
    };

    // One channel. Copies of a record share its stored points (see tavSeries).
    struct _ch
    {
        static constexpr int kAverWindow = 10; // points of the moving average

        tavSeries<double> values; // measured values in arrival order
        // 10-point moving average, one per value, worked out from the values when read
        tavSeries<double> aver = tavSeries<double>::movingAverage(values, kAverWindow);
        // seconds since the instrument's start, one per value
        tavSeries<double> times{tavSeries<double>::Milliseconds};
        tavSeries<double> diffValues; // value minus the reference channel's newest value
        tavSeries<double> diffAver = tavSeries<double>::movingAverage(diffValues, kAverWindow);
        tavSeries<double> diffTimes{tavSeries<double>::Milliseconds}; // own time of each
        tavSeries<QString> dims;           // unit of every stored value (shared texts)
        QwtPlotCurve *curveAver = nullptr; // owned by the plot's operations, not by the record
        QwtPlotCurve *curve = nullptr;
        QString dim;        // unit of the last stored value
        int diffDev = -1;   // qwtIndex of the difference reference, -1 = none
        uchar diffCh = 255; // channel of the difference reference, 255 = none
        uchar precision = 0;
        uchar scaleX = 0; // own rows of the step tables, 0 = "Авто"
        uchar scaleY = 0;
        int mode = Auto;     // TmcMode
        int modeX = Seconds; // TmcModeX
        // The reference's times series, its clear count and its size at the last difference:
        // a live point pairs only with a reference point that came after those.
        const void *diffRefId = nullptr;
        quint64 diffRefGeneration = 0;
        int diffRefUsed = 0;
        bool error = true; // no valid newest point
        bool show = true;
    };

    // One instrument.
    struct _dev
    {
        uchar mainCh = 0;
        uchar declaredChCount = 0; // 0: channels are made as points arrive
        QVector<_ch> channels;
        bool show = false;
        bool measShow = true;
        bool averShow = true;
        QDateTime start;                  // time origin of the points
        qint64 startMSecs = 0;            // start in milliseconds since the epoch, kept with start
        int trackMode = LimitsOff;        // TmcTrackingMode
        QwtPlotMarker *limitUp = nullptr; // owned by the plot's operations
        QwtPlotMarker *limitDown = nullptr;
        // A line is a limit only once the user has placed it; until then it is never shown.
        bool limitUpPlaced = false;
        bool limitDownPlaced = false;
    };

    explicit QwtTAV(QWidget *parent = nullptr);
    ~QwtTAV() override;

    // Shortest time between two redraws that new points or a refit ask for, so that a stream
    // of points redraws once per frame; 0 (the default) redraws at the next turn of the loop.
    void setReplotFrame(int ms) { replotFrameMs = ms; }

    // Records and channels.
    int addDev(uchar chCount);
    void rmDev(int qwtIndex);
    void setChCount(uchar count, int qwtIndex);
    uchar getChCount(int qwtIndex) const;
    void setDivisions(uchar divX, uchar divY);
    int getChMain(int qwtIndex) const;

    // Read access to the records; nullptr for a missing instrument (never creates one).
    const _dev *getDev(int qwtIndex) const;
    QList<int> getDevKeys() const;
    int getMainDev() const { return mainDev; }

    // Visibility and colours.
    void setDevShow(bool show, int qwtIndex);
    void setChShow(bool show, int qwtIndex, uchar ch);
    bool getChShow(int qwtIndex, uchar ch) const;
    void setChColor(const QColor &color, int qwtIndex, uchar ch);
    QColor getChColor(int qwtIndex, uchar ch) const;

    // Channel getters.
    QString getChDim(int qwtIndex, uchar ch) const;
    int getChMeasCount(int qwtIndex, uchar ch, bool diff) const;
    double getChTime(int qwtIndex, uchar ch, int i, bool diff) const;
    TmcModeX getChModeX(int qwtIndex, uchar ch) const;
    QString getChDXStr(int qwtIndex, uchar ch) const;
    QString getChDYStr(int qwtIndex, uchar ch) const;

    // Point intake.
    void prepareMeas(int qwtIndex, const QDateTime &start);
    // One point of a batch: a value with its own time for a channel of one instrument.
    struct TPoint
    {
        double val;
        double time;
        uchar ch;
    };
    // Adds the points in the given order, as addPoint does one by one (same signals, same
    // limit check), but refits the axes once at the end instead of after every point; dims
    // holds the unit of each channel. Returns the number of points stored.
    int addPoints(const QVector<TPoint> &points, const QVector<QString> &dims, int qwtIndex);
    // The same for count points from points on.
    int addPoints(const TPoint *points, int count, const QVector<QString> &dims, int qwtIndex);

    // Difference channels, readouts and clearing.
    void setChDiff(uchar refCh, int refQwtIndex, int qwtIndex, uchar ch);
    void getChDiff(uchar *refCh, int *refQwtIndex, int qwtIndex, uchar ch) const;
    double getChMeas(int qwtIndex, uchar ch) const;
    QString getChMeasStr(int qwtIndex, uchar ch, signed char prec = -1, bool diff = true) const;
    QString getChAverStr(int qwtIndex, uchar ch) const;
    QString getChTimeStr(int qwtIndex, uchar ch, int index) const;
    void clear(int qwtIndex);

    // Scale engine.
    void applyScale();
    void setChScaleX(uchar scale, int qwtIndex, uchar ch);
    void setChScaleY(uchar scale, int qwtIndex, uchar ch);
    uchar getChScaleX() const;
    uchar getChScaleY() const;
    void setChModeX(TmcModeX mode, int qwtIndex, uchar ch);
    QString getChModeXLabel() const;
    void calcPrecision(uchar scaleY, int qwtIndex, uchar ch);
    int getPrecision() const;
    const QVector<TScaleX> &getScaleTableX() const { return scaleTableX; }
    const QVector<TScaleY> &getScaleTableY() const { return scaleTableY; }

    // Axis formats and caption.
    void updLabelScale();
    QString getScaleXLabel() const;
    QString getScaleYLabel() const;
    QDateTime getStartDateTime(int qwtIndex) const;

    // View modes and the texts of a plot position (tracker and measuring frames).
    void setChMode(TmcMode mode, int qwtIndex, uchar ch);
    TmcMode getChMode(int qwtIndex = -1, uchar ch = 255) const;
    QString getChModeLabel(int qwtIndex = -1, uchar ch = 255) const;
    QString getXText(double x) const;
    QString getYText(double y) const;

    // Limit lines.
    void setModeTrack(TmcTrackingMode mode);
    TmcTrackingMode getModeTrack(int qwtIndex) const;

    // Measuring markers.
    void addMeasPointFirst(const QPointF &p, QPoint pixel);

signals:
    void onChScaleXChange(int qwtIndex, uchar ch, uchar scale);
    void onChScaleYChange(int qwtIndex, uchar ch, uchar scale);
    void onChColorChange(int qwtIndex, uchar ch, QColor color);
    void onChShowChange(int qwtIndex, uchar ch, bool show);
    void onChMainChange(int qwtIndex, uchar mainCh);
    void onChModeXChange(int qwtIndex, uchar ch, QwtTAV::TmcModeX mode);
    void onChModeChange(int qwtIndex, uchar ch, QwtTAV::TmcMode mode);
    void onModeTrackChange(int qwtIndex, uchar ch, QwtTAV::TmcTrackingMode mode);
    void onMeasShowChange(int qwtIndex, bool show);
    void onAverShowChange(int qwtIndex, bool show);
    void onAddPoint(int qwtIndex, uchar ch);
    void onAddCh(int qwtIndex, uchar ch);
    void onChange(int qwtIndex);
    void onDevChange(int qwtIndex);
    void onPointTrackOff(int qwtIndex, uchar ch);
    void onErrorAddPoint(int qwtIndex, uchar ch);

public slots:
    bool addPoint(double val, const QString &dim, int qwtIndex, uchar ch);
    bool addPoint(double val, double time, const QString &dim, int qwtIndex, uchar ch);
    void changeModeX(int mode);
    void changeMode(int mode);
    void changeScaleX(int indexX);
    void changeScaleY(int indexY);
    void setAverShow(bool show, int qwtIndex = -1);
    bool toggleAverShow(int qwtIndex = -1);
    bool getAverShow(int qwtIndex = -1) const;
    void setMeasShow(bool show, int qwtIndex = -1);
    bool toggleMeasShow(int qwtIndex = -1);
    bool getMeasShow(int qwtIndex = -1) const;
    void setDevMain(int qwtIndex);
    void setChMain(uchar ch = 255, int qwtIndex = -1);

private slots:
    void scrollCanvas(QPointF p);
    void setMeasPoint(QPointF p);
    void setZoomScale(QRectF rect);
    void copyToClipboard();

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    // Outcome of pairing a new point with its difference reference: no reference to pair with,
    // a new difference, the reference in error, or nothing newer from the reference yet.
    enum class DiffPoint { None, Added, Rejected, Skipped };

    // Cached fit of the value axis: the walk over the plotted series from its newest point
    // back while the times are not before start, extended point by point as the series grows.
    struct FitCache
    {
        const void *values = nullptr;
        const void *times = nullptr;
        quint64 valuesGeneration = 0;
        quint64 timesGeneration = 0;
        double start = 0.0;
        int count = 0;
        bool any = false;
        double minimum = 0.0;
        double maximum = 0.0;
    };

    _dev *findDev(int qwtIndex);
    const _dev *findDev(int qwtIndex) const;
    // Resolved channel index (255 = main channel), -1 when there is none.
    static int resolveCh(const _dev &dev, uchar ch);
    _ch *findCh(int qwtIndex, uchar ch, int *key = nullptr, int *chIndex = nullptr);
    const _ch *findCh(int qwtIndex, uchar ch, int *key = nullptr, int *chIndex = nullptr) const;
    const _ch *mainChannel() const;
    static bool hasDiff(const _ch &c) { return c.diffDev >= 0 && c.diffCh != 255; }

    void buildScaleTables();
    void installTimeDraw(int modeX);
    DiffPoint addDiffPoint(_ch &c, double val, double time);
    bool hasDiffs(int qwtIndex) const; // a channel of the instrument has a reference
    // Makes channel ch of an instrument that declares no channel count, as its first point
    // does; the instrument, or null when it has no such channel after all.
    _dev *channelMade(int key, uchar ch);
    int addPointsQuiet(const TPoint *points, int count, const QVector<QString> &dims, int key);
    // Binds and attaches the curves of a channel that got points, and asks for a redraw.
    void showNewPoints(_ch &c, uchar ch, bool quiet);
    void rebuildDiff(_ch &c, const _ch &ref);
    void bindCurves(_ch &c);
    bool curvesBound(const _ch &c) const; // bindCurves would change nothing
    void checkLimits(int qwtIndex, uchar ch);
    void fitValueAxis(const tavSeries<double> &v, const tavSeries<double> &t, double start,
                      double *ymin, double *ymax);
    uchar autoRowX(double span) const;
    uchar autoRowY(double range) const;
    void setChScale(int axis, uchar scale, int qwtIndex, uchar ch);
    void frozenScale(int axis, uchar scale, bool zoom);
    QPointF zoomCenter() const;
    // Redraws once, however many points arrived before: at the next turn of the event loop,
    // or when the replot frame since the last such redraw is over.
    void scheduleReplot();
    void replotScheduled();

    void buildPickers();
    void buildFrames();
    QwtLabelClick *newLabel(QWidget *parent);
    void clickPicked(const QPointF &p);
    void limitPicked(const QPointF &p);
    void wheelTurned(bool zoomIN);
    void clearMeasure();
    void placeFrame(QFrame *frame, QPoint pixel);
    void keepFramesApart();
    void followX();
    void followY();
    void setLabel(QwtLabelClick *label, const QString &text);

    QMap<int, _dev> devs;
    int mainDev = -1;
    QwtPlotGrid *grid = nullptr;

    QVector<TScaleX> scaleTableX;
    QVector<TScaleY> scaleTableY;
    uchar axisScaleX = 0;
    uchar axisScaleY = 0;
    uchar divX = 10;
    uchar divY = 10;
    FitCache fit;

    QDateTime startDefault;
    QwtText caption;
    QwtPlotTextLabel *captionLabel = nullptr;

    QPen measPen;
    QPen limitPen;
    QwtPlotMarker *measMarker1 = nullptr;
    QwtPlotMarker *measMarker2 = nullptr;
    QwtPlotPicker *clickPicker = nullptr;
    QwtPlotPicker *measPicker = nullptr;
    QwtPlotZoomer *zoomer = nullptr;
    QwtPlotPicker *scrollPicker = nullptr;
    QwtPlotPicker *limitPicker = nullptr;
    QwtTavQwtPlotPicker *trackPicker = nullptr; // always on: the cursor tracker
    QwtTavPlotPickerWheele *wheelPicker = nullptr;
    QPoint pressPos{-1, -1};
    QPointF scrollAnchor{-1.0, -1.0};
    QClipboard *clipboard = nullptr;

    QFrame *xyFrame = nullptr;
    QwtLabelClick *xLabel = nullptr;
    QwtLabelClick *yLabel = nullptr;
    QFrame *measFrame = nullptr;
    QwtLabelClick *x1Label = nullptr;
    QwtLabelClick *y1Label = nullptr;
    QwtLabelClick *x2Label = nullptr;
    QwtLabelClick *y2Label = nullptr;
    QwtLabelClick *dxLabel = nullptr;
    QwtLabelClick *dyLabel = nullptr;
    QwtLabelClick *meanLabel = nullptr;
    QwtLabelClick *sdLabel = nullptr;
    QwtLabelClick *countLabel = nullptr;

    bool replotPending = false;
    int replotFrameMs = 0;
    QTimer *replotTimer = nullptr;
    QElapsedTimer replotClock; // since the last scheduled redraw
    bool batching = false;     // inside addPoints: the axes wait for its end
    bool scalePending = false; // a point of the main channel arrived while batching
    // Channels of quietKey whose curves a batch with the signals blocked has bound and
    // scheduled: no code of others runs before its end, so nothing can undo that.
    std::bitset<256> quietReady;
    int quietKey = -1;
};

#endif // QWTTAV_H
