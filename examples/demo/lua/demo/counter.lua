-- Frame counter shared by the demo's scripts.
local counter = { frames = 0 }

function counter.tick()
    counter.frames = counter.frames + 1
    return counter.frames
end

return counter
