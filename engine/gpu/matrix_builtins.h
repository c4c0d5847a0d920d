// Registration of the matrix, matrix-stack, flush and light built-ins (called by the gpu_*
// registrar in its order).
#pragma once

void Gpu_RegisterMatrixFunctions();  // the ten matrix_* built-ins and draw_flush
void Gpu_RegisterMatrixStackFunctions();
void Gpu_RegisterLightFunctions();
