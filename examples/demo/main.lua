-- Demo game entry: counts frames and reports now and then, so a headless run shows it is alive.
local counter = require("demo.counter")

print("demo: main.lua started")

function update(deltaTime, unscaledDeltaTime)
    local frames = counter.tick()
    if frames % 60 == 0 then
        print(string.format("demo: %d frames", frames))
    end
end

function lateUpdate()
end

function fixedUpdate()
end
