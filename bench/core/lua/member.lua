-- 3e7 increments of a member of a table.
local start = os.clock()
local s = { count = 0 }
for _ = 1, 3e7 do s.count = s.count + 1 end
print(string.format("%.0f", s.count))
print(os.clock() - start)
