#pragma once

#include "LYToolLibGlobal.h"

class QWidget;

// The soft frame shadow of the maintenance programs' translucent windows: a
// white body 10 pixels in from every edge, and ten outlines fading outwards.
class LYTOOLLIB_EXPORT ShadowPainter
{
public:
    static void paint(QWidget *widget);
    // Alpha of the outline n pixels in from the edge (n = 1..10).
    static int outlineAlpha(int n);
};
