local co = coroutine.create(function(n)
    local node = Game.Node()
    node.onChange = function(v) coroutine.yield(v) end
    return node:Add(n)
end)
coroutine.resume(co, 4)
setmetatable(_G, {__index = function(_, k) error("undefined " .. k) end})
local s = string.rep("ab", 10) .. tostring(nil) .. string.format("%5.2f", 1 / 3)
collectgarbage()
local n = 0
while true do n = n + #s end
