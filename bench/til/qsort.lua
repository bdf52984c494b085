-- 200000 numbers from a 31-bit linear congruential generator, quicksorted, checked and
-- summed. Prints 1 and the checksum.
local a = {}
local function quicksort(lo, hi)
  local i, j = lo, hi
  local pivot = a[(lo + hi) // 2]
  while i <= j do
    while a[i] < pivot do i = i + 1 end
    while a[j] > pivot do j = j - 1 end
    if i <= j then
      a[i], a[j] = a[j], a[i]
      i = i + 1
      j = j - 1
    end
  end
  if lo < j then quicksort(lo, j) end
  if i < hi then quicksort(i, hi) end
end
local n, seed = 200000, 12345
for i = 1, n do
  seed = (seed * 1103515245 + 12345) & 2147483647
  a[i] = seed % 1000000
end
quicksort(1, n)
local sorted, sum = 1, 0
for i = 2, n do
  if a[i - 1] > a[i] then sorted = 0 end
end
for i = 1, n do
  sum = (sum + a[i] * (i % 7)) % 1000000007
end
print(sorted .. ' ' .. sum)
