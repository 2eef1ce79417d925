/*
 * Converts lengths with the primary screen's logical resolution, asked for on every call and
 * separately for each axis.
 */
#include "platform/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace nox {
namespace {
double dpiX()
{
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchX() : 96.0;
}
double dpiY()
{
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchY() : 96.0;
}
} // namespace

// Rounds to the nearest pixel, so a round trip can drift: 100 twips at 96 dpi make 6.67, hence 7
// pixels, which convert back to 105 twips.
int TwipsToPixelsX(int twips) { return int(std::lround(twips * dpiX() / 1440.0)); }
int TwipsToPixelsY(int twips) { return int(std::lround(twips * dpiY() / 1440.0)); }
int PixelsToTwipsX(int pixels) { return int(std::lround(pixels * 1440.0 / dpiX())); }
void PlaceTwips(QWidget *w, int left, int top, int width, int height)
{
    w->setGeometry(TwipsToPixelsX(left), TwipsToPixelsY(top), TwipsToPixelsX(width), TwipsToPixelsY(height));
}

int PixelsToTwipsY(int pixels) { return int(std::lround(pixels * 1440.0 / dpiY())); }

} // namespace nox
