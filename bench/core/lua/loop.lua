-- 1e8 steps of a loop on a local.
local start = os.clock()
local i = 0
while i < 1e8 do i = i + 1 end
print(string.format("%.0f", i))
print(os.clock() - start)
