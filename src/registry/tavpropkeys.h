#ifndef TAVPROPKEYS_H
#define TAVPROPKEYS_H

// Keys of the application's stored settings: app_property rows for the application as a whole,
// device_property rows for one instrument. Stored files rely on these exact texts.

#include <QString>

namespace tavKeys {

// app_property.
constexpr char kAutoConnect[] = "autoconnect";
constexpr char kExitQuery[] = "exit_query";
constexpr char kMainDeviceId[] = "main_device_id";
constexpr char kSaveMeasDir[] = "savemeas_dir";
constexpr char kRecMeasDir[] = "recmeas_dir";
constexpr char kUstDir[] = "ust_dir";
constexpr char kFeatureDir[] = "feature_dir";
constexpr char kFindSkipUnknown[] = "find_skip_unknown";

// device_property: how the instrument is shown in the plot.
constexpr char kChMain[] = "qwt-ch_main";
constexpr char kMeasShow[] = "qwt-meas_show";
constexpr char kAverShow[] = "qwt-aver_show";
// Per-channel plot settings: "qwt_ch_" + channel (0-based) + one of these.
constexpr char kChScaleX[] = "-dX";
constexpr char kChScaleY[] = "-dY";
constexpr char kChColor[] = "-color";
constexpr char kChModeX[] = "-modeX";

inline QString chPlotKey(int ch, const char *suffix)
{
    return QStringLiteral("qwt_ch_") + QString::number(ch) + QLatin1String(suffix);
}

// device_property: the custom unit text of a channel (0-based).
inline QString chDimKey(int ch)
{
    return QStringLiteral("ch_") + QString::number(ch) + QStringLiteral("-dim");
}

} // namespace tavKeys

#endif // TAVPROPKEYS_H
