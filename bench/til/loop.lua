-- Ten million rounds of integer arithmetic in a counted loop. Prints 3045.
local s = 0
for i = 1, 10000000 do
  s = (s + i * 7) % 1000003
end
print(s)
