// Bindings of the colour, draw-state, shape, path and primitive built-ins: arguments read and
// checked here, the drawing done by the draw state, shapes and primitive builder.
#include "engine/draw/draw_builtins.h"

#include <cstdint>

#include "engine/core/args.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/draw/colour.h"
#include "engine/draw/draw_state.h"
#include "engine/draw/path_draw.h"
#include "engine/draw/primitive_builder.h"
#include "engine/draw/shapes.h"
#include "engine/runner/paths/path.h"
#include "engine/runner/rooms/run_state.h"

namespace {

#define DRAW_FN(name) void name(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args)

// Arguments past the count read as 0 (false) rather than past the array.
float F(const RValue* args, int argc, int n) { return n < argc ? Arg_GetFloat(args, n) : 0.0f; }
uint32_t C(const RValue* args, int argc, int n) {
  return n < argc ? static_cast<uint32_t>(Arg_GetInt32(args, n)) : 0u;
}
int32_t I(const RValue* args, int argc, int n) { return n < argc ? Arg_GetInt32(args, n) : 0; }
bool B(const RValue* args, int argc, int n) { return n < argc && Arg_GetBool(args, n); }
// Outline arguments compared as numbers: anything above 0 draws the outline.
bool Positive(const RValue* args, int argc, int n) { return n < argc && Arg_GetReal(args, n) > 0.0; }

void SetNumber(RValue& result, double v) {
  RValueFree(&result);
  RValueFromReal(&result, v);
}

// --- Colours ---------------------------------------------------------------------------------

DRAW_FN(ColourGetRed) { SetNumber(result, GR_Colour_GetRed(I(args, argc, 0))); }
DRAW_FN(ColourGetGreen) { SetNumber(result, GR_Colour_GetGreen(I(args, argc, 0))); }
DRAW_FN(ColourGetBlue) { SetNumber(result, GR_Colour_GetBlue(I(args, argc, 0))); }
DRAW_FN(ColourGetHue) { SetNumber(result, GR_Colour_ToHSV(C(args, argc, 0)).hue); }
DRAW_FN(ColourGetSaturation) { SetNumber(result, GR_Colour_ToHSV(C(args, argc, 0)).saturation); }
DRAW_FN(ColourGetValue) { SetNumber(result, GR_Colour_ToHSV(C(args, argc, 0)).value); }

DRAW_FN(MakeColourRGB) {
  SetNumber(result, GR_Colour_MakeRGB(I(args, argc, 0), I(args, argc, 1), I(args, argc, 2)));
}

DRAW_FN(MakeColourHSV) {
  const HSVColour hsv = GR_Colour_ClampHSV(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2));
  SetNumber(result, GR_Colour_FromHSV(hsv));
}

DRAW_FN(MergeColour) {
  SetNumber(result, GR_Colour_Merge(C(args, argc, 0), C(args, argc, 1), F(args, argc, 2)));
}

// --- Draw state ------------------------------------------------------------------------------

DRAW_FN(SetColour) {
  (void)result;
  GR_Draw_SetColour(C(args, argc, 0));
}
DRAW_FN(GetColour) {
  (void)args;
  (void)argc;
  SetNumber(result, GR_Draw_GetColour() & 0xFFFFFFu);
}
DRAW_FN(SetAlpha) {
  (void)result;
  GR_Draw_SetAlpha(F(args, argc, 0));
}
DRAW_FN(GetAlpha) {
  (void)args;
  (void)argc;
  SetNumber(result, GR_Draw_GetAlpha());
}
DRAW_FN(SetCirclePrecision) {
  (void)result;
  GR_Draw_SetCirclePrecision(I(args, argc, 0));
}
DRAW_FN(GetCirclePrecision) {
  (void)args;
  (void)argc;
  SetNumber(result, GR_Draw_GetCirclePrecision());
}
DRAW_FN(EnableCornerId) {
  (void)result;
  g_DrawState.cornerId = B(args, argc, 0);
}
DRAW_FN(EnableDrawEvent) {
  (void)result;
  g_RunValues.drawEnabled = B(args, argc, 0);
}
DRAW_FN(EnableSwfAntialias) {
  (void)result;
  g_DrawSwitches.swfAntialias = B(args, argc, 0);
}
DRAW_FN(SetSwfAntialiasLevel) {
  (void)result;
  const float level = F(args, argc, 0);
  g_DrawSwitches.swfAntialiasLevel = !(level > 0.0f) ? 0.0f : (level > 1.0f ? 1.0f : level);
}
DRAW_FN(GetSwfAntialiasLevel) {
  (void)args;
  (void)argc;
  SetNumber(result, g_DrawSwitches.swfAntialiasLevel);
}
DRAW_FN(EnableSkeletonBlendModes) {
  g_DrawSwitches.skeletonBlendModes = B(args, argc, 0);
  SetNumber(result, -1);
}
DRAW_FN(GetSkeletonBlendModes) {
  (void)args;
  (void)argc;
  SetNumber(result, g_DrawSwitches.skeletonBlendModes ? 1 : 0);
}

// --- Clears ----------------------------------------------------------------------------------

DRAW_FN(Clear) {
  (void)result;
  GR_Draw_Clear(C(args, argc, 0) | 0xFF000000u);
}
DRAW_FN(ClearAlpha) {
  (void)result;
  GR_Draw_ClearAlpha(C(args, argc, 0), F(args, argc, 1));
}

// --- Shapes ----------------------------------------------------------------------------------

DRAW_FN(Point) {
  (void)result;
  GR_Draw_Point(F(args, argc, 0), F(args, argc, 1));
}
DRAW_FN(PointColour) {
  (void)result;
  GR_Draw_PointColour(F(args, argc, 0), F(args, argc, 1), C(args, argc, 2));
}
DRAW_FN(Line) {
  (void)result;
  GR_Draw_Line(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3));
}
DRAW_FN(LineColour) {
  (void)result;
  GR_Draw_LineColour(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), C(args, argc, 4),
                     C(args, argc, 5));
}
DRAW_FN(LineWidth) {
  (void)result;
  GR_Draw_LineWidth(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4));
}
DRAW_FN(LineWidthColour) {
  (void)result;
  GR_Draw_LineWidthColour(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4),
                          C(args, argc, 5), C(args, argc, 6));
}
DRAW_FN(Rectangle) {
  (void)result;
  GR_Draw_Rectangle(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), B(args, argc, 4));
}
DRAW_FN(RectangleColour) {
  (void)result;
  GR_Draw_RectangleColour(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), C(args, argc, 4),
                          C(args, argc, 5), C(args, argc, 6), C(args, argc, 7), B(args, argc, 8));
}
DRAW_FN(RoundRect) {
  (void)result;
  GR_Draw_RoundRect(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), 10.0f, 10.0f,
                    B(args, argc, 4));
}
DRAW_FN(RoundRectExt) {
  (void)result;
  GR_Draw_RoundRect(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4),
                    F(args, argc, 5), Positive(args, argc, 6));
}
DRAW_FN(RoundRectColour) {
  (void)result;
  GR_Draw_RoundRectColour(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), 10.0f, 10.0f,
                          C(args, argc, 4), C(args, argc, 5), B(args, argc, 6));
}
DRAW_FN(RoundRectColourExt) {
  (void)result;
  GR_Draw_RoundRectColour(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4),
                          F(args, argc, 5), C(args, argc, 6), C(args, argc, 7), B(args, argc, 8));
}
DRAW_FN(Triangle) {
  (void)result;
  GR_Draw_Triangle(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4),
                   F(args, argc, 5), Positive(args, argc, 6));
}
DRAW_FN(TriangleColour) {
  (void)result;
  GR_Draw_TriangleColour(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4),
                         F(args, argc, 5), C(args, argc, 6), C(args, argc, 7), C(args, argc, 8), B(args, argc, 9));
}
DRAW_FN(Circle) {
  (void)result;
  GR_Draw_Circle(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), B(args, argc, 3));
}
DRAW_FN(CircleColour) {
  (void)result;
  GR_Draw_CircleColour(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), C(args, argc, 3), C(args, argc, 4),
                       B(args, argc, 5));
}
DRAW_FN(Ellipse) {
  (void)result;
  GR_Draw_Ellipse(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), B(args, argc, 4));
}
DRAW_FN(EllipseColour) {
  (void)result;
  GR_Draw_EllipseColour(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), C(args, argc, 4),
                        C(args, argc, 5), B(args, argc, 6));
}
DRAW_FN(Arrow) {
  (void)result;
  GR_Draw_Arrow(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4));
}
DRAW_FN(Button) {
  (void)result;
  GR_Draw_Button(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), B(args, argc, 4));
}
DRAW_FN(Healthbar) {
  (void)result;
  const uint32_t min = C(args, argc, 6), max = C(args, argc, 7);
  GR_Draw_Healthbar(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4),
                    C(args, argc, 5), min, GR_Colour_Merge(min, max, 0.5f), max, I(args, argc, 8), B(args, argc, 9),
                    B(args, argc, 10));
}

DRAW_FN(DrawPath) {
  (void)result;
  const CPath* path = Path_Find(I(args, argc, 0));
  if (!path) return Error_Raise("Trying to drawn non-existing path.");
  if (B(args, argc, 3)) Path_Draw(path, 0.0f, 0.0f, true);
  else Path_Draw(path, F(args, argc, 1), F(args, argc, 2), false);
}

// --- Primitives ------------------------------------------------------------------------------

DRAW_FN(PrimitiveBegin) {
  (void)result;
  GR_Draw_PrimitiveBegin(I(args, argc, 0), -1);
}
DRAW_FN(PrimitiveBeginTexture) {
  (void)result;
  GR_Draw_PrimitiveBegin(I(args, argc, 0), argc > 1 ? Arg_GetPtrOrNumber(args, 1) : -1);
}
DRAW_FN(Vertex) {
  (void)result;
  GR_Draw_Vertex(F(args, argc, 0), F(args, argc, 1));
}
DRAW_FN(VertexColour) {
  (void)result;
  GR_Draw_VertexColour(F(args, argc, 0), F(args, argc, 1), C(args, argc, 2), F(args, argc, 3));
}
DRAW_FN(VertexTexture) {
  (void)result;
  GR_Draw_VertexTexture(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3));
}
DRAW_FN(VertexTextureColour) {
  (void)result;
  GR_Draw_VertexTextureColour(F(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3),
                              C(args, argc, 4), F(args, argc, 5));
}
DRAW_FN(PrimitiveEnd) {
  (void)result;
  (void)args;
  (void)argc;
  GR_Draw_PrimitiveEnd();
}

// Both spellings of a colour name.
void AddBoth(const char* colour, const char* color, TSLBuiltinFn fn, int32_t count) {
  Function_Add(colour, fn, count);
  Function_Add(color, fn, count);
}

}  // namespace

void DrawBuiltins_Register() {
  AddBoth("colour_get_red", "color_get_red", ColourGetRed, 1);
  AddBoth("colour_get_green", "color_get_green", ColourGetGreen, 1);
  AddBoth("colour_get_blue", "color_get_blue", ColourGetBlue, 1);
  AddBoth("colour_get_hue", "color_get_hue", ColourGetHue, 1);
  AddBoth("colour_get_saturation", "color_get_saturation", ColourGetSaturation, 1);
  AddBoth("colour_get_value", "color_get_value", ColourGetValue, 1);
  AddBoth("make_colour_rgb", "make_color_rgb", MakeColourRGB, 3);
  AddBoth("make_colour_hsv", "make_color_hsv", MakeColourHSV, 3);
  AddBoth("merge_colour", "merge_color", MergeColour, 3);

  AddBoth("draw_set_colour", "draw_set_color", SetColour, 1);
  AddBoth("draw_get_colour", "draw_get_color", GetColour, 0);
  Function_Add("draw_set_alpha", SetAlpha, 1);
  Function_Add("draw_get_alpha", GetAlpha, 0);
  Function_Add("draw_set_circle_precision", SetCirclePrecision, 1);
  Function_Add("draw_get_circle_precision", GetCirclePrecision, 0);
  Function_Add("shader_enable_corner_id", EnableCornerId, 1);
  Function_Add("draw_enable_drawevent", EnableDrawEvent, 1);
  Function_Add("draw_enable_swf_aa", EnableSwfAntialias, 1);
  Function_Add("draw_set_swf_aa_level", SetSwfAntialiasLevel, 1);
  Function_Add("draw_get_swf_aa_level", GetSwfAntialiasLevel, 0);
  Function_Add("draw_enable_skeleton_blendmodes", EnableSkeletonBlendModes, 1);
  Function_Add("draw_get_enable_skeleton_blendmodes", GetSkeletonBlendModes, 0);

  Function_Add("draw_clear", Clear, 1);
  Function_Add("draw_clear_alpha", ClearAlpha, 2);

  Function_Add("draw_point", Point, 2);
  AddBoth("draw_point_colour", "draw_point_color", PointColour, 3);
  Function_Add("draw_line", Line, 4);
  AddBoth("draw_line_colour", "draw_line_color", LineColour, 6);
  Function_Add("draw_line_width", LineWidth, 5);
  AddBoth("draw_line_width_colour", "draw_line_width_color", LineWidthColour, 7);
  Function_Add("draw_rectangle", Rectangle, 5);
  AddBoth("draw_rectangle_colour", "draw_rectangle_color", RectangleColour, 9);
  Function_Add("draw_roundrect", RoundRect, 5);
  Function_Add("draw_roundrect_ext", RoundRectExt, 7);
  AddBoth("draw_roundrect_colour", "draw_roundrect_color", RoundRectColour, 7);
  AddBoth("draw_roundrect_colour_ext", "draw_roundrect_color_ext", RoundRectColourExt, 9);
  Function_Add("draw_triangle", Triangle, 7);
  AddBoth("draw_triangle_colour", "draw_triangle_color", TriangleColour, 10);
  Function_Add("draw_circle", Circle, 4);
  AddBoth("draw_circle_colour", "draw_circle_color", CircleColour, 6);
  Function_Add("draw_ellipse", Ellipse, 5);
  AddBoth("draw_ellipse_colour", "draw_ellipse_color", EllipseColour, 7);
  Function_Add("draw_arrow", Arrow, 5);
  Function_Add("draw_button", Button, 5);
  Function_Add("draw_healthbar", Healthbar, 11);
  Function_Add("draw_path", DrawPath, 4);

  Function_Add("draw_primitive_begin", PrimitiveBegin, 1);
  Function_Add("draw_primitive_begin_texture", PrimitiveBeginTexture, 2);
  Function_Add("draw_vertex", Vertex, 2);
  AddBoth("draw_vertex_colour", "draw_vertex_color", VertexColour, 4);
  Function_Add("draw_vertex_texture", VertexTexture, 4);
  AddBoth("draw_vertex_texture_colour", "draw_vertex_texture_color", VertexTextureColour, 6);
  Function_Add("draw_primitive_end", PrimitiveEnd, 0);
}
