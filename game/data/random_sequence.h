// The fixed sequence of numbers that speedruns draw from instead of the engine's generator, so
// that every attempt meets the same choices. The boot object and the reset of the game data
// both build `global.random_seed` from it.
#pragma once

namespace game_data {

inline constexpr double kRandomSequence[] = {
    0.37, 0.22, 0.31, 0.33, 0.81, 0.57, 0.09, 0.48, 0.97, 0.50,  //
    0.43, 0.46, 0.87, 0.83, 0.68, 0.78, 0.42, 0.62, 0.40, 0.97,  //
    0.25, 0.66, 0.82, 0.18, 0.45, 1.00, 0.57, 0.08, 0.96, 0.73,  //
    0.17, 0.53, 0.95, 0.57, 0.51, 0.46, 0.17, 0.86, 0.71, 0.69,  //
    0.17, 0.34, 0.11, 0.09, 0.80, 0.87, 0.37, 0.50, 0.26, 0.72,  //
    0.41, 0.93, 0.34, 0.41, 0.19, 0.05, 0.49, 0.42, 0.51, 0.04,  //
    0.84, 0.18, 0.31, 0.44, 0.46, 0.69, 0.04,
};
static_assert(sizeof(kRandomSequence) / sizeof(kRandomSequence[0]) == 67);

}  // namespace game_data
