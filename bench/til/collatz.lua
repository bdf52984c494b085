-- Collatz chain lengths of 1 to 100000 summed. Prints 10753840.
local total = 0
for n = 1, 100000 do
  local x, steps = n, 0
  while x ~= 1 do
    if x % 2 == 0 then
      x = x // 2
    else
      x = 3 * x + 1
    end
    steps = steps + 1
  end
  total = total + steps
end
print(total)
