-- A string built from 1e5 pieces.
local start = os.clock()
local s = ""
for _ = 1, 1e5 do s = s .. "x" end
print(string.format("%d", #s))
print(os.clock() - start)
