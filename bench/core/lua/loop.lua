-- 1e8 steps of a loop on locals: s = s + i * 0.5.
local start = os.clock()
local s = 0
local i = 0
while i < 1e8 do
  s = s + i * 0.5
  i = i + 1
end
print(string.format("%.0f", s))
print(os.clock() - start)
