#pragma once
// Twips (1/1440 inch) to pixels at the screen's resolution: 15 twips a pixel at 96 dpi.
namespace nox {
int TwipsToPixelsX(int twips);
int TwipsToPixelsY(int twips);
int PixelsToTwipsX(int pixels);
int PixelsToTwipsY(int pixels);
} // namespace nox
