// Shapes drawn through the vertex batch with the white texture: points, lines, rectangles,
// round rectangles, ellipses and circles, triangles, arrows, buttons, health bars; and clears.
// Colours are 0x00BBGGRR; "word" arguments are final colour words with their alpha byte.
#pragma once
#include <cstdint>

// Every shape but the rectangle family adds this to its coordinates.
constexpr float PRIMITIVE_OFFSET = 1.0f;

void GR_Draw_Point(float x, float y);
void GR_Draw_PointColour(float x, float y, uint32_t colour);
void GR_Draw_Line(float x1, float y1, float x2, float y2);
void GR_Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2);
void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float width);
void GR_Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1,
                             uint32_t colour2);
void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline);
// Corners top-left, top-right, bottom-right, bottom-left.
void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2,
                             uint32_t colour3, uint32_t colour4, bool outline);
void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline);
void GR_Draw_RoundRectColour(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centre,
                             uint32_t edge, bool outline);
void GR_Draw_RoundRectGeneral(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centreWord,
                              uint32_t edgeWord, bool outline);
void GR_Draw_Circle(float x, float y, float r, bool outline);
void GR_Draw_CircleColour(float x, float y, float r, uint32_t centre, uint32_t edge, bool outline);
void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void GR_Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline);
void GR_Draw_EllipseGeneral(float x1, float y1, float x2, float y2, uint32_t centreWord, uint32_t edgeWord,
                            bool outline);
void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void GR_Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t colour1,
                            uint32_t colour2, uint32_t colour3, bool outline);
void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size);
void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up);
// Direction 0 fills from the left, 1 from the right, 2 from the top, 3 from the bottom.
void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t min,
                       uint32_t mid, uint32_t max, int32_t direction, bool showBack, bool showBorder);

// Flush the batch and clear colour, depth and stencil of the bound targets.
void GR_Draw_Clear(uint32_t word);
void GR_Draw_ClearAlpha(uint32_t colour, float alpha);
