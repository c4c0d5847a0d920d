-- 3e7 increments of a member of a table with three members, read and written through self.
local start = os.clock()
local self = { x = 0, y = 0, count = 0 }
for _ = 1, 3e7 do self.count = self.count + 1 end
print(string.format("%.0f", self.count))
print(os.clock() - start)
