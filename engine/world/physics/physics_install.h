// Puts the physics world behind the runner's room and instance seams.
#pragma once

void Physics_Install();
