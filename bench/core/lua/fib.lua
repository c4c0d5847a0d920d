-- Recursive fib(32) through function calls.
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
local start = os.clock()
local r = fib(32)
print(string.format("%.0f", r))
print(os.clock() - start)
