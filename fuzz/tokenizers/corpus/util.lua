-- Utilities.
local json = require "json"

--[[ Sums a list
     of numbers. ]]
local function sum(list)
  local total = 0
  for _, v in ipairs(list) do
    total = total + v
  end
  return total
end

local text = [[long
string]]
print(sum({1, 2, 3}), nil, 'ok', text)
