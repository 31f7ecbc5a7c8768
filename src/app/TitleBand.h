#pragma once
#include <QRect>

class QWidget;

// The red band across the top of the start window and the About box: the
// title picture at its left and the version text at its right, in white.
void buildTitleBand(QWidget *window, int width);
// Sets the band's version text ("Version 1.0.0").
void setBandVersion(QWidget *window);
// The company-information line under the band, in grey.
void buildCompanyInfo(QWidget *window, const QRect &geometry);
