// Goals printed beside the ratios: for the rows "<group>/<impl>/<case>" and
// "<group>/<base>/<case>" of one key "<group>/<case>", the driver prints impl's time over
// base's with "goal <= most" and whether this run met it. A key with goals prints only those.
#pragma once

void BenchGoal(const char* key, const char* impl, const char* base, double most);
