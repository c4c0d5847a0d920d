// Text layout and drawing: the current font and alignments, splitting a UTF-8 text into lines
// (at line breaks and, with a width, at word boundaries), drawing the lines in five ways,
// measuring, and framed paragraphs with wrap, alignment and spacing. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

class CFontTW;

// One line of a split or laid-out text; text points into the list's code points.
struct TStringLine {
  const uint32_t* text = nullptr;
  double x = 0.0;        // offset inside a frame
  double y = 0.0;        // top of the line inside a frame
  double wordGap = 0.0;  // extra space after every space when justified
  double width = 0.0;
  bool endOfParagraph = false;
  int32_t words = 0;
};

struct TStringList {
  std::vector<uint32_t> codes;  // the decoded text, 0 written over breaks, 0-terminated
  std::vector<TStringLine> lines;
  void Clear() {
    codes.clear();
    lines.clear();
  }
};

// Widths at or past this mean no wrapping.
constexpr int32_t kTextNoWrap = 10000000;

void GR_Text_SetFont(int32_t font);
void GR_Text_SetHAlign(int32_t value);
void GR_Text_SetVAlign(int32_t value);
int32_t GR_Text_GetFont();
int32_t GR_Text_GetHAlign();
int32_t GR_Text_GetVAlign();
// The font in use: the current font when it exists, else the built-in default font.
CFontTW* GR_Text_SelectFont();

// Splits text into lines with the font in use; a width below 0 means no wrapping.
void GR_Text_SplitLines(const char* text, int32_t width, TStringList* list);

// Separation and width -1: the line height and no wrapping. Colours are 0x00BBGGRR.
void GR_Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width);
void GR_Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width, uint32_t c1,
                        uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                             float yscale, float angle);
void GR_Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t width,
                                   float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                   uint32_t c4, float alpha);
int32_t GR_Text_Width(const char* text, int32_t separation, int32_t width);
int32_t GR_Text_Height(const char* text, int32_t separation, int32_t width);

// Framed text. alignment: low byte 0 left, 1 centre, 2 right, 3 justify; second byte 0 top,
// 1 middle, 2 bottom. Reports the widest line and the block height.
void GR_Text_LayoutParagraphs(const char* text, TStringList* list, int32_t frameWidth, int32_t frameHeight,
                              int32_t alignment, bool wrap, double charSpacing, double lineSpacing,
                              double paragraphSpacing, double* widest, double* height);
void GR_Text_DrawLayout(float x, float y, const TStringList* list, float charSpacing);

// The distance-field shader and linear filtering around the lines of an SDF font.
void Font_SDFBegin(CFontTW* font);
void Font_SDFEnd();
bool Font_SDFActive();

// Game end: the bracket closed, the default font and alignments back. Shutdown also frees
// the built-in font.
void GR_Text_Reset();
void GR_Text_Shutdown();

// draw_highscore: names left-aligned at x1, values right-aligned to end at x2.
void GR_Text_DrawHighscore(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
