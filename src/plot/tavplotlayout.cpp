// Qwt 6.1's qwt_plot_layout.h gives a flags parameter the default 0x00, which builds only
// while Qt's 5.15 deprecations are enabled; so this one file, which alone needs that header,
// builds with the 5.14 level (Qwt 6.2 no longer needs it).
#undef QT_DISABLE_DEPRECATED_BEFORE
#define QT_DISABLE_DEPRECATED_BEFORE 0x050E00

#include "tavplotlayout.h"

#include <qwt_plot.h>
#include <qwt_plot_layout.h>

void tavTightLayout(QwtPlot *plot)
{
    plot->plotLayout()->setCanvasMargin(0);
    plot->plotLayout()->setSpacing(0);
}
