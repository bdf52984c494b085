-- Building protocol-like lines. Prints 12522965 449 1755.
local total, flushes, buf = 0, 0, ''
for i = 1, 200000 do
  local line = 'nick' .. tostring(i % 50) .. '!user@host.example.net PRIVMSG #chan :hello number ' .. tostring(i * 3)
  total = total + #line
  buf = buf .. string.upper(string.sub(line, 1, 8)) .. ','
  if #buf > 4000 then
    flushes = flushes + 1
    buf = ''
  end
end
print(total .. ' ' .. flushes .. ' ' .. #buf)
