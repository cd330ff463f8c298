/*
 * Draws small symbols from character pictures and hands them out as arrays of QImage. Build paints
 * the set once, on the first call of LoadedSymbols, and later calls return that same array.
 * SymbolsOnBackColour starts from a copy and swaps white for the wanted colour, so the shared set
 * stays black and white. A symbol is known by its place in the array, so the order in Build must
 * agree with kTabSymbol.
 */
#include "symbols.h"

namespace sweeplot {

namespace {

// '#' black, '.' white; rows top to bottom.
constexpr const char* kBar[13] = {
    ".....##...", ".....##...", ".....##...", ".....##...", ".....##...", "..######..", ".....##...",
    ".....##...", ".....##...", ".....##...", ".....##...", ".....##...", ".....##..."};
constexpr const char* kStepDown[13] = {
    "##........", "##........", "#####.....", "....#.....", "....#.....", "....#.....", "....#.....",
    "....#.....", "....#.....", "....#####.", "........##", "........##", ".........."};
constexpr const char* kStepUp[13] = {
    ".........#", "........##", "....######", "....#.....", "....#.....", "....#.....", "....#.....",
    "....#.....", "....#.....", "#####.....", "##........", "#.........", ".........."};
constexpr const char* kTriangle[13] = {
    "..........", "..........", "..........", "....##....", "....##....", "...####...", "...####...",
    "..######..", "..######..", ".########.", ".########.", "##########", ".........."};
constexpr const char* kPulse[13] = {
    "....##....", "....##....", "....##....", "...#..#...", "...#..#...", "...#..#...", "...#..#...",
    "...#..#...", "...#..#...", "..#....#..", "###....###", "..........", ".........."};
constexpr const char* kFlag[13] = {
    "..#.......", "..######..", "..#######.", "..#######.", "..######..", "..#.......", "..#.......",
    "..#.......", "..#.......", "..#.......", "..#.......", ".###......", "#####....."};
constexpr const char* kEnd[13] = {
    "..##......", "..##......", "..##......", "..##......", "..##......", "..########", "..##......",
    "..##......", "..##......", "..##......", "..##......", "..##......", "..##......"};
constexpr const char* kLeftAngle[13] = {
    "........##", "......###.", ".....##...", "....##....", "...##.....", "..##......", ".##.......",
    "..##......", "...##.....", "....##....", ".....##...", "......###.", "........##"};
constexpr const char* kTab[18] = {
    "...##########...", ".##..........##.", "#..............#", "#..............#",
    "#..............#", "#..............#", "#..............#", "#..............#",
    "#..............#", "#..............#", "#..............#", "#..............#",
    "#..............#", "#..............#", "#..............#", "#..............#",
    ".#............#.", "..############.."};

// Reads rows[y][x] with no bounds test, so rows must hold at least height strings of at least
// width characters; kTab is the one picture of 16 by 18.
QImage FromArt(const char* const* rows, int width, int height, bool inverted) {
  QImage img(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The != flips the test when inverted is set: a '#' then gives true != true, which is white,
      // and a '.' gives black.
      const bool black = (rows[y][x] == '#') != inverted;
      img.setPixel(x, y, black ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    }
  return img;
}

std::array<QImage, kSymbolCount> Build() {
  std::array<QImage, kSymbolCount> s;
  s[0] = FromArt(kBar, 10, 13, false);         // 209
  s[1] = FromArt(kStepDown, 10, 13, false);    // 203
  s[2] = FromArt(kStepUp, 10, 13, false);      // 206
  s[3] = FromArt(kTriangle, 10, 13, false);    // 204
  s[4] = FromArt(kPulse, 10, 13, false);       // 208
  s[5] = FromArt(kFlag, 10, 13, false);        // 207
  s[6] = FromArt(kEnd, 10, 13, false);         // 205
  s[7] = FromArt(kLeftAngle, 10, 13, false);   // 214
  // Slots 8 to 13 are inverted pictures in an order of their own (kBar is 0 and 12, kPulse 4 and
  // 8), so no fixed distance leads from a plain symbol to its inverse; kFlag and kLeftAngle have
  // none.
  s[8] = FromArt(kPulse, 10, 13, true);        // 221
  s[9] = FromArt(kEnd, 10, 13, true);          // 218
  s[10] = FromArt(kStepUp, 10, 13, true);      // 219
  s[11] = FromArt(kStepDown, 10, 13, true);    // 222
  s[12] = FromArt(kBar, 10, 13, true);         // 215
  s[13] = FromArt(kTriangle, 10, 13, true);    // 217
  s[14] = FromArt(kTab, 16, 18, false);        // 225
  return s;
}

}  // namespace

const std::array<QImage, kSymbolCount>& LoadedSymbols() {
  static const std::array<QImage, kSymbolCount> symbols = Build();
  return symbols;
}

std::array<QImage, kSymbolCount> SymbolsOnBackColour(COLORREF back) {
  // QImage shares pixels until written, so the setPixel below detaches the copy and leaves the
  // static set alone.
  std::array<QImage, kSymbolCount> out = LoadedSymbols();
  const QRgb white = qRgb(255, 255, 255);
  const QRgb mapped = ToQColor(back).rgb();
  // An exact compare is enough because FromArt writes just black and white. Plain symbols get a
  // coloured ground, inverted ones a coloured figure on black.
  for (QImage& img : out)
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (img.pixel(x, y) == white) img.setPixel(x, y, mapped);
  return out;
}

}  // namespace sweeplot
