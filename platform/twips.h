#pragma once
// Twips (1/1440 inch) to pixels at the screen's resolution: 15 twips a pixel at 96 dpi.
class QWidget;

namespace nox {
// Places a control at its design position and size, given in twips.
void PlaceTwips(QWidget *w, int left, int top, int width, int height);
int TwipsToPixelsX(int twips);
int TwipsToPixelsY(int twips);
int PixelsToTwipsX(int pixels);
int PixelsToTwipsY(int pixels);
} // namespace nox
