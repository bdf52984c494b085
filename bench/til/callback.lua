-- A message callback run once per server line; only the loop over the lines is timed
-- (written to standard error). Prints 100000 100000 10000 650000 10000.
local function server_lines(count)
  local out = {}
  for i = 0, count - 1 do
    local text
    if i % 10 == 0 then
      text = ':!seen nick' .. (i % 11)
    else
      text = ':hello world this is message number ' .. i
    end
    out[#out + 1] = 'nick' .. (i % 50) .. '!user@host' .. (i % 7) .. '.example.net PRIVMSG #chan' .. (i % 3) .. ' ' .. text
  end
  return out
end

-- The first word up to a space, and the rest after the spaces that follow it.
local function token(s)
  local space = string.find(s, ' ', 1, true)
  if not space then return s, '' end
  local after = space
  while string.byte(s, after + 1) == 32 do after = after + 1 end
  return string.sub(s, 1, space - 1), string.sub(s, after + 1)
end

local count = { lines = 0, privs = 0, seen = 0, words = 0 }
local function callback(line)
  count.lines = count.lines + 1
  local result = 0
  local rest, prefix, verb, word = line
  prefix, rest = token(rest)
  verb, rest = token(rest)
  if verb == 'PRIVMSG' then
    count.privs = count.privs + 1
    local nick = string.sub(prefix, 1, string.find(prefix, '!', 1, true) - 1)
    word, rest = token(rest)
    if string.sub(rest, 1, 7) == ':!seen ' then
      count.seen = count.seen + 1
      result = 1
    end
    while #rest > 0 do
      word, rest = token(rest)
      count.words = count.words + 1
    end
  end
  return result
end

local lines = server_lines(100000)
local started = os.clock()
local handled = 0
for _, line in ipairs(lines) do handled = handled + callback(line) end
local seconds = os.clock() - started
print(count.lines .. ' ' .. count.privs .. ' ' .. count.seen .. ' ' .. count.words .. ' ' .. handled)
io.stderr:write(string.format('loop seconds: %.4f\n', seconds))
