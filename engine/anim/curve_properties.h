// Script properties of curves ("name", "channels"), channels ("name", "type", "iterations",
// "points") and points ("posx", "value"), on one shared accessor prototype per class.
#pragma once

class CAnimCurve;
class CAnimCurveChannel;
class CCurvePoint;

void AnimCurve_InitScriptProperties(CAnimCurve* curve);
void AnimCurveChannel_InitScriptProperties(CAnimCurveChannel* channel);
void CurvePoint_InitScriptProperties(CCurvePoint* point);
// Forgets the prototypes (after the root container that kept them alive is gone).
void CurveProperties_Forget();
