-- Loads (compiles) the Lua equivalent of the runner's 64 KB TIL source 100 times and
-- writes the seconds to standard error. The procedures are those til_bench generates.
local procedures = tonumber(arg[1] or '340')
local parts = { 'total = 0\n' }
for k = 0, procedures - 1 do
  parts[#parts + 1] = string.format([[
function p%d(a, b)
  local x = a * %d + b
  local y
  if x %% 3 == 0 then y = x // 3 else y = x - 1 end
  while y > 100 do y = y // 2 end
  total = total + y
end
]], k, k + 1)
end
for k = 0, 39 do parts[#parts + 1] = string.format('p%d(%d, 7)\n', k, k) end
parts[#parts + 1] = 'print(total)\n'
local source = table.concat(parts)
local started = os.clock()
for _ = 1, 100 do assert(load(source)) end
io.stderr:write(string.format('load seconds: %.4f\n', os.clock() - started))
