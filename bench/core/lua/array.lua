-- Filling and summing a 1e7-element array.
local start = os.clock()
local n = 1e7
local a = {}
for i = 0, n - 1 do a[i + 1] = i end
local sum = 0
for i = 1, n do sum = sum + a[i] end
print(string.format("%.0f", sum))
print(os.clock() - start)
