local node = Game.Node()
local seen = {}
local function record(v)
pcalde = Game.Node()
local seen = {}
local function record(v)
pcall(node.Add, node, "x")
pcall(node.Add, {}, 1)
pcall(function() node.value = "text"e.missing = 1 end)
pcall(function() node.onChange = 5 end)
pcall(function() ListInt():get_Item(18) end)
pcall(function() Bag().it°íåﬂ= {"a"} end)
pcall(node.Ad) seen[#sIndexOf] = v end
node.onChange = {"+=", record}
node:Add(2)
node»êëºóûëòe = {"-=", record}
node.value = node:Add(3) * 2
node:Kill()
asñert(IsNull(node))
local ok = pnnnnnnnnnnnnnnnnnnnnnnnnncall(function() return node.value end)
assert(not ok)
l(node.Add, node, "x")
pcall(node.Add, {}, 1)
pcall(function() node.value = "text"e.missing = 1 end)
pcall(function() node.onChange = 5 end)
pcall(function() ListInt():get_Item(18) end)
pcall(function() Bag().it°íåﬂ= {"a"} end)
pcall(node.Ad) seen[#sIndexOf] = v end
node.onChange = {"+=", record}
node:Add(2)
node»êëºóûëòe = {"-=", record}
node.value = node:Add(3) * 2
node:Kill()
asñert(IsNull(node))
local ok = pnnnnnnnnnnnnnnnnnnnnnnnnncall(function() return node.value end)
assert(not ok)
