/*
 * Builds the 0.42, 0, 0.58, 1 cubic Bézier as one spline segment.
 */
#include "views/components/EaseInOut.h"

#include <QPointF>

QEasingCurve EaseInOut::curve()
{
    QEasingCurve easeInEaseOut(QEasingCurve::BezierSpline);
    easeInEaseOut.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return easeInEaseOut;
}
