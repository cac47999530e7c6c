local node = Game.Node()
local seen = {}
local function record(v) seen[#seen + 1] = v end
node.onChange = {"+=", record}
node:Add(2)
node.onChange = {"-=", record}
node.value = node:Add(3) * 2
node:Kill()
assert(IsNull(node))
local ok = pcall(function() return node.value end)
assert(not ok)
