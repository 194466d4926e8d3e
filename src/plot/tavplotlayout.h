#ifndef TAVPLOTLAYOUT_H
#define TAVPLOTLAYOUT_H

class QwtPlot;

// Canvas margin 0 on every axis and spacing 0 in the plot's layout.
void tavTightLayout(QwtPlot *plot);

#endif // TAVPLOTLAYOUT_H
